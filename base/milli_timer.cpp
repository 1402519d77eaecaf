/*
 * Turns a fast counter and a coarse timer into one 32-bit millisecond count for the whole process.
 * The first reading fixes the base; later ones scale the counter's progress and check it against
 * the timer's. One mutex guards all the state, and a change of source makes the next reading start
 * over.
 */
#include "base/milli_timer.h"

#include "platform/clock.h"
#include "platform/threads.h"

namespace zarn {

namespace {

std::uint64_t PlatformFrequency(void*) { return platform::HighResolutionFrequency(); }
std::uint64_t PlatformCounter(void*) { return platform::HighResolutionCounter(); }
std::uint32_t PlatformTimer(void*) { return platform::MultimediaTimer(); }

constexpr ClockSource kPlatformClock{
    .frequency = PlatformFrequency, .counter = PlatformCounter, .timer = PlatformTimer, .context = nullptr};

// Process-wide timer state; several threads read the clock.
struct MilliTimerState {
  platform::Mutex guard;
  ClockSource source = kPlatformClock;
  bool started = false;
  bool hasCounter = false;
  std::uint64_t frequency = 0;
  std::uint64_t firstCounter = 0;
  std::uint32_t correction = 0;
  std::uint32_t lastResult = 0;
  std::uint32_t lastTimer = 0;
};

MilliTimerState& Timer() {
  static MilliTimerState state;
  return state;
}

}  // namespace

std::uint32_t ReadMilliseconds() {
  MilliTimerState& s = Timer();
  platform::MutexHold hold(s.guard);
  const ClockSource& src = s.source;
  if (!s.started) {
    s.started = true;
    s.frequency = src.frequency(src.context);
    if (s.frequency != 0) {
      s.hasCounter = true;
      s.firstCounter = src.counter(src.context);
      s.lastTimer = src.timer(src.context);
      s.lastResult = 0;
      s.correction = 0;
      return 0;
    }
    s.hasCounter = false;
    return src.timer(src.context);
  }
  if (!s.hasCounter) return src.timer(src.context);

  std::uint64_t elapsed = src.counter(src.context) - s.firstCounter;
  // elapsed * 1000 / frequency without losing the high bits of a long run.
  std::uint64_t ms = (elapsed / s.frequency) * 1000u + (elapsed % s.frequency) * 1000u / s.frequency;
  auto c = static_cast<std::uint32_t>(ms) + s.correction;
  std::uint32_t timerNow = src.timer(src.context);
  // Unsigned differences survive a wrap of either clock. If the timer moved 1000 and the counter
  // 100, drift is 900 and c lands 1000 past lastResult.
  auto drift = static_cast<std::int32_t>((timerNow - s.lastTimer) - (c - s.lastResult));
  if (drift > 200 || drift < -200) {
    s.correction += static_cast<std::uint32_t>(drift);
    c += static_cast<std::uint32_t>(drift);
  }
  // A step back wraps to a huge difference: 5 ms back gives 0xFFFFFFFB. The stored pair then
  // stays, so the next drift is measured from the same point.
  if (c - s.lastResult > 0xC0000000u) return s.lastResult;
  s.lastTimer = timerNow;
  s.lastResult = c;
  return c;
}

void SetClockSource(const ClockSource* source) {
  MilliTimerState& s = Timer();
  platform::MutexHold hold(s.guard);
  // The struct is copied, but its context must stay valid while the source is in use.
  s.source = source ? *source : kPlatformClock;
  s.started = false;
  s.correction = 0;
  s.lastResult = 0;
}

}  // namespace zarn
