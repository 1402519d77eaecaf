// CopyToSurface: flag merge, lateness and the three-in-a-row rule on the replaceable
// clock, the reader's turn, whole versus changed cells, bottom-up surfaces, dispatch.
#include "core/copy_to_surface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "core/movie.h"
#include "tests/convert/harness.h"
#include "tests/support/fake_clock.h"

namespace zarn::test {
namespace {

class CopyToSurfaceTest : public ConversionTest {
 protected:
  void SetUp() override {
    ConversionTest::SetUp();
    pic = MakePicture(40, 24, 21);
    movie = std::make_unique<Movie>();
    Movie& m = *movie;
    m.file.frameWidth = pic.width;
    m.file.frameHeight = pic.height;
    m.picture.width = pic.width;
    m.picture.height = pic.height;
    m.picture.lumaPitch = pic.lumaPitch;
    m.picture.lumaRows = pic.lumaRows;
    m.picture.planeSets[0] = m.picture.planeSets[1] = pic.planes.data();
    m.picture.changedBlocks = pic.map.data();
    m.picture.changedBlocksStride = pic.MapStride();
    m.picture.changedBlocksCount = static_cast<std::uint32_t>(pic.map.size() - 1);
    m.audio.soundTrack = -1;
    m.audio.sound.speedFactor = 0x10000;
    m.reading.memoryData = pic.planes.data();  // played from memory: no reader turn
    clock.Set(1000);
  }

  // A movie that plays sound at 10 frames a second, anchored at 1000 ms, frame 1 due at
  // 1100 ms and late after 1300 ms.
  void PlaySound() {
    movie->audio.soundTrack = 0;
    movie->schedule.rateNumerator = 10;
    movie->schedule.rateDenominator = 1;
    movie->schedule.skipTolerance = 200;
    movie->schedule.framesDecoded = 1;
    movie->schedule.clockBase = 1000;
    movie->schedule.clockBaseFrame = 0;
  }

  int Copy(Surface& s, CopyFlags flags, bool bottomUp = false) {
    return CopyToSurface(movie.get(), bottomUp ? s.Lowest() : s.Start(false), s.Pitch(bottomUp), s.rows, 0, 0, flags);
  }

  bool Untouched(const Surface& s) const {
    return std::all_of(s.bytes.begin(), s.bytes.end(), [](std::uint8_t b) { return b == 0xCD; });
  }

  Surface Blank() const { return Surface(pic.height * 2, pic.width * 8, 0); }

  TestPicture pic;
  std::unique_ptr<Movie> movie;
  FakeClock clock;
};

TEST_F(CopyToSurfaceTest, NullMovieOrDestinationDoesNothing) {
  Surface s = Blank();
  EXPECT_EQ(CopyToSurface(nullptr, s.Start(false), s.stride, s.rows, 0, 0, Bgrx32), 0);
  EXPECT_EQ(CopyToSurface(movie.get(), nullptr, s.stride, s.rows, 0, 0, Bgrx32), 0);
  EXPECT_TRUE(Untouched(s));
  EXPECT_EQ(movie->picture.lastCopyFlags, 0u);
}

TEST_F(CopyToSurfaceTest, MovieFlagsAreMergedAndRemembered) {
  movie->openFlags = Grayscale | ChromaSwapped | NeverSkip | ScalingModeFlags(ScaleDoubleWidth);
  Surface s = Blank(), expected = Blank();
  EXPECT_EQ(Copy(s, Bgrx32 | NoVectorCode), 0);
  const CopyFlags merged = Bgrx32 | NoVectorCode | CopyGrayscale | CopyChromaSwapped | ScalingModeFlags(ScaleDoubleWidth);
  EXPECT_EQ(movie->picture.lastCopyFlags, merged);
  ReferenceConvertFrame(expected.Start(false), 0, 0, expected.stride, pic, 0, 0, pic.width, pic.height, merged, false,
                        {});
  EXPECT_EQ(FirstDifference(expected, s), "");
}

TEST_F(CopyToSurfaceTest, NoSoundTrackOrPausedIsNeverLate) {
  PlaySound();
  clock.Set(50000);
  movie->audio.soundTrack = -1;
  Surface s = Blank();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Copy(s, Bgrx32), 0);
  movie->audio.soundTrack = 0;
  movie->schedule.paused = 1;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Copy(s, Bgrx32), 0);
  EXPECT_EQ(movie->accounts.skippedCopies, 0u);
  EXPECT_FALSE(Untouched(s));
}

