// The sound ring between the decode and the output: the pump and its chunk rule, the
// 8-bit output, the closing frames, a full ring, underruns and their re-priming, and
// the ring's restart at the first frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/frame_schedule.h"
#include "base/memory.h"
#include "core/movie.h"
#include "io/service.h"
#include "tests/core/core_test_movies.h"
#include "tests/support/sound_test_driver.h"

namespace zarn {
namespace {

using test::BuildCoreMovie;
using test::CoreMovie;
using test::SoundMovie;

// 11025 Hz mono: every block yields 960 bytes.
constexpr std::uint32_t kBlock = 960;

class PumpTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(driver_.Install()); }
  void TearDown() override { CloseMovie(movie_); }
  // Opens the movie through a file, so that both services run for it.
  Movie* Open(const CoreMovie& movie, OpenFlags flags = 0) {
    movie_ = test::OpenBytes(BuildCoreMovie(movie), flags, file_);
    if (movie_) output_ = driver_.OutputCount() - 1;
    return movie_;
  }
  test::ScriptedSoundDriver::Output Output() const { return driver_.Snapshot(output_); }
  std::vector<std::uint8_t> RingBytes(Movie* m) {
    // The bytes the ring holds, oldest first (read with the sound lock held).
    LockSound(m);
    std::vector<std::uint8_t> out;
    const std::uint8_t* p = m->audio.soundRingRead;
    for (std::uint32_t i = 0; i < m->audio.soundRingFilled; ++i) {
      out.push_back(*p++);
      if (p == m->audio.soundRingEnd) p = m->audio.soundRingStart;
    }
    UnlockSound(m);
    return out;
  }
  std::uint32_t Filled(Movie* m) {
    LockSound(m);
    const std::uint32_t n = m->audio.soundRingFilled;
    UnlockSound(m);
    return n;
  }

  test::ScriptedSoundDriver driver_;
  test::TempFile file_{"pump"};
  Movie* movie_ = nullptr;
  std::size_t output_ = 0;
};

// A 30-frame movie: frame 1 carries `first` blocks, the others one; closingFrame 19.
CoreMovie Track(std::uint32_t first, bool sixteenBit = true, std::uint32_t ring = 65536) {
  CoreMovie movie = SoundMovie(30, 11025, 1, first, sixteenBit);
  movie.params.tracks[0].bufferSize = ring;
  movie.padding = 3000;  // enough data for the read-ahead ring to matter
  return movie;
}

TEST_F(PumpTest, EverySampleReachesTheOutputInOrder) {
  driver_.SetRegionBytes(1000);
  driver_.SetChunkBytes(1500);
  driver_.SetStartThreshold(6000);
  const CoreMovie movie = Track(4);
  Movie* m = Open(movie);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->audio.soundTrack, 0);
  EXPECT_EQ(m->schedule.closingFrame, 19u);
  EXPECT_FALSE(Output().started);  // the core never starts the device itself
  for (std::uint32_t f = 1; f <= 30; ++f) {
    ASSERT_EQ(DecodeFrame(m), 0u);
    if (f < 30) NextFrame(m);
    // Outside the closing frames the pump leaves at most one chunk behind.
    if (f < 19) {
      EXPECT_LE(Filled(m), 1500u);
    }
  }
  PumpSound(m);  // in the closing frames even the last bytes go out
  EXPECT_EQ(Filled(m), 0u);
  const test::ScriptedSoundDriver::Output out = Output();
  EXPECT_TRUE(out.started);  // the driver started once it held its threshold
  EXPECT_EQ(out.committed, test::ExpectedTrackPcm(movie, 0));
  for (std::uint32_t size : out.commitSizes) EXPECT_LE(size, 1000u);
}

