/*
 * Feeds the MilliTimer from the FakeClock's own millisecond count, which the callbacks reach
 * through the context pointer, until the destructor takes the source away.
 */
#include "tests/support/fake_clock.h"

namespace zarn::test {

namespace {
// Counts per second, so one count is one millisecond.
std::uint64_t Frequency(void*) { return 1000; }
std::uint64_t Counter(void* c) { return static_cast<FakeClock*>(c)->Now(); }
std::uint32_t Timer(void* c) { return static_cast<FakeClock*>(c)->Now(); }
}  // namespace

FakeClock::FakeClock() {
  ClockSource source{.frequency = Frequency, .counter = Counter, .timer = Timer, .context = this};
  SetClockSource(&source);
  ReadMilliseconds();  // the first reading anchors the timer at 0
}

FakeClock::~FakeClock() { SetClockSource(nullptr); }

}  // namespace zarn::test
