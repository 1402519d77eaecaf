// Frame scheduling on a hand-moved clock: when frames are due, how a late picture is
// caught up, pausing, as-fast-as-possible playback, and the decode's picture path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/format.h"
#include "base/memory.h"
#include "core/frame_schedule.h"
#include "core/movie.h"
#include "tests/core/core_test_movies.h"
#include "tests/support/fake_clock.h"
#include "tests/support/sound_test_driver.h"

namespace zarn {
namespace {

using test::BuildCoreMovie;
using test::CoreMovie;
using test::PictureMovie;
using test::SoundMovie;

// A movie opened from its image at clock time 1000 (0 means "no anchor" to the clock).
class ScheduleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_.Set(1000);
    ASSERT_TRUE(driver_.Install());
    driver_.SetReady(false);
  }
  void TearDown() override { CloseMovie(movie_); }
  Movie* Open(const CoreMovie& movie, OpenFlags flags = 0) {
    bytes_ = BuildCoreMovie(movie);
    movie_ = OpenMovie(bytes_.data(), flags | FromMemory);
    return movie_;
  }
  // Decodes the loaded frame and steps on.
  void Play() {
    ASSERT_EQ(DecodeFrame(movie_), 0u);
    NextFrame(movie_);
  }
  test::FakeClock clock_;
  test::ScriptedSoundDriver driver_;
  std::vector<std::uint8_t> bytes_;
  Movie* movie_ = nullptr;
};

TEST_F(ScheduleTest, ALatePictureWithSoundIsCaughtUpOverASecond) {
  Movie* m = Open(SoundMovie(30, 22050, 1, 2));
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->audio.soundTrack, 0);
  EXPECT_EQ(m->schedule.skipTolerance, 133u);
  EXPECT_EQ(ShouldWait(m), 0u);  // nothing decoded yet
  Play();                        // decoded at 1000: the clock is anchored there
  EXPECT_EQ(m->schedule.clockBase, 1000u);
  EXPECT_EQ(m->schedule.clockBaseFrame, 0u);

  // Frame 2 was due at 1066; at 1366 it is 300 ms late.
  clock_.Set(1366);
  EXPECT_EQ(ShouldWait(m), 0u);
  EXPECT_EQ(m->schedule.skewStep, 20u);
  EXPECT_EQ(m->schedule.clockSkew, 280u);   // 300 held back, 20 released at once
  EXPECT_EQ(m->schedule.clockBase, 1000u);  // the anchor stays
  Play();

  // Frame 3 is due 133 ms after the anchor on the held-back clock.
  EXPECT_EQ(ShouldWait(m), 1u);
  clock_.Set(1000 + 280 + 132);
  EXPECT_EQ(ShouldWait(m), 1u);
  clock_.Set(1000 + 280 + 133);
  EXPECT_EQ(ShouldWait(m), 0u);
  EXPECT_EQ(m->schedule.clockSkew, 260u);
  Play();

  clock_.Set(1000 + 260 + 199);
  EXPECT_EQ(ShouldWait(m), 1u);
  clock_.Set(1000 + 260 + 200);
  EXPECT_EQ(ShouldWait(m), 0u);
  EXPECT_EQ(m->schedule.clockSkew, 240u);
}

// When the output cannot be switched on again (after a re-prime, say), the movie plays on
// by the clock instead of waiting for sound that never comes.
TEST_F(ScheduleTest, AMovieWhoseSoundCannotComeBackPlaysOnByTheClock) {
  Movie* m = Open(SoundMovie(30, 22050, 1, 2));
  ASSERT_NE(m, nullptr);
  Play();
  driver_.SetEnableFails(true);
  EXPECT_EQ(SetSoundOn(m, 0), 0u);
  EXPECT_EQ(SetSoundOn(m, 1), 0u);
  EXPECT_EQ(m->audio.soundOn, 0u);
  clock_.Set(1065);
  EXPECT_EQ(ShouldWait(m), 1u);
  clock_.Set(1066);
  EXPECT_EQ(ShouldWait(m), 0u);  // frame 2 is due on time
  Play();
  clock_.Set(1500);              // late by far more than the tolerance: anchored afresh
  EXPECT_EQ(ShouldWait(m), 0u);
  EXPECT_EQ(m->schedule.clockBase, 1500u);
  EXPECT_EQ(m->schedule.clockSkew, 0u);
}