TEST_F(PumpTest, EightBitOutputTakesTwiceTheRegionFromTheRing) {
  driver_.SetReady(false);
  driver_.SetRegionBytes(1024);  // coreChunkBytes 2048
  const CoreMovie movie = Track(4, /*sixteenBit=*/false);
  Movie* m = Open(movie);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->audio.eightBitOutput, 1u);
  EXPECT_EQ(m->audio.sound.coreChunkBytes, 2048u);
  ASSERT_EQ(DecodeFrame(m), 0u);
  ASSERT_EQ(Filled(m), 4 * kBlock);
  driver_.SetReady(true);
  PumpSound(m);
  const test::ScriptedSoundDriver::Output out = Output();
  ASSERT_EQ(out.commitSizes, std::vector<std::uint32_t>{1024});
  EXPECT_EQ(Filled(m), 4 * kBlock - 2048);  // 1792 is not more than one chunk
  const std::vector<std::uint8_t> pcm = test::ExpectedTrackPcm(movie, 0);
  for (std::uint32_t i = 0; i < 1024; ++i) {
    ASSERT_EQ(out.committed[i], static_cast<std::uint8_t>(pcm[2 * i + 1] + 128)) << i;
  }
}

TEST_F(PumpTest, NearTheEndTheLastBytesGoOutBelowAChunk) {
  driver_.SetReady(false);
  driver_.SetRegionBytes(8192);
  Movie* m = Open(Track(2));
  ASSERT_NE(m, nullptr);
  for (std::uint32_t f = 1; f <= 19; ++f) {
    ASSERT_EQ(DecodeFrame(m), 0u);
    NextFrame(m);
  }
  // 1920 + 18 x 960 = 19200 bytes wait in the ring; frame 20 is a closing frame.
  ASSERT_EQ(m->schedule.currentFrame, 20u);
  driver_.SetReady(true);
  PumpSound(m);
  EXPECT_EQ(Filled(m), 0u);
  EXPECT_EQ(Output().committed.size(), 19200u);
}

TEST_F(PumpTest, AFullRingDropsTheRestOfThePacket) {
  driver_.SetReady(false);
  const CoreMovie movie = Track(4, true, 2048);
  Movie* m = Open(movie);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->audio.soundRingSize, 2048u);
  ASSERT_EQ(DecodeFrame(m), 0u);
  EXPECT_EQ(Filled(m), 2048u);
  const std::vector<std::uint8_t> pcm = test::ExpectedTrackPcm(movie, 0);
  EXPECT_EQ(RingBytes(m), std::vector<std::uint8_t>(pcm.begin(), pcm.begin() + 2048));
  NextFrame(m);
  ASSERT_EQ(DecodeFrame(m), 0u);  // nothing fits: nothing is decoded
  EXPECT_EQ(Filled(m), 2048u);
}

TEST_F(PumpTest, AnUnderrunIsRepairedOnlyBetweenTheFirstAndTheClosingFrames) {
  driver_.SetReady(false);
  Movie* m = Open(Track(2));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->audio.prebufferBytes, 16536u);  // 11025 x 2 x 0.75, a multiple of 4

  // In frame 1 the flag is only cleared.
  ASSERT_EQ(DecodeFrame(m), 0u);
  driver_.Underrun(output_);
  NextFrame(m);
  EXPECT_EQ(m->audio.sound.underrunFlag, 0u);
  EXPECT_EQ(m->accounts.soundSkips, 0u);
  EXPECT_EQ(Output().enableCalls, 0u);

  // In frame 5: off, ring topped up with silence, on again, the clock restarted.
  while (m->schedule.currentFrame < 5) {
    ASSERT_EQ(DecodeFrame(m), 0u);
    NextFrame(m);
  }
  ASSERT_EQ(DecodeFrame(m), 0u);
  driver_.Underrun(output_);
  NextFrame(m);
  EXPECT_EQ(m->audio.sound.underrunFlag, 0u);
  EXPECT_EQ(m->accounts.soundSkips, 1u);
  EXPECT_EQ(Output().enableCalls, 2u);
  EXPECT_TRUE(Output().enabled);
  EXPECT_EQ(m->audio.soundOn, 1u);
  EXPECT_EQ(m->schedule.clockBase, 0u);
  EXPECT_GE(Filled(m), m->audio.prebufferBytes);
  const std::vector<std::uint8_t> ring = RingBytes(m);
  EXPECT_TRUE(std::all_of(ring.begin(), ring.begin() + m->audio.prebufferBytes, [](std::uint8_t b) { return b == 0; }));

  // In the closing frames it is only cleared again.
  while (m->schedule.currentFrame < 25) {
    ASSERT_EQ(DecodeFrame(m), 0u);
    NextFrame(m);
  }
  ASSERT_EQ(DecodeFrame(m), 0u);
  driver_.Underrun(output_);
  NextFrame(m);
  EXPECT_EQ(m->audio.sound.underrunFlag, 0u);
  EXPECT_EQ(m->accounts.soundSkips, 1u);
  EXPECT_EQ(Output().enableCalls, 2u);
}

