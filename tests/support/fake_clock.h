// A clock that tests move by hand; installs itself as the MilliTimer's source.
#pragma once
#include <atomic>
#include <cstdint>

#include "base/milli_timer.h"

namespace zarn::test {

class FakeClock {
 public:
  // Starts at 0 ms; the MilliTimer then reads exactly the milliseconds advanced.
  FakeClock();
  ~FakeClock();
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  void Advance(std::uint32_t ms) { now_.fetch_add(ms); }
  void Set(std::uint32_t ms) { now_.store(ms); }
  std::uint32_t Now() const { return now_.load(); }

 private:
  std::atomic<std::uint32_t> now_{0};
};

}  // namespace zarn::test
