// Many movies at once and many opens: sixteen movies playing side by side with both
// background services, and ten thousand opens and closes that leave nothing behind
// (files, threads, sound outputs, services; leaks show under the sanitizers).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/memory.h"
#include "core/frame_schedule.h"
#include "core/movie.h"
#include "io/service.h"
#include "platform/threads.h"
#include "tests/core/core_test_movies.h"
#include "tests/stress/stress_support.h"
#include "tests/support/clock_sound_driver.h"

namespace zarn {
namespace {

using test::ClockSoundDriver;
using test::CoreMovie;

class ManyMovies : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(driver_.Install());
    driver_.SetRealTime(false);
    driver_.SetRecording(false);
    driver_.Forget();
    // A thread started and joined first: a sanitizer's own helper thread, started with
    // the first thread, is then part of the count taken here.
    std::thread([] {}).join();
    descriptors_ = stress::OpenDescriptors();
    threads_ = stress::ProcessThreads();
  }
  // Everything the movies took is given back: no sound output, no service, no file and
  // no thread is left.
  void ExpectNothingLeft() {
    EXPECT_EQ(driver_.OpenOutputs(), 0u);
    EXPECT_EQ(SharedService(SharedServiceKind::Reading), nullptr);
    EXPECT_EQ(SharedService(SharedServiceKind::Sound), nullptr);
    EXPECT_EQ(stress::OpenDescriptors(), descriptors_);
    // A joined thread may linger in the process's task list for a moment.
    std::uint32_t threads = stress::ProcessThreads();
    for (int wait = 0; wait < 100 && threads > threads_; ++wait) {
      platform::SleepMilliseconds(10);
      threads = stress::ProcessThreads();
    }
    EXPECT_LE(threads, threads_);
  }

  ClockSoundDriver& driver_ = ClockSoundDriver::Instance();
  std::uint32_t descriptors_ = 0, threads_ = 0;
};

// A 30-frame movie with one 16-bit track; padding makes it larger than its ring, so the
// reading service has work.
CoreMovie TrackMovie(std::uint32_t k) {
  const std::uint32_t rates[] = {11025, 22050, 8000, 16000};
  CoreMovie movie = test::SoundMovie(30, rates[k % 4], 1, 3, true, (k & 4) != 0);
  movie.padding = 2000 + 300 * k;
  movie.params.tracks[0].bufferSize = 65536;
  return movie;
}

TEST_F(ManyMovies, SixteenPlaySideBySideWithBothServices) {
  driver_.SetRecording(true);
  constexpr std::uint32_t kMovies = 16;
  std::vector<CoreMovie> movies;
  std::vector<std::unique_ptr<test::TempFile>> files;
  std::vector<Movie*> open;
  for (std::uint32_t k = 0; k < kMovies; ++k) {
    movies.push_back(TrackMovie(k));
    files.push_back(std::make_unique<test::TempFile>("stress16"));
    SetReadBufferSize(8192);
    Movie* m = test::OpenBytes(test::BuildCoreMovie(movies.back()), UseBufferSize, *files.back());
    ASSERT_NE(m, nullptr) << GetLastErrorText();
    EXPECT_EQ(m->reading.usesReadingService, 1u);
    EXPECT_EQ(m->audio.usesSoundService, 1u);
    open.push_back(m);
  }
  // A second and a half in real time: both services fill and pump all the while.
  std::vector<std::uint32_t> frames;
  {
    stress::Watchdog watchdog(120, "sixteen movies");
    frames = stress::PlayInRealTime(open, 1500);
  }
  for (std::uint32_t k = 0; k < kMovies; ++k) {
    Movie* m = open[k];
    EXPECT_GE(frames[k], 5u) << "movie " << k;
    EXPECT_LT(frames[k], 30u) << "movie " << k;  // no wrap to the first frame
    EXPECT_EQ(m->reading.readFailed, 0u);
    CloseMovie(m);
  }
  // Every output got its movie's sound in order, whichever thread pumped it.
  const auto outputs = driver_.Outputs();
  ASSERT_EQ(outputs.size(), kMovies);
  for (std::uint32_t k = 0; k < kMovies; ++k) {
    const std::vector<std::uint8_t> expected = test::ExpectedTrackPcm(movies[k], 0);
    const std::vector<std::uint8_t>& got = outputs[k]->committed;
    EXPECT_TRUE(outputs[k]->closed);
    EXPECT_GT(got.size(), expected.size() / 2) << "movie " << k;
    ASSERT_LE(got.size(), expected.size()) << "movie " << k;
    EXPECT_TRUE(std::equal(got.begin(), got.end(), expected.begin())) << "movie " << k;
  }
  driver_.Forget();
  ExpectNothingLeft();
}

// The thread sanitizer makes every open some fifteen times slower; it checks the
// services' start and stop on fewer cycles, the leak checker gets them all.
#if defined(__SANITIZE_THREAD__)
constexpr std::uint32_t kCycles = 2000;
#else
constexpr std::uint32_t kCycles = 10000;
#endif

TEST_F(ManyMovies, TenThousandOpenAndCloseCyclesLeaveNothingBehind) {
  CoreMovie pictures = test::PictureMovie(40, 24, 3);
  pictures.params.flags = HasAlpha;
  const std::vector<std::uint8_t> images[] = {test::BuildCoreMovie(pictures), test::BuildCoreMovie(TrackMovie(1)),
                                              test::BuildCoreMovie(TrackMovie(6))};
  test::TempFile file("stress_cycles");
  ASSERT_TRUE(test::WriteBytesFile(file.path(), images[1]));
  // Half of the run another movie keeps both services alive; in the other half every
  // file open starts them and every close stops them again.
  SetReadBufferSize(8192);
  Movie* anchor = OpenMovie(file.c_str(), UseBufferSize);
  ASSERT_NE(anchor, nullptr);
  std::uint32_t opened = 0;
  {
    stress::Watchdog watchdog(300, "open and close cycles");
    for (std::uint32_t cycle = 0; cycle < kCycles; ++cycle) {
      if (cycle == kCycles / 2) {
        CloseMovie(anchor);
        anchor = nullptr;
      }
      Movie* m;
      if (cycle % 50 == 0) {
        SetReadBufferSize(8192);
        m = OpenMovie(file.c_str(), UseBufferSize | HasAlpha);
      } else {
        const std::vector<std::uint8_t>& image = images[cycle % 3];
        SetMemoryImageSize(static_cast<std::uint32_t>(image.size()));
        m = OpenMovie(image.data(), FromMemory | HasAlpha | (cycle % 7 == 0 ? NoThreads : 0));
      }
      ASSERT_NE(m, nullptr) << "cycle " << cycle << ": " << GetLastErrorText();
      ++opened;
      if (cycle % 4 == 0) {
        EXPECT_EQ(DecodeFrame(m), 0u);
        NextFrame(m);
      }
      CloseMovie(m);
    }
  }
  EXPECT_EQ(opened, kCycles);
  driver_.Forget();
  ExpectNothingLeft();
}

}  // namespace
}  // namespace zarn
