// Seeking: any frame reached by a seek shows exactly the picture that playing up to it
// shows, from a file and from memory, in any order; the picture counts as wholly
// changed afterwards, the sound ring starts afresh at the target and the clock restarts.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/accounting.h"
#include "core/frame_schedule.h"
#include "core/movie.h"
#include "tests/core/core_test_movies.h"
#include "tests/support/fake_clock.h"
#include "tests/support/movie_writer.h"
#include "tests/support/sound_test_driver.h"
#include "tests/support/video_frame_maker.h"
#include "video/plane_set.h"

namespace zarn {
namespace {

using test::BuildCoreMovie;
using test::SoundMovie;
using test::TempFile;

constexpr std::uint32_t kFrames = 23;
constexpr std::uint32_t kKeyInterval = 6;  // key frames 1, 7, 13, 19

// A movie whose frames between key frames are built largely of copied and moved blocks
// of the picture before them: a picture decoded on the wrong reference comes out
// different.
std::vector<std::uint8_t> MotionMovie() {
  test::MovieParams params;
  params.width = 48;
  params.height = 32;
  std::mt19937 random(7);
  std::vector<test::MovieFrame> frames;
  for (std::uint32_t k = 0; k < kFrames; ++k) {
    const bool key = k % kKeyInterval == 0;
    test::MovieFrame frame;
    frame.key = key;
    const test::BlockMix mix = key ? test::IntraTransformMix() : test::PreviousPictureMix();
    frame.picture = test::MakeVideoFrame(params.width, params.height, mix, false, false, false, random);
    frames.push_back(std::move(frame));
  }
  return test::BuildMovie(params, frames);
}

// The newest picture's planes, cropped to the picture.
std::vector<std::uint8_t> Shown(const Movie* m) {
  const PlaneSet planes =
      PlaneSetAt(m->picture.planeSets[m->picture.currentPlaneSet & 1], m->picture.lumaPitch, m->picture.lumaRows);
  std::vector<std::uint8_t> out;
  for (std::uint32_t row = 0; row < m->file.frameHeight; ++row) {
    out.insert(out.end(), planes.luma + std::size_t{row} * m->picture.lumaPitch,
               planes.luma + std::size_t{row} * m->picture.lumaPitch + m->file.frameWidth);
  }
  for (const std::uint8_t* chroma : {planes.firstChroma, planes.secondChroma}) {
    for (std::uint32_t row = 0; row < m->file.frameHeight / 2; ++row) {
      out.insert(out.end(), chroma + std::size_t{row} * m->picture.chromaPitch,
                 chroma + std::size_t{row} * m->picture.chromaPitch + m->file.frameWidth / 2);
    }
  }
  return out;
}

// Every frame's picture as plain playing shows it.
std::vector<std::vector<std::uint8_t>> PlayedPictures(const std::vector<std::uint8_t>& bytes) {
  Movie* m = OpenMovie(bytes.data(), FromMemory | NoThreads);
  std::vector<std::vector<std::uint8_t>> pictures;
  for (std::uint32_t f = 1; f <= kFrames; ++f) {
    if (f > 1) NextFrame(m);
    DecodeFrame(m);
    pictures.push_back(Shown(m));
  }
  CloseMovie(m);
  return pictures;
}

TEST(Seek, EveryFrameShowsWhatPlayingShowsFromAFileAndFromMemory) {
  const std::vector<std::uint8_t> bytes = MotionMovie();
  const auto played = PlayedPictures(bytes);
  // Pictures differ from frame to frame, so a wrong reference cannot go unseen.
  for (std::uint32_t k = 1; k < kFrames; ++k) ASSERT_NE(played[k], played[k - 1]) << "frame " << k + 1;

  // Forward within a run of inter frames, back across key frames, onto key frames, the
  // first and the last frame, past the last, and the same frame twice.
  const std::uint32_t targets[] = {5, 6, 11, 7, 23, 1, 18, 3, 19, 20, 20, 99, 12, 2, 13, 0};
  TempFile file("seek");
  for (const bool fromFile : {false, true}) {
    SCOPED_TRACE(fromFile ? "from a file" : "from memory");
    Movie* m = fromFile ? test::OpenBytes(bytes, NoThreads, file) : OpenMovie(bytes.data(), FromMemory | NoThreads);
    ASSERT_NE(m, nullptr);
    for (const std::uint32_t target : targets) {
      const std::uint32_t frame = target == 0 ? 1 : target > kFrames ? kFrames : target;
      SCOPED_TRACE("seek to " + std::to_string(target));
      ASSERT_TRUE(SeekToFrame(m, target));
      EXPECT_EQ(m->schedule.currentFrame, frame);
      EXPECT_EQ(m->schedule.decodedFrame, frame);
      EXPECT_EQ(Shown(m), played[frame - 1]);
    }
    // Playing on from a seek goes on with the right pictures.
    ASSERT_TRUE(SeekToFrame(m, 9));
    EXPECT_EQ(DecodeFrame(m), 0u);  // frame 9 is decoded already
    EXPECT_EQ(Shown(m), played[8]);
    for (std::uint32_t f = 10; f <= 14; ++f) {
      NextFrame(m);
      ASSERT_EQ(DecodeFrame(m), 0u);
      EXPECT_EQ(Shown(m), played[f - 1]) << "frame " << f;
    }
    CloseMovie(m);
  }
}

TEST(Seek, TheWholePictureCountsAsChangedAfterASeek) {
  const std::vector<std::uint8_t> bytes = MotionMovie();
  Movie* m = OpenMovie(bytes.data(), FromMemory | NoThreads);
  ASSERT_NE(m, nullptr);
  DecodeFrame(m);
  NextFrame(m);
  DecodeFrame(m);
  ASSERT_TRUE(SeekToFrame(m, 16));
  ASSERT_EQ(GetChangedRects(m, 0), 1u);
  EXPECT_EQ(m->picture.changedRects[0].x, 0u);
  EXPECT_EQ(m->picture.changedRects[0].y, 0u);
  EXPECT_EQ(m->picture.changedRects[0].width, 48u);
  EXPECT_EQ(m->picture.changedRects[0].height, 32u);
  CloseMovie(m);
}

class SeekWithSound : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_.Set(1000);
    ASSERT_TRUE(driver_.Install());
    driver_.SetReady(false);  // the ring keeps what the decode puts in
  }
  test::FakeClock clock_;
  test::ScriptedSoundDriver driver_;
};

