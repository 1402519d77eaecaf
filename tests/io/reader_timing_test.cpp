// The reader's clocks: the speed imitation and its carried debt, and how fill time is
// sorted into idle and busy time. Time moves only when the reader yields.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "io/stream_reader.h"
#include "tests/io/io_test_files.h"
#include "tests/support/fake_clock.h"

namespace zarn {
namespace {

using test::CountingHooks;
using test::Pattern;
using test::TempMovieFile;

// Checks the reader's time counters by running fills and reads against a fake clock. Open ties the
// yield hook to that clock, so a read that waits out the imitated speed moves time by a fixed step
// per yield, and the expected times can be worked out exactly. Tests that open several times close
// the reader before the next Open, and TearDown closes it once more.
class ReaderTimingTest : public ::testing::Test {
 protected:
  void Open(std::uint32_t ringSize, std::uint32_t speed, std::uint32_t msPerYield) {
    ASSERT_TRUE(OpenFileReader(&r, file.name(), 0));
    hooks.InstallOn(r);
    // msPerYield is captured by value because the hook runs long after Open has returned.
    hooks.onYield = [this, msPerYield] { clock.Advance(msPerYield); };
    ring.assign(ringSize, 0);
    r.SetBuffer(&r, ring.empty() ? nullptr : ring.data(), ringSize, 100000, speed);
  }
  void TearDown() override { r.CloseReader(&r); }

  test::FakeClock clock;
  TempMovieFile file{100000};
  StreamReader r;
  CountingHooks hooks;
  std::vector<unsigned char> ring;
};

TEST_F(ReaderTimingTest, EachBlockTakesAsLongAsTheImitatedDeviceNeeds) {
  struct Case {
    std::uint32_t speed, msPerFill;
  };
  // The expected time is 4096 * 1000 / speed, rounded down: at 3000 bytes per second, 4096000 /
  // 3000 gives 1365.
  for (const Case& c : {Case{4096, 1000}, Case{8192, 500}, Case{1000, 4096}, Case{3000, 1365}}) {
    SCOPED_TRACE(c.speed);
    Open(16384, c.speed, 1);
    for (int i = 1; i <= 3; ++i) {
      EXPECT_EQ(r.FillStep(&r), 4096);
      // The lost fraction is not carried over: three blocks at 3000 take 4095 ms, not 4096.
      EXPECT_EQ(r.readTime, i * c.msPerFill);
      EXPECT_EQ(r.speedDebt, 0);
    }
    r.CloseReader(&r);
  }
}

TEST_F(ReaderTimingTest, OvershootIsCarriedIntoTheNextRead) {
  // Every yield lets 300 ms pass: the first block waits 1200 ms for its 1000, and the
  // 200 ms too many shorten the next wait.
  Open(16384, 4096, 300);
  // Block two needs 1000 - 200 = 800 ms, so three yields make 900 and leave 100 too many. Block
  // three needs 900, which three yields hit exactly, so the debt ends at 0.
  const std::uint32_t expectedTimes[] = {1200, 900, 900};
  const std::int32_t expectedDebt[] = {-200, -100, 0};
  std::uint32_t total = 0;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(r.FillStep(&r), 4096);
    total += expectedTimes[i];
    EXPECT_EQ(r.readTime, total) << "block " << i;
    EXPECT_EQ(r.speedDebt, expectedDebt[i]) << "block " << i;
  }
  EXPECT_EQ(clock.Now(), 3000u);
}

TEST_F(ReaderTimingTest, DirectReadsAreImitatedAndCountedAsForegroundTime) {
  // A ring size of 0 makes ReadFrame go to the device: 2000 bytes at 1000 per second take 2000 ms.
  Open(0, 1000, 1);
  std::vector<unsigned char> out(2000);
  EXPECT_EQ(r.ReadFrame(&r, 0, 0, out.data(), 2000), 2000u);
  EXPECT_EQ(out, Pattern(0, 2000));
  EXPECT_EQ(r.readTime, 2000u);
  EXPECT_EQ(r.foregroundTime, 2000u);
  EXPECT_EQ(r.idleFillTime + r.busyFillTime, 0u);
}

TEST_F(ReaderTimingTest, RingCopiesCountAsForegroundTimeOnly) {
  Open(16384, 4096, 10);
  EXPECT_EQ(r.FillStep(&r), 4096);
  const std::uint32_t fillTime = r.readTime;
  hooks.onLock = [this] { clock.Advance(7); };  // time passes while the read waits
  std::vector<unsigned char> out(100);
  // Bytes 5 to 104 lie within the block already filled, so the 7 ms spent at the lock is the only
  // time that passes.
  EXPECT_EQ(r.ReadFrame(&r, 0, 5, out.data(), 100), 100u);  // a seek: takes the lock
  EXPECT_EQ(r.foregroundTime, 7u);
  EXPECT_EQ(r.readTime, fillTime);
}

TEST_F(ReaderTimingTest, FillTimeIsIdleOnlyWhenTheOwnerWasIdleBeforeAndAfter) {
  struct Case {
    const char* name;
    bool busyBefore;
    int changeDuringRead;  // -1 none, 0 clear, 1 set
    bool idle;
  };
  const Case cases[] = {
      {"idle throughout", false, -1, true},
      {"busy throughout", true, -1, false},
      {"became busy", false, 1, false},
      {"became idle", true, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open(16384, 4096, 10);
    r.ownerBusy = c.busyBefore ? 1 : 0;
    // Replaces the yield hook that Open installed, so it has to come after Open. The owner's flag
    // thus changes while the fill is waiting, between the reader's looks before and after.
    hooks.onYield = [this, &c] {
      clock.Advance(10);
      if (c.changeDuringRead >= 0) r.ownerBusy = static_cast<std::uint32_t>(c.changeDuringRead);
    };
    EXPECT_EQ(r.FillStep(&r), 4096);
    EXPECT_EQ(r.readTime, 1000u);
    EXPECT_EQ(r.idleFillTime, c.idle ? 1000u : 0u);
    EXPECT_EQ(r.busyFillTime, c.idle ? 0u : 1000u);
    EXPECT_EQ(r.busyFilling, 0u);
    r.CloseReader(&r);
  }
}

}  // namespace
}  // namespace zarn
