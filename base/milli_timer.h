// The MilliTimer: the one clock of the system, in milliseconds.
#pragma once
#include <cstdint>

namespace zarn {

// The raw clocks the timer reads. Tests put in their own to move time by hand.
struct ClockSource {
  std::uint64_t (*frequency)(void* context);  // counts per second, 0 = no counter
  std::uint64_t (*counter)(void* context);
  std::uint32_t (*timer)(void* context);      // the coarse millisecond timer
  void* context;
};

// Milliseconds since the first reading (0 then), from the high-resolution counter,
// corrected against the coarse timer whenever they part by more than 200 ms, and never
// going backwards.
std::uint32_t ReadMilliseconds();

// Replaces the raw clocks (null = the platform's) and starts the timer afresh.
void SetClockSource(const ClockSource* source);

}  // namespace zarn
