#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "base/milli_timer.h"
#include "tests/support/fake_clock.h"

namespace zarn {
namespace {

// Separate counter and coarse timer, so drift between them can be staged.
struct SplitClock {
  std::uint64_t frequency = 1000000;  // counts per second
  std::uint64_t counter = 5000000;    // an arbitrary start
  std::uint32_t timer = 0xFFFFF000u;  // close to its wrap
  static std::uint64_t Frequency(void* c) { return static_cast<SplitClock*>(c)->frequency; }
  static std::uint64_t Counter(void* c) { return static_cast<SplitClock*>(c)->counter; }
  static std::uint32_t Timer(void* c) { return static_cast<SplitClock*>(c)->timer; }
  void Install() {
    ClockSource s{.frequency = Frequency, .counter = Counter, .timer = Timer, .context = this};
    SetClockSource(&s);
  }
  void Step(std::uint64_t counterMs, std::uint32_t timerMs) {
    counter += counterMs * frequency / 1000;
    timer += timerMs;
  }
  ~SplitClock() { SetClockSource(nullptr); }
};

TEST(MilliTimer, FirstReadingIsZeroAndFollowsTheCounter) {
  SplitClock c;
  c.Install();
  EXPECT_EQ(ReadMilliseconds(), 0u);
  c.Step(15, 16);
  EXPECT_EQ(ReadMilliseconds(), 15u);  // within 200 ms of the timer: the counter is trusted
  c.Step(1000, 1000);                  // the coarse timer wraps here
  EXPECT_EQ(ReadMilliseconds(), 1015u);
}

TEST(MilliTimer, LargeDriftIsCorrectedTowardsTheTimer) {
  SplitClock c;
  c.Install();
  ReadMilliseconds();
  c.Step(1000, 1300);  // the counter lost 300 ms against the timer
  EXPECT_EQ(ReadMilliseconds(), 1300u);
  c.Step(100, 100);  // the correction stays
  EXPECT_EQ(ReadMilliseconds(), 1400u);
  c.Step(100, 300);  // drift of exactly 200 is still trusted
  EXPECT_EQ(ReadMilliseconds(), 1500u);
}

TEST(MilliTimer, NeverGoesBackwards) {
  SplitClock c;
  c.Install();
  ReadMilliseconds();
  c.Step(500, 500);
  EXPECT_EQ(ReadMilliseconds(), 500u);
  c.counter -= 100 * c.frequency / 1000;  // the counter jumps back 100 ms
  EXPECT_EQ(ReadMilliseconds(), 500u);
  c.Step(150, 50);
  EXPECT_EQ(ReadMilliseconds(), 550u);
}

TEST(MilliTimer, WithoutACounterReturnsTheTimer) {
  SplitClock c;
  c.frequency = 0;
  c.timer = 777;
  c.Install();
  EXPECT_EQ(ReadMilliseconds(), 777u);
  c.timer = 900;
  EXPECT_EQ(ReadMilliseconds(), 900u);
}

TEST(MilliTimer, FakeClockReadsExactly) {
  test::FakeClock clock;
  EXPECT_EQ(ReadMilliseconds(), 0u);
  clock.Advance(40);
  EXPECT_EQ(ReadMilliseconds(), 40u);
  clock.Advance(1234);
  EXPECT_EQ(ReadMilliseconds(), 1274u);
}

TEST(MilliTimer, RealClockIsMonotonicAcrossThreads) {
  SetClockSource(nullptr);
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([] {
      std::uint32_t last = ReadMilliseconds();
      for (int n = 0; n < 20000; ++n) {
        std::uint32_t now = ReadMilliseconds();
        ASSERT_LT(now - last, 0x80000000u);
        last = now;
      }
    });
  }
  for (auto& t : threads) t.join();
}

}  // namespace
}  // namespace zarn