TEST_F(ScheduleTest, WithoutSoundALatePictureReanchorsTheClock) {
  Movie* m = Open(PictureMovie(32, 32, 30));
  ASSERT_NE(m, nullptr);
  Play();
  clock_.Set(1366);
  EXPECT_EQ(ShouldWait(m), 0u);  // decoded at once
  EXPECT_EQ(m->schedule.clockBase, 1366u);
  EXPECT_EQ(m->schedule.clockBaseFrame, 0u);
  EXPECT_EQ(m->schedule.clockSkew, 0u);
  Play();
  // The anchor counts from the frame before the late one: two periods after 1366.
  EXPECT_EQ(ShouldWait(m), 1u);
  clock_.Set(1366 + 132);
  EXPECT_EQ(ShouldWait(m), 1u);
  clock_.Set(1366 + 133);
  EXPECT_EQ(ShouldWait(m), 0u);
}

TEST_F(ScheduleTest, LatenessWithinTheToleranceIsOnTime) {
  Movie* m = Open(PictureMovie(32, 32, 30));
  ASSERT_NE(m, nullptr);
  Play();
  clock_.Set(1066 + 133);  // late by exactly the tolerance
  EXPECT_EQ(ShouldWait(m), 0u);
  EXPECT_EQ(m->schedule.clockBase, 1000u);
  Play();
  EXPECT_EQ(ShouldWait(m), 0u);  // frame 3 was due at 1133
}

TEST_F(ScheduleTest, AsFastAsPossibleNeverWaits) {
  SetPlaybackFrameRate(0, 0);
  Movie* m = Open(SoundMovie(10, 22050, 1, 1), UseFrameRate);
  ASSERT_NE(m, nullptr);
  for (int f = 0; f < 10; ++f) {
    EXPECT_EQ(ShouldWait(m), 0u);
    Play();
  }
  EXPECT_EQ(ShouldWait(m), 0u);
}

TEST_F(ScheduleTest, ASpeedFactorScalesTheDueTimes) {
  driver_.SetSpeedFactor(0x20000);  // the clock runs at half speed
  Movie* m = Open(SoundMovie(10, 22050, 1, 1));
  ASSERT_NE(m, nullptr);
  Play();
  // The period is truncated first (66 ms), then scaled: 132 ms.
  clock_.Set(1000 + 131);
  EXPECT_EQ(ShouldWait(m), 1u);
  clock_.Set(1000 + 132);
  EXPECT_EQ(ShouldWait(m), 0u);
}

TEST_F(ScheduleTest, PausingAndResumingRestartsTheClock) {
  Movie* m = Open(SoundMovie(30, 22050, 1, 1));
  ASSERT_NE(m, nullptr);
  Play();
  EXPECT_EQ(ShouldWait(m), 1u);
  EXPECT_EQ(SetPaused(m, 1), 1u);
  EXPECT_TRUE(driver_.Snapshot(driver_.OutputCount() - 1).paused);
  clock_.Advance(10000);
  EXPECT_EQ(ShouldWait(m), 1u);  // paused: never due
  EXPECT_EQ(SetPaused(m, 0), 0u);
  EXPECT_FALSE(driver_.Snapshot(driver_.OutputCount() - 1).paused);
  EXPECT_EQ(m->schedule.clockBase, 0u);
  // The next wait anchors afresh: one frame period, no burst of ten seconds of frames.
  EXPECT_EQ(ShouldWait(m), 1u);
  EXPECT_EQ(m->schedule.clockBase, 11000u);
  clock_.Advance(66);
  EXPECT_EQ(ShouldWait(m), 0u);
  Play();
  EXPECT_EQ(ShouldWait(m), 1u);
}

TEST_F(ScheduleTest, SoundChosenButSwitchedOffHoldsTheClock) {
  Movie* m = Open(SoundMovie(30, 22050, 1, 1));
  ASSERT_NE(m, nullptr);
  Play();
  EXPECT_EQ(SetSoundOn(m, 0), 0u);
  EXPECT_EQ(m->audio.soundOn, 0u);
  clock_.Advance(5000);
  EXPECT_EQ(ShouldWait(m), 1u);
  EXPECT_NE(SetSoundOn(m, 1), 0u);
  EXPECT_EQ(m->schedule.clockBase, 0u);
  EXPECT_EQ(ShouldWait(m), 1u);  // anchored now
  clock_.Advance(66);
  EXPECT_EQ(ShouldWait(m), 0u);
}