TEST_F(CopyToSurfaceTest, AtMostThreeLateConversionsInARowAreSkipped) {
  PlaySound();
  clock.Set(2000);
  for (int i = 0; i < 3; ++i) {
    Surface s = Blank();
    EXPECT_EQ(Copy(s, Bgrx32), 1);
    EXPECT_TRUE(Untouched(s));
    EXPECT_EQ(movie->picture.copySkipped, 1u);
    EXPECT_EQ(movie->picture.lateCopies, static_cast<std::uint32_t>(i + 1));
    EXPECT_EQ(movie->reading.reader.ownerBusy.load(), 0u);
  }
  Surface s = Blank();
  EXPECT_EQ(Copy(s, Bgrx32), 0);
  EXPECT_FALSE(Untouched(s));
  EXPECT_EQ(movie->picture.lateCopies, 0u);
  EXPECT_EQ(movie->picture.copySkipped, 0u);
  EXPECT_EQ(movie->accounts.skippedCopies, 3u);
}

TEST_F(CopyToSurfaceTest, NeverSkipConvertsLateFramesButStillReportsThem) {
  for (bool fromMovie : {false, true}) {
    SetUp();
    PlaySound();
    clock.Set(2000);
    if (fromMovie) movie->openFlags |= NeverSkip;
    const int expected[] = {1, 1, 1, 0, 1};
    for (int want : expected) {
      Surface s = Blank();
      EXPECT_EQ(Copy(s, Bgrx32 | (fromMovie ? 0 : CopyNeverSkip)), want);
      EXPECT_FALSE(Untouched(s));
    }
    EXPECT_EQ(movie->accounts.skippedCopies, 0u);
  }
}

TEST_F(CopyToSurfaceTest, EarlyKeepsTheLateCountAndOnTimeClearsIt) {
  PlaySound();
  clock.Set(2000);
  Surface s = Blank();
  EXPECT_EQ(Copy(s, Bgrx32), 1);
  movie->schedule.framesDecoded = 11;  // due at 2100: early
  EXPECT_EQ(Copy(s, Bgrx32), 0);
  EXPECT_EQ(movie->picture.lateCopies, 1u);
  EXPECT_EQ(movie->picture.copySkipped, 0u);
  movie->schedule.framesDecoded = 8;  // due at 1800: 200 ms late, within the tolerance
  EXPECT_EQ(Copy(s, Bgrx32), 0);
  EXPECT_EQ(movie->picture.lateCopies, 0u);
  // The clock skew and speed move the due time: at half speed frame 15 is due 750 ms
  // after the anchor; with 100 ms of skew 1000 ms have passed, 150 late.
  movie->schedule.framesDecoded = 15;
  movie->audio.sound.speedFactor = 0x8000;
  movie->schedule.clockSkew = 100;
  EXPECT_EQ(Copy(s, Bgrx32), 0);
  movie->schedule.framesDecoded = 14;  // due at 700: 200 late
  EXPECT_EQ(Copy(s, Bgrx32), 0);
  movie->schedule.framesDecoded = 13;  // due at 650: 250 late
  EXPECT_EQ(Copy(s, Bgrx32), 1);
}

TEST_F(CopyToSurfaceTest, AnUnsetClockIsAnchoredAtTheFirstCopy) {
  PlaySound();
  movie->schedule.clockBase = 0;
  movie->schedule.framesDecoded = 5;
  clock.Set(7000);
  Surface s = Blank();
  EXPECT_EQ(Copy(s, Bgrx32), 0);
  EXPECT_EQ(movie->schedule.clockBase, 7000u);
  EXPECT_EQ(movie->schedule.clockBaseFrame, 4u);
}

TEST_F(CopyToSurfaceTest, OneUnchangedCellTakesTheChangedCellPath) {
  pic.map[1] = 0;  // cell column 1 of band 0
  Surface cells = Blank();
  Copy(cells, Bgrx32);
  const std::uint8_t* inCell = cells.Start(false) + 4 * cells.stride + 20 * 4;  // row 4, column 20
  EXPECT_EQ(inCell[0], 0xCD);
  EXPECT_NE(cells.Start(false)[0], 0xCD);
  // CopyWholeFrame, or every cell changed, converts the whole picture.
  Surface whole = Blank(), all = Blank();
  Copy(whole, Bgrx32 | CopyWholeFrame);
  pic.map[1] = 1;
  Copy(all, Bgrx32);
  EXPECT_NE(whole.Start(false)[4 * whole.stride + 80], 0xCD);
  EXPECT_EQ(FirstDifference(whole, all), "");
}

