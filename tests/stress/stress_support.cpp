/*
 * Runs stress tests under a deadline, plays movies on the calling thread and counts entries in
 * /proc. The watchdog's own thread sleeps on a condition variable until the destructor dismisses
 * it or the time is up. The playing loop goes round the movies, and one picture buffer serves them
 * all.
 */
#include "tests/stress/stress_support.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "base/milli_timer.h"
#include "core/copy_to_surface.h"
#include "core/frame_schedule.h"
#include "platform/threads.h"

namespace zarn::stress {

Watchdog::Watchdog(std::uint32_t seconds, const char* what) {
  thread_ = std::thread([this, seconds, what] {
    std::unique_lock<std::mutex> lock(mutex_);
    // The flag is tested before sleeping as well, so a dismissal that comes before this thread
    // first takes the lock is not lost.
    if (!done_.wait_for(lock, std::chrono::seconds(seconds), [this] { return dismissed_; })) {
      std::fprintf(stderr, "stress: %s made no progress for %u s (deadlock?)\n", what, seconds);
      std::fflush(stderr);
      std::abort();
    }
  });
}

Watchdog::~Watchdog() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    dismissed_ = true;
  }
  done_.notify_all();
  thread_.join();
}

std::vector<std::uint32_t> PlayInRealTime(const std::vector<Movie*>& movies, std::uint32_t milliseconds) {
  std::vector<std::uint32_t> frames(movies.size(), 0);
  std::vector<std::uint8_t> surface;
  const std::uint32_t start = ReadMilliseconds();
  while (ReadMilliseconds() - start < milliseconds) {
    bool any = false;
    for (std::size_t k = 0; k < movies.size(); ++k) {
      Movie* m = movies[k];
      if (ShouldWait(m)) continue;
      any = true;
      // A nonzero result skips the copy, the count and the step on, so this movie is asked again
      // on the next round.
      if (DecodeFrame(m) != 0) continue;
      surface.resize(std::size_t{m->picture.width} * m->picture.height * 4);
      CopyToSurface(m, surface.data(), static_cast<std::ptrdiff_t>(m->picture.width) * 4, m->picture.height, 0, 0,
                    Bgrx32);
      ++frames[k];
      NextFrame(m);
    }
    if (!any) platform::SleepMilliseconds(1);
  }
  return frames;
}

namespace {

// Entries of a directory of the process's own in /proc.
std::uint32_t CountEntries(const char* directory) {
#ifdef __linux__
  std::uint32_t n = 0;
  std::error_code error;
  for (auto it = std::filesystem::directory_iterator(directory, error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    ++n;
  }
  return n;
#else
  (void)directory;
  return 0;
#endif
}

}  // namespace

// The listing itself holds a descriptor open on the directory, so the count includes one for it.
std::uint32_t OpenDescriptors() { return CountEntries("/proc/self/fd"); }
std::uint32_t ProcessThreads() { return CountEntries("/proc/self/task"); }

}  // namespace zarn::stress
