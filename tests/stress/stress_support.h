// Shared pieces of the stress tests: a watchdog that ends a test which stops making
// progress, the player's idle loop in small, and counts of the process's files and
// threads.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "core/movie.h"

namespace zarn::stress {

// Ends the process with a message when not dismissed within the given time: a test
// that deadlocks fails at once instead of hanging the run.
class Watchdog {
 public:
  Watchdog(std::uint32_t seconds, const char* what);
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool dismissed_ = false;
  std::thread thread_;
};

// Plays the movies side by side in real time as the player's idle loop does (decode
// when due, convert the picture, step on; naps of 1 ms when nothing is due) until
// `milliseconds` of the MilliTimer have passed. Answers the frames decoded per movie.
std::vector<std::uint32_t> PlayInRealTime(const std::vector<Movie*>& movies, std::uint32_t milliseconds);

// Open file descriptors and threads of the process (Linux; 0 elsewhere).
std::uint32_t OpenDescriptors();
std::uint32_t ProcessThreads();

}  // namespace zarn::stress
