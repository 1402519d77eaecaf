// Playback in real time against a sound device that drains by the clock: on a slow
// simulated device the sound runs dry, and every underrun is counted and re-primed;
// on a machine loaded to two busy cores playback goes on. Each run is bounded (a few
// seconds) and a watchdog ends a run that stops making progress.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "base/memory.h"
#include "core/frame_schedule.h"
#include "core/movie.h"
#include "io/service.h"
#include "tests/core/core_test_movies.h"
#include "tests/stress/stress_support.h"
#include "tests/support/clock_sound_driver.h"

#ifdef __linux__
#include <sched.h>
#endif

namespace zarn {
namespace {

using test::ClockSoundDriver;
using test::CoreMovie;

// 11025 Hz mono: a block yields 960 bytes, so at 11025 x 2 / 960 frames a second one
// block a frame is exactly in time. Padding stands for pictures of a larger movie.
CoreMovie TimedMovie(std::uint32_t frames, std::uint32_t padding) {
  CoreMovie movie = test::SoundMovie(frames, 11025, 1, 8);
  movie.params.rateNumerator = 22050;
  movie.params.rateDenominator = 960;
  movie.params.tracks[0].bufferSize = 65536;
  movie.padding = padding;
  return movie;
}

class PlaybackStress : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(driver_.Install());
    driver_.SetRealTime(true);
    driver_.SetRecording(false);
    driver_.Forget();
  }
  void TearDown() override {
    for (Movie* m : movies_) CloseMovie(m);
    driver_.Forget();
    driver_.SetRealTime(false);
  }
  Movie* Open(const CoreMovie& movie, OpenFlags flags) {
    files_.push_back(std::make_unique<test::TempFile>("stress_play"));
    Movie* m = test::OpenBytes(test::BuildCoreMovie(movie), flags, *files_.back());
    if (m) movies_.push_back(m);
    return m;
  }
  // The output of the k-th movie opened.
  const ClockSoundDriver::Output& OutputOf(std::size_t k) { return *driver_.Outputs().at(k); }

  ClockSoundDriver& driver_ = ClockSoundDriver::Instance();
  std::vector<std::unique_ptr<test::TempFile>> files_;
  std::vector<Movie*> movies_;
};

TEST_F(PlaybackStress, ASlowDeviceRunsTheSoundDryAndEveryUnderrunIsReprimed) {
  // About 150 KB a second of movie from a device that reads 24 KB a second.
  SetReadBufferSize(16384);
  SetSimulatedReadSpeed(24000);
  Movie* m = Open(TimedMovie(200, 6000), UseBufferSize | UseReadSpeed | NoPrefill);
  ASSERT_NE(m, nullptr) << GetLastErrorText();
  ASSERT_EQ(m->reading.usesReadingService, 1u);
  std::vector<std::uint32_t> frames;
  {
    stress::Watchdog watchdog(60, "slow-device playback");
    frames = stress::PlayInRealTime(movies_, 2500);
  }
  const std::uint32_t underruns = OutputOf(0).underruns;
  RecordProperty("frames", static_cast<int>(frames[0]));
  RecordProperty("underruns", static_cast<int>(underruns));
  RecordProperty("reprimes", static_cast<int>(m->accounts.soundSkips));
  EXPECT_GT(frames[0], 2u);
  EXPECT_EQ(m->reading.readFailed, 0u);
  EXPECT_GE(underruns, 1u);
  // Every re-prime answers an underrun (one in the first or closing frames, or still
  // pending, is only cleared), and leaves the sound on.
  EXPECT_GE(m->accounts.soundSkips, 1u);
  EXPECT_LE(m->accounts.soundSkips, underruns);
  EXPECT_EQ(m->audio.soundOn, 1u);
}

TEST_F(PlaybackStress, PlaybackGoesOnWhileTwoCoresAreKeptBusy) {
#ifdef __linux__
  // The playing thread, the service threads it starts and the spinners share two
  // processors.
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  cpu_set_t two;
  CPU_ZERO(&two);
  for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
    if (CPU_ISSET(cpu, &before)) {
      CPU_SET(cpu, &two);
      ++taken;
    }
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
#endif
  std::atomic<bool> stop{false};
  std::vector<std::thread> spinners;
  for (int k = 0; k < 3; ++k) {
    spinners.emplace_back([&stop] {
      volatile std::uint64_t n = 0;
      while (!stop.load(std::memory_order_relaxed)) n = n + 1;
    });
  }
  for (std::uint32_t k = 0; k < 4; ++k) {
    SetReadBufferSize(16384);
    ASSERT_NE(Open(TimedMovie(120, 3000 + 500 * k), UseBufferSize), nullptr) << GetLastErrorText();
  }
  std::vector<std::uint32_t> frames;
  {
    stress::Watchdog watchdog(60, "loaded playback");
    frames = stress::PlayInRealTime(movies_, 2000);
  }
  stop = true;
  for (std::thread& t : spinners) t.join();
#ifdef __linux__
  sched_setaffinity(0, sizeof before, &before);
#endif
  for (std::size_t k = 0; k < movies_.size(); ++k) {
    Movie* m = movies_[k];
    EXPECT_GT(frames[k], 2u) << "movie " << k;
    EXPECT_EQ(m->reading.readFailed, 0u) << "movie " << k;
    EXPECT_LE(m->accounts.soundSkips, OutputOf(k).underruns) << "movie " << k;
    EXPECT_GT(OutputOf(k).committedBytes, 0u) << "movie " << k;
  }
}

}  // namespace
}  // namespace zarn