TEST_F(ScheduleTest, DecodingTheSameFrameTwiceDoesNothing) {
  Movie* m = Open(PictureMovie(32, 32, 4));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(DecodeFrame(m), 0u);
  const std::uint32_t set = m->picture.currentPlaneSet;
  EXPECT_EQ(DecodeFrame(m), 0u);
  EXPECT_EQ(m->schedule.framesDecoded, 1u);
  EXPECT_EQ(m->picture.currentPlaneSet, set);
  EXPECT_EQ(m->schedule.decodedFrame, 1u);
  EXPECT_EQ(m->schedule.shownFrame, 1u);
}

TEST_F(ScheduleTest, TheLastFrameWrapsToTheFirst) {
  Movie* m = Open(PictureMovie(32, 32, 3));
  ASSERT_NE(m, nullptr);
  for (std::uint32_t f = 1; f <= 3; ++f) {
    EXPECT_EQ(m->schedule.currentFrame, f);
    ASSERT_EQ(DecodeFrame(m), 0u);
    EXPECT_EQ(m->picture.planeSets[m->picture.currentPlaneSet][0], 20 + 7 * (f - 1));
    clock_.Advance(70);
    NextFrame(m);
    EXPECT_EQ(m->schedule.shownFrame, f);
  }
  EXPECT_EQ(m->schedule.currentFrame, 1u);
  EXPECT_EQ(m->schedule.clockBase, 0u);  // the first frame restarts the clock
  ASSERT_EQ(DecodeFrame(m), 0u);
  EXPECT_EQ(m->picture.planeSets[m->picture.currentPlaneSet][0], 20);
  EXPECT_EQ(m->schedule.framesDecoded, 4u);
}

TEST_F(ScheduleTest, GoToFrameTakesAnyFrameNumber) {
  Movie* m = Open(PictureMovie(32, 32, 5));
  ASSERT_NE(m, nullptr);
  GoToFrame(m, 0);
  EXPECT_EQ(m->schedule.currentFrame, 1u);
  GoToFrame(m, 4);
  EXPECT_EQ(m->schedule.currentFrame, 4u);
  EXPECT_EQ(m->schedule.shownFrame, 1u);
  GoToFrame(m, 999);  // past the end: the last frame
  EXPECT_EQ(m->schedule.currentFrame, 5u);
  ASSERT_EQ(DecodeFrame(m), 0u);
  EXPECT_EQ(m->picture.planeSets[m->picture.currentPlaneSet][0], 20 + 7 * 4);
}

TEST_F(ScheduleTest, NullMoviesAreAccepted) {
  GoToFrame(nullptr, 3);
  NextFrame(nullptr);
  PumpSound(nullptr);
  EXPECT_EQ(DecodeFrame(nullptr), 0u);
  EXPECT_EQ(ShouldWait(nullptr), 0u);
  EXPECT_EQ(SetPaused(nullptr, 1), 0u);
  EXPECT_EQ(SetSoundOn(nullptr, 1), 0u);
  CloseMovie(nullptr);
}

// The picture path: revisions, odd sizes, gray-scale and alpha decode into the right
// planes of the alternating buffers.
struct PictureCase {
  char revision;
  std::uint32_t width, height;
  std::uint32_t headerFlags;
  OpenFlags openFlags;
  bool allKey;
};