TEST_F(CopyToSurfaceTest, NegativePitchWritesTheFirstRowAtTheTopOfTheBuffer) {
  Surface up = Blank(), down = Blank();
  Copy(down, Bgrx32);
  Copy(up, Bgrx32, true);
  for (std::uint32_t r = 0; r < pic.height; ++r)
    ASSERT_EQ(std::memcmp(down.Start(false) + r * down.stride, up.Lowest() + (up.rows - 1 - r) * up.stride, 160), 0)
        << r;
}

TEST_F(CopyToSurfaceTest, AlphaFormatsWithoutAlphaPlanesMatchTheirPlainTwins) {
  Surface rgba = Blank(), rgbx = Blank();
  Copy(rgba, Rgba32);
  Copy(rgbx, Rgbx32);
  EXPECT_EQ(FirstDifference(rgbx, rgba), "");
  movie->picture.alphaPlanes[0] = movie->picture.alphaPlanes[1] = pic.alpha.data();
  Surface withAlpha = Blank();
  Copy(withAlpha, Rgba32);
  EXPECT_EQ(withAlpha.Start(false)[3], pic.A(0, 0));
  EXPECT_EQ(withAlpha.Start(false)[0], rgbx.Start(false)[0]);
}

TEST_F(CopyToSurfaceTest, Yv12ConvertsTheWholePictureWhateverTheMap) {
  pic.map[0] = 0;
  Surface s(48, 48, 0), expected(48, 48, 0);
  CopyToSurface(movie.get(), s.Start(false), 48, 32, 0, 0, Yv12);
  ReferenceConvertYv12(expected.Start(false), 0, 0, 48, 32, pic, 0, 0, pic.width, pic.height, Yv12);
  EXPECT_EQ(FirstDifference(expected, s), "");
}

TEST_F(CopyToSurfaceTest, FormatsOutsideTheTableConvertNothingButKeepTheRest) {
  PlaySound();
  clock.Set(2000);
  for (CopyFlags format : {0u, 16u | 0u}) {
    Surface s = Blank();
    EXPECT_EQ(Copy(s, format), 1);  // the lateness test still runs
  }
  movie->schedule.framesDecoded = 10;  // on time
  Surface s = Blank();
  EXPECT_EQ(Copy(s, FormatNone | CopyGrayscale), 0);
  EXPECT_TRUE(Untouched(s));
  EXPECT_EQ(movie->picture.lastCopyFlags, CopyGrayscale);
}

std::int32_t CountingFill(StreamReader* reader) {
  auto* count = static_cast<int*>(reader->owner);
  EXPECT_EQ(reader->ownerBusy.load(), 1u);
  ++*count;
  return 4096;
}

TEST_F(CopyToSurfaceTest, TheReaderGetsOneTurnWhenItsRingIsLow) {
  int fills = 0;
  movie->reading.memoryData = nullptr;
  movie->reading.reader.FillStep = &CountingFill;
  movie->reading.reader.owner = &fills;
  movie->reading.reader.fillTarget = 1000;
  movie->reading.reader.buffered = 100;
  Surface s = Blank();
  Copy(s, Bgrx32);
  EXPECT_EQ(fills, 1);
  movie->reading.reader.buffered = 900;  // 90 % full: no turn
  Copy(s, Bgrx32);
  EXPECT_EQ(fills, 1);
  movie->reading.reader.buffered = 100;
  movie->reading.reader.busyFilling = 1;  // in the middle of a read
  Copy(s, Bgrx32);
  EXPECT_EQ(fills, 1);
  movie->reading.reader.busyFilling = 0;
  movie->reading.memoryData = pic.planes.data();
  Copy(s, Bgrx32);
  EXPECT_EQ(fills, 1);
  EXPECT_EQ(movie->reading.reader.ownerBusy.load(), 0u);
}

}  // namespace
}  // namespace zarn::test
