// The clock the benchmark's speeds are measured by: the wall clock, or the processor
// time of the process. On a busy machine the processor time is the fairer figure for
// one thread (what other programs take of the core does not count); with more threads
// it sums theirs, so it tells the cost and not the wait.
#pragma once
#include <chrono>
#include <ctime>

namespace zarn::bench {

class BenchClock {
 public:
  explicit BenchClock(bool processorTime = false) : processorTime_(processorTime) {}
  bool ProcessorTime() const { return processorTime_; }
  // Seconds from an arbitrary start.
  double Now() const {
    if (processorTime_) return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  }

 private:
  bool processorTime_;
};

}  // namespace zarn::bench