class PicturePathTest : public ScheduleTest, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(PicturePathTest, EveryFrameLandsInTheNextBuffer) {
  const PictureCase& c = GetParam();
  CoreMovie movie = PictureMovie(c.width, c.height, 4, c.revision);
  movie.params.flags = c.headerFlags;
  movie.allKey = c.allKey;
  Movie* m = Open(movie, c.openFlags);
  ASSERT_NE(m, nullptr) << GetLastErrorText();
  const bool gray = (m->openFlags & Grayscale) != 0;
  const bool alpha = (m->openFlags & HasAlpha) != 0;
  const std::uint32_t lumaBytes = m->picture.lumaPitch * m->picture.lumaRows;
  const std::uint32_t chromaBytes = m->picture.chromaPitch * m->picture.chromaRows;
  for (std::uint32_t f = 0; f < 4; ++f) {
    SCOPED_TRACE("frame " + std::to_string(f + 1));
    const std::uint32_t before = m->picture.currentPlaneSet;
    ASSERT_EQ(DecodeFrame(m), 0u);
    EXPECT_EQ(m->picture.currentPlaneSet, before ^ 1u);
    const std::uint8_t* set = m->picture.planeSets[m->picture.currentPlaneSet];
    const test::SolidPicture& p = movie.pictures[f];
    // Corners of the coded picture.
    EXPECT_EQ(set[0], p.y);
    EXPECT_EQ(set[(c.height - 1) * m->picture.lumaPitch + c.width - 1], p.y);
    const std::uint8_t* cr = set + lumaBytes;
    const std::uint8_t* cb = cr + chromaBytes;
    EXPECT_EQ(cr[0], gray ? 0 : p.cr);
    EXPECT_EQ(cb[chromaBytes - 1], gray ? 0 : p.cb);
    if (alpha) {
      const std::uint8_t* a = m->picture.alphaPlanes[m->picture.currentPlaneSet];
      EXPECT_EQ(a[0], p.alpha);
      EXPECT_EQ(a[(c.height - 1) * m->picture.lumaPitch + c.width - 1], p.alpha);
    }
    // A solid frame changes every cell the picture covers.
    EXPECT_EQ(m->picture.changedBlocks[0], 1);
    EXPECT_EQ(m->picture.changedBlocks[m->picture.changedBlocksCount], 0);
    EXPECT_EQ(m->picture.changedRectCount, -1);
    NextFrame(m);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Movies, PicturePathTest,
    ::testing::Values(PictureCase{'i', 64, 48, 0, 0, false}, PictureCase{'h', 64, 48, 0, 0, false},
                      PictureCase{'g', 64, 48, 0, 0, false}, PictureCase{'f', 33, 17, 0, 0, false},
                      PictureCase{'i', 641, 23, 0, 0, false}, PictureCase{'i', 35, 29, Grayscale, 0, false},
                      PictureCase{'i', 48, 40, HasAlpha, HasAlpha, false},
                      PictureCase{'h', 31, 9, HasAlpha | Grayscale, HasAlpha, false},
                      PictureCase{'i', 48, 40, HasAlpha, 0, false},  // alpha skipped
                      PictureCase{'i', 40, 40, HasAlpha, HasAlpha, true}, PictureCase{'i', 40, 40, 0, 0, true}));

TEST_F(ScheduleTest, TheChangedMapKeepsItsMarksOverASkippedConversion) {
  CoreMovie movie = PictureMovie(64, 32, 4);
  movie.pictures[1].changed = false;
  movie.pictures[2].changed = false;
  Movie* m = Open(movie);
  ASSERT_NE(m, nullptr);
  Play();
  const std::vector<std::uint8_t> all(m->picture.changedBlocksCount, 1);
  EXPECT_EQ(
      std::vector<std::uint8_t>(m->picture.changedBlocks, m->picture.changedBlocks + m->picture.changedBlocksCount),
      all);
  m->picture.copySkipped = 1;  // as a skipped conversion leaves it
  Play();
  EXPECT_EQ(
      std::vector<std::uint8_t>(m->picture.changedBlocks, m->picture.changedBlocks + m->picture.changedBlocksCount),
      all);
  EXPECT_EQ(m->picture.planeSets[m->picture.currentPlaneSet][0], 20);  // copied from the previous picture
  m->picture.copySkipped = 0;
  Play();
  EXPECT_EQ(
      std::vector<std::uint8_t>(m->picture.changedBlocks, m->picture.changedBlocks + m->picture.changedBlocksCount),
      std::vector<std::uint8_t>(m->picture.changedBlocksCount, 0));
}

TEST_F(ScheduleTest, ADamagedPacketKeepsThePreviousPicture) {
  CoreMovie movie = PictureMovie(32, 32, 3);
  movie.params.tracks.push_back({1000, test::TrackFormatWord(22050, 1, 16, false), 0});
  std::vector<std::uint8_t> bytes = BuildCoreMovie(movie);
  // Frame 2's track length runs past its packet.
  const std::uint32_t frame2 = EntryOffset(test::GetWord(bytes, 44 + 12 + 4));
  test::PutWord(bytes, frame2, 0x7FFFFFFF);
  bytes_ = bytes;
  movie_ = OpenMovie(bytes_.data(), FromMemory);
  Movie* m = movie_;
  ASSERT_NE(m, nullptr);
  Play();
  const std::uint32_t set = m->picture.currentPlaneSet;
  ASSERT_EQ(DecodeFrame(m), 0u);
  EXPECT_EQ(m->picture.currentPlaneSet, set);
  EXPECT_EQ(m->picture.planeSets[set][0], 20);
  EXPECT_EQ(m->schedule.framesDecoded, 2u);
  NextFrame(m);
  ASSERT_EQ(DecodeFrame(m), 0u);
  EXPECT_EQ(m->picture.planeSets[m->picture.currentPlaneSet][0], 20 + 14);
}

}  // namespace
}  // namespace zarn