TEST_F(SeekWithSound, TheSoundRingStartsAfreshAtTheTargetAndTheClockRestarts) {
  // One block of sound a frame (the first frame two): after the seek the ring holds the
  // lead of silence and then the target frame's block alone.
  // A ring with room for the lead and more.
  test::CoreMovie movie = SoundMovie(30, 22050, 1, 2);
  movie.params.tracks[0].bufferSize = 65536;
  const std::vector<std::uint8_t> bytes = BuildCoreMovie(movie);
  Movie* m = OpenMovie(bytes.data(), FromMemory);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->audio.soundTrack, 0);
  for (int i = 0; i < 4; ++i) {
    DecodeFrame(m);
    NextFrame(m);
  }
  const std::uint32_t oneFrame = m->audio.soundRingFilled / 5;  // frames 1 to 4: five blocks
  ASSERT_GT(oneFrame, 0u);
  clock_.Set(5000);
  ASSERT_TRUE(SeekToFrame(m, 20));
  EXPECT_EQ(m->audio.soundOn, 1u);
  EXPECT_EQ(m->audio.soundRingFilled, m->audio.prebufferBytes + oneFrame);
  // The silence comes first.
  std::vector<std::uint8_t> silence(m->audio.prebufferBytes, 0);
  EXPECT_EQ(std::memcmp(m->audio.soundRingRead, silence.data(), silence.size()), 0);
  // Then frame 20's sound, as a decoder that starts at it makes it: nothing of the
  // frames decoded before the seek is overlapped into it.
  test::CoreMovie alone = movie;
  alone.sound = {movie.sound[19]};
  const std::vector<std::uint8_t> fresh = test::ExpectedTrackPcm(alone, 0);
  ASSERT_EQ(fresh.size(), oneFrame);
  EXPECT_EQ(std::memcmp(m->audio.soundRingRead + m->audio.prebufferBytes, fresh.data(), fresh.size()), 0);
  // Frame 21 is due one frame period (66 ms at 15 fps) after the seek.
  NextFrame(m);
  clock_.Set(5065);
  EXPECT_EQ(ShouldWait(m), 1u);
  clock_.Set(5067);
  EXPECT_EQ(ShouldWait(m), 0u);
  CloseMovie(m);
}

TEST(Seek, TimesNameTheFrameShownThen) {
  struct Case {
    std::uint32_t numerator, denominator;
    std::uint64_t milliseconds;
    std::uint32_t frame;
  };
  const Case cases[] = {
      {15, 1, 0, 1},           {15, 1, 66, 1},           {15, 1, 67, 2},
      {15, 1, 1000, 16},       {15, 1, 2666, 40},        {15, 1, 2667, 40},  // past the end: the last
      {30000, 1001, 1000, 30}, {30000, 1001, 1001, 31},  {15, 1, ~std::uint64_t{0}, 40},
      {0xFFFFFFFFu, 0xFFFFFFFFu, 29999, 30},  // 1 frame a second, in large numbers
      {0xFFFFFFFFu, 1, std::uint64_t{1} << 40, 40},
  };
  for (const Case& c : cases) {
    Movie m{};
    m.file.frameCount = 40;
    m.file.headerRateNumerator = c.numerator;
    m.file.headerRateDenominator = c.denominator;
    EXPECT_EQ(FrameAtTime(&m, c.milliseconds), c.frame)
        << c.numerator << "/" << c.denominator << " at " << c.milliseconds << " ms";
  }
  EXPECT_EQ(FrameAtTime(nullptr, 500), 1u);
}

TEST(Seek, ANullMovieOrAnEndedReaderIsRefused) {
  EXPECT_FALSE(SeekToFrame(nullptr, 3));
  const std::vector<std::uint8_t> bytes = MotionMovie();
  Movie* m = OpenMovie(bytes.data(), FromMemory | NoThreads);
  ASSERT_NE(m, nullptr);
  m->reading.readFailed = 1;
  EXPECT_FALSE(SeekToFrame(m, 3));
  EXPECT_EQ(m->schedule.currentFrame, 1u);
  CloseMovie(m);
}

}  // namespace
}  // namespace zarn