TEST_F(PumpTest, LoopingRestartsTheRingWithoutSilence) {
  driver_.SetReady(false);
  Movie* m = Open(Track(2));
  ASSERT_NE(m, nullptr);
  for (std::uint32_t f = 1; f <= 30; ++f) {
    ASSERT_EQ(DecodeFrame(m), 0u);
    NextFrame(m);
  }
  EXPECT_EQ(m->schedule.currentFrame, 1u);
  EXPECT_EQ(Filled(m), 0u);  // emptied, no silence from the last frame
  EXPECT_EQ(m->audio.soundRingRead, m->audio.soundRingStart);
  EXPECT_EQ(m->audio.soundOn, 1u);
  EXPECT_EQ(Output().enableCalls, 2u);

  // Sound switched on again elsewhere starts with prebufferBytes of silence.
  GoToFrame(m, 5);
  EXPECT_EQ(SetSoundOn(m, 0), 0u);
  EXPECT_EQ(Filled(m), 0u);
  EXPECT_EQ(m->audio.soundOn, 0u);
  EXPECT_EQ(SetSoundOn(m, 1), 1u);
  EXPECT_EQ(Filled(m), m->audio.prebufferBytes);
  EXPECT_EQ(m->audio.soundRingWrite, m->audio.soundRingStart + m->audio.prebufferBytes);
}

TEST_F(PumpTest, PausedOutputsTakeNothing) {
  Movie* m = Open(Track(8));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(SetPaused(m, 1), 1u);
  ASSERT_EQ(DecodeFrame(m), 0u);
  PumpSound(m);
  EXPECT_TRUE(Output().committed.empty());
  EXPECT_EQ(Filled(m), 8 * kBlock);
  EXPECT_EQ(SetPaused(m, 0), 0u);  // resuming pumps at once
  EXPECT_FALSE(Output().committed.empty());
  EXPECT_EQ(Output().pauseCalls, 2u);
}

TEST_F(PumpTest, AMovieWithoutSoundIgnoresTheSoundOperations) {
  Movie* m = Open(test::PictureMovie(32, 32, 4));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(SetSoundOn(m, 1), 0u);
  PumpSound(m);
  EXPECT_EQ(m->audio.soundOn, 0u);
  EXPECT_EQ(m->audio.usesSoundService, 0u);
}

TEST_F(PumpTest, BothServicesRunWhileTheMoviePlays) {
  // Ready from the start: the sound service pumps while the playing thread decodes,
  // and the reading service fills the ring meanwhile.
  driver_.SetRegionBytes(512);
  const CoreMovie movie = Track(4);
  SetReadBufferSize(8192);
  Movie* m = Open(movie, UseBufferSize);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->reading.usesReadingService, 1u);
  ASSERT_EQ(m->audio.usesSoundService, 1u);
  for (int pass = 0; pass < 2; ++pass) {
    for (std::uint32_t f = 1; f <= 30; ++f) {
      ASSERT_EQ(DecodeFrame(m), 0u);
      if (f == 12) driver_.Underrun(output_);
      if (f < 30 || pass == 0) NextFrame(m);
    }
  }
  EXPECT_EQ(m->reading.readFailed, 0u);
  EXPECT_EQ(m->accounts.soundSkips, 2u);  // one re-prime in each pass
}

}  // namespace
}  // namespace zarn
