// The looping-buffer driver on the fake device: its sizes, the start threshold, the
// region and commit rules, the cursors and the free space, starvation and the underrun
// flag, pause, enable, close, the shared device object and its installer, lost buffers,
// and the volume and pan tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sound_drivers/looping_buffer_driver.h"
#include "tests/sound_drivers/fake_looping_device.h"
#include "tests/sound_drivers/sound_test_movies.h"
#include "tests/support/fake_clock.h"

namespace zarn {
namespace {

using Driver = LoopingBufferDriverOn<test::FakeLoopingDevice::kOps>;
using test::Feeder;

// 44100 Hz, 16 bits, mono: 88200 bytes per second.
constexpr std::uint32_t kSize = 53248, kUnit = 4608;
// The fake's write cursor runs this far ahead of its play cursor.
constexpr std::uint32_t kLead = 512;

class LoopingDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Driver::Process() = LoopingDriverProcess{&test::FakeLoopingDevice::kOps};
    ASSERT_NE(Driver::Install(nullptr), nullptr);
  }
  void TearDown() override {
    for (SoundOutput& s : sounds_) {
      if (s.ops.Close) s.ops.Close(&s);
    }
    EXPECT_EQ(Driver::Process().users, 0u);
  }
  // Opens output i (44100 Hz 16-bit mono unless told) for a movie of `total` audio bytes
  // (0 = no movie).
  bool Open(std::uint32_t total = 0, std::uint32_t rate = 44100, std::uint32_t bits = 16,
            std::uint32_t channels = 1, std::size_t i = 0) {
    return Driver::Open(&sounds_[i], rate, bits, channels, 0, total ? total : kUnlimitedAudioBytes) != 0;
  }
  SoundOutput* S(std::size_t i = 0) { return &sounds_[i]; }
  test::FakeLoopingDevice::Buffer Buffer(std::size_t i = 0) const { return device_.Snapshot(i); }
  test::FakeLoopingDevice::Buffer Latest() const { return device_.Snapshot(device_.BufferCount() - 1); }
  // Opens output 0 and feeds it until the buffer starts; its write position is then
  // `total` (or 0 for a whole buffer).
  void Started(std::uint32_t total = 0) {
    ASSERT_TRUE(Open(total));
    Feeder feeder(S());
    feeder.Feed(total ? total : kSize);  // no poll after the start
    ASSERT_TRUE(Latest().playing);
  }

  test::FakeClock clock_;
  test::FakeLoopingDevice device_;
  SoundOutput sounds_[2] = {};
};

TEST(LoopingBufferFigures, SizesUnitsAndChunksFollowTheBytesPerSecond) {
  struct Case {
    std::uint32_t rate, bits, channels, size, unit, chunk;
  };
  const Case cases[] = {
      {44100, 16, 1, 53248, 4608, 4608},   // 88200 bytes per second
      {44100, 8, 1, 26624, 2304, 4608},    // 8 bits: the chunk is twice the unit
      {22050, 16, 2, 53248, 4608, 4608},
      {48000, 16, 2, 115712, 9728, 9728},
      {11025, 8, 1, 7168, 768, 1536},
  };
  for (const Case& c : cases) {
    LoopingBufferFigures f{};
    ASSERT_TRUE(LoopingFiguresFor(PcmFormat{c.rate, c.bits, c.channels}, &f)) << c.rate;
    EXPECT_EQ(f.size, c.size) << c.rate << " " << c.bits << " " << c.channels;
    EXPECT_EQ(f.unit, c.unit) << c.rate;
    EXPECT_EQ(f.coreChunkBytes, c.chunk) << c.rate;
  }
  LoopingBufferFigures f{};
  EXPECT_FALSE(LoopingFiguresFor(PcmFormat{0, 16, 1}, &f));            // no bytes at all
  EXPECT_FALSE(LoopingFiguresFor(PcmFormat{0xFFFFFFFFu, 16, 2}, &f));  // a buffer beyond reason
}

TEST_F(LoopingDriverTest, OpenMakesASilentBufferWithTheSettingsApplied) {
  for (std::uint32_t bits : {16u, 8u}) {
    ASSERT_TRUE(Open(0, 44100, bits, 1, bits == 8));
    const test::FakeLoopingDevice::Buffer b = Buffer(bits == 8);
    EXPECT_EQ(b.size, bits == 16 ? kSize : 26624u);
    EXPECT_EQ(b.format.rate, 44100u);
    EXPECT_EQ(b.format.bits, bits);
    const std::uint8_t silence = bits == 8 ? 0x80 : 0x00;
    EXPECT_TRUE(std::all_of(b.memory.begin(), b.memory.end(), [&](std::uint8_t v) { return v == silence; }));
    EXPECT_EQ(b.frequency, 44100u);
    EXPECT_EQ(b.volume, 0);  // volume 32767: full
    EXPECT_EQ(b.pan, 0);     // pan 32767: centre
    EXPECT_FALSE(b.playing);
    const SoundOutput* s = S(bits == 8);
    EXPECT_EQ(s->coreChunkBytes, 4608u);
    EXPECT_EQ(s->enabled, 1u);
    EXPECT_EQ(s->soundLatency, 0u);
    EXPECT_EQ(s->speedFactor, 0u);
    EXPECT_NE(s->ops.Refresh, nullptr);
  }
  EXPECT_EQ(device_.Calls().prepares, 2u);
  EXPECT_EQ(device_.Calls().creates, 2u);  // one for the installer, one shared by both outputs
}

TEST_F(LoopingDriverTest, AFormatWithoutBytesOpensNothing) {
  std::memset(S(), 0xA5, sizeof *S());
  EXPECT_FALSE(Open(0, 0));
  EXPECT_EQ(S()->ops.Ready, nullptr);  // the record is left cleared
  EXPECT_EQ(device_.BufferCount(), 0u);
}

TEST_F(LoopingDriverTest, PlaybackStartsOnceTheThresholdIsCommitted) {
  struct Case {
    std::uint32_t total, rate, bits, channels, threshold;
  };
  const Case cases[] = {
      {10000, 44100, 16, 1, 10000},       // a short movie: all of its audio
      {0, 44100, 16, 1, kSize},           // no movie: a whole buffer
      {5000000, 44100, 16, 1, kSize},     // a long movie: a whole buffer
      {10002, 44100, 16, 2, 10000},       // whole stereo frames only
      {4001, 22050, 8, 1, 4001},          // 8-bit mono frames are single bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.total);
    ASSERT_TRUE(Open(c.total, c.rate, c.bits, c.channels));
    Feeder feeder(S());
    // Before the start every region is what is left of the threshold.
    EXPECT_EQ(feeder.Feed(c.threshold - 1, 3000), c.threshold - 1);
    EXPECT_FALSE(Latest().playing);
    EXPECT_EQ(feeder.regions().front(), c.threshold);
    EXPECT_EQ(feeder.regions().back(), c.threshold - 3000 * (feeder.regions().size() - 1));
    EXPECT_EQ(feeder.Feed(1), 1u);
    const test::FakeLoopingDevice::Buffer b = Latest();
    EXPECT_TRUE(b.playing);
    EXPECT_EQ(b.plays, 1u);
    const std::vector<std::uint8_t> written(b.memory.begin(), b.memory.begin() + c.threshold);
    EXPECT_EQ(written, test::StreamBytes(0, c.threshold));
    S()->ops.Close(S());
  }
}

TEST_F(LoopingDriverTest, ReadyBeforeTheStartAnswersWhetherTheOutputTakesData) {
  ASSERT_TRUE(Open());
  EXPECT_EQ(S()->ops.Ready(S()), 1u);
  EXPECT_EQ(S()->ops.Pause(S(), 1), 1u);
  EXPECT_EQ(S()->ops.Ready(S()), 0u);
  EXPECT_EQ(S()->ops.Pause(S(), 0), 0u);
  EXPECT_EQ(S()->ops.Enable(S(), 0), 0u);
  EXPECT_EQ(S()->ops.Ready(S()), 0u);
  EXPECT_EQ(S()->ops.Enable(S(), 1), 1u);
  EXPECT_EQ(S()->ops.Ready(S()), 1u);
  EXPECT_FALSE(Buffer().playing);  // nothing was committed: nothing starts
}

TEST_F(LoopingDriverTest, ACommitWhilePausedStartsNothingUntilTheResume) {
  ASSERT_TRUE(Open(4000));
  Feeder feeder(S());
  ASSERT_EQ(feeder.Feed(3000), 3000u);
  void* region = nullptr;
  std::uint32_t length = 0;
  ASSERT_EQ(S()->ops.Ready(S()), 1u);
  ASSERT_EQ(S()->ops.GetWriteRegion(S(), &region, &length), 1u);
  ASSERT_EQ(length, 1000u);
  S()->ops.Pause(S(), 1);
  S()->ops.Commit(S(), 1000);  // the threshold is complete, but the output is paused
  EXPECT_FALSE(Buffer().playing);
  S()->ops.Pause(S(), 0);
  EXPECT_TRUE(Buffer().playing);
}

TEST_F(LoopingDriverTest, TheStartWaitsBoundedlyForThePlayCursorToComeRound) {
  device_.SetCursorOnPlay(kUnit + 1);  // a device that never reports the first unit
  Started();
  EXPECT_EQ(device_.Calls().sleeps, 100u);
  EXPECT_TRUE(Buffer().playing);
}

TEST_F(LoopingDriverTest, TheFreeSpaceIsWhatThePlayCursorLeftBehindLessAGuard) {
  struct Case {
    std::uint32_t writePosition, play;
    std::uint32_t ready, pending;
    bool underrun;
  };
  const Case cases[] = {
      {0, 1023, 0, 0, false},                    // 1023 bytes or less count as no space
      {0, 1024, 0, 0, false},
      {0, 1024 + kUnit - 1, 0, 0, false},        // less than a unit, nothing pending
      {0, 1024 + kUnit, 1, kUnit, false},
      {0, 1024 + kUnit + 3, 1, kUnit, false},    // whole 4-byte steps
      {0, 49000, 1, 49000 - 1024, false},        // nearly empty, but still playing what it has
      // 100 bytes are left to play: free 53148, available 52124.
      {1000, 900, 1, 52124, false},
      // The play cursor reached the write position, or went past it: the device ran
      // dry, and the next bytes go at its write cursor.
      {1000, 1000, 1, kSize - kLead - 1024, true},
      {1000, 1500, 1, kSize - kLead - 1024, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.play);
    Started(c.writePosition);
    device_.SetPlayCursor(device_.BufferCount() - 1, c.play);
    EXPECT_EQ(S()->ops.Ready(S()), c.ready);
    EXPECT_EQ(TakeUnderrun(S()), c.underrun);
    if (c.ready) {
      void* region = nullptr;
      std::uint32_t length = 0;
      ASSERT_EQ(S()->ops.GetWriteRegion(S(), &region, &length), 1u);
      EXPECT_EQ(Latest().lastLockBytes, c.pending);
      EXPECT_EQ(Latest().lastLockOffset, c.underrun ? (c.play + kLead) % kSize : c.writePosition);
      S()->ops.Commit(S(), 0);
    }
    S()->ops.Close(S());
  }
}

TEST_F(LoopingDriverTest, RunningDryWritesOnAtTheWriteCursorWithEverythingElseSilenced) {
  Started(1000);
  device_.SetPlayCursor(0, 1200);  // write cursor 1712
  ASSERT_EQ(S()->ops.Ready(S()), 1u);
  EXPECT_TRUE(TakeUnderrun(S()));
  const test::FakeLoopingDevice::Buffer b = Buffer();
  // Only the bytes the device is taking now are left as they were.
  for (std::uint32_t i = 0; i < kSize; ++i) {
    if (i < 1200 || i >= 1200 + kLead) {
      ASSERT_EQ(b.memory[i], 0) << i;
    }
  }
  EXPECT_EQ(S()->playOut.Unplayed(S()), 0u);  // the lead in front is the driver's silence
  Feeder feeder(S());
  ASSERT_EQ(feeder.Feed(3000), 3000u);
  EXPECT_EQ(Buffer().lastLockOffset, 1712u);
  EXPECT_EQ(S()->playOut.Unplayed(S()), 3000u);
  device_.Advance(0, kLead + 1000);
  EXPECT_EQ(S()->playOut.Unplayed(S()), 2000u);
  EXPECT_FALSE(TakeUnderrun(S()));
}

TEST_F(LoopingDriverTest, ADeviceThatRunsDryBeforeThePollPlaysSilenceNotOldSound) {
  for (std::uint32_t bits : {16u, 8u}) {
    SCOPED_TRACE(bits);
    const std::uint32_t size = bits == 16 ? kSize : kSize / 2;
    const std::uint8_t silence = bits == 16 ? 0 : 0x80;
    ASSERT_TRUE(Open(0, 44100, bits, 1));
    Feeder feeder(S());
    ASSERT_EQ(feeder.Feed(size), size);  // a whole buffer, playing
    const std::uint32_t first = size / 2, more = size / 5, beyond = size / 8;
    device_.Advance(device_.BufferCount() - 1, first);
    ASSERT_EQ(feeder.Feed(more), more);  // where the first bytes were played
    // The device plays on past the end without being asked in between.
    device_.Advance(device_.BufferCount() - 1, size - first + more + beyond);
    const std::vector<std::uint8_t> played = Latest().played;
    ASSERT_EQ(played.size(), size + more + beyond);
    EXPECT_EQ(std::vector<std::uint8_t>(played.begin(), played.begin() + size + more),
              test::StreamBytes(0, size + more));
    EXPECT_TRUE(std::all_of(played.begin() + size + more, played.end(), [&](std::uint8_t v) { return v == silence; }));
    S()->ops.Close(S());
  }
}

TEST_F(LoopingDriverTest, PlayOutStartsBelowTheThresholdAndRunningOutIsNoUnderrun) {
  ASSERT_TRUE(Open());  // a threshold of a whole buffer
  Feeder feeder(S());
  ASSERT_EQ(feeder.Feed(5000), 5000u);
  EXPECT_FALSE(Buffer().playing);
  EXPECT_EQ(S()->playOut.Unplayed(S()), 5000u);
  S()->playOut.PlayOut(S());
  EXPECT_TRUE(Buffer().playing);
  EXPECT_EQ(S()->playOut.Unplayed(S()), 5000u);
  device_.Advance(0, 3000);
  EXPECT_EQ(S()->playOut.Unplayed(S()), 2000u);
  // Committed after the start, it plays on behind what is there.
  ASSERT_EQ(feeder.Feed(1000), 1000u);
  EXPECT_EQ(S()->playOut.Unplayed(S()), 3000u);
  device_.Advance(0, 4000);
  EXPECT_EQ(S()->playOut.Unplayed(S()), 0u);
  device_.Advance(0, 20000);
  EXPECT_EQ(S()->playOut.Unplayed(S()), 0u);
  EXPECT_FALSE(TakeUnderrun(S()));
  const std::vector<std::uint8_t> played = Buffer().played;
  EXPECT_EQ(std::vector<std::uint8_t>(played.begin(), played.begin() + 6000), test::StreamBytes(0, 6000));
  EXPECT_TRUE(std::all_of(played.begin() + 6000, played.end(), [](std::uint8_t v) { return v == 0; }));
  // Switched off and on, the output waits for its threshold again.
  S()->ops.Enable(S(), 0);
  S()->ops.Enable(S(), 1);
  ASSERT_EQ(feeder.Feed(100), 100u);
  EXPECT_FALSE(Buffer().playing);
}

TEST_F(LoopingDriverTest, PlayOutWaitsForSomethingToPlayAndForTheResume) {
  ASSERT_TRUE(Open());
  S()->playOut.PlayOut(S());
  EXPECT_FALSE(Buffer().playing);  // nothing committed: nothing to start
  EXPECT_EQ(S()->playOut.Unplayed(S()), 0u);
  S()->ops.Pause(S(), 1);
  void* region = nullptr;
  std::uint32_t length = 0;
  S()->ops.Pause(S(), 0);
  ASSERT_EQ(S()->ops.Ready(S()), 1u);
  ASSERT_EQ(S()->ops.GetWriteRegion(S(), &region, &length), 1u);
  S()->ops.Pause(S(), 1);
  S()->ops.Commit(S(), 200);
  EXPECT_FALSE(Buffer().playing);
  S()->ops.Pause(S(), 0);
  EXPECT_TRUE(Buffer().playing);
  EXPECT_EQ(S()->playOut.Unplayed(S()), 200u);
}

TEST_F(LoopingDriverTest, ASmallRegionIsHandedOutOnlyWhileSomethingIsPending) {
  Started();
  device_.SetPlayCursor(0, 1024 + kUnit);
  Feeder feeder(S());
  ASSERT_EQ(feeder.Feed(100), 100u);  // 4508 of the region stay pending
  // 4508 bytes are free now, less than a unit: still handed out, as they are pending.
  EXPECT_EQ(S()->ops.Ready(S()), 1u);
  void* region = nullptr;
  std::uint32_t length = 0;
  ASSERT_EQ(S()->ops.GetWriteRegion(S(), &region, &length), 1u);
  EXPECT_EQ(length, kUnit - 100);
  S()->ops.Commit(S(), length);
  EXPECT_EQ(S()->ops.Ready(S()), 0u);  // nothing free, nothing pending
}

TEST_F(LoopingDriverTest, ARegionThatWrapsHandsOutItsFirstPartAndKeepsBothLocked) {
  Started(50000);
  device_.SetPlayCursor(0, 20000);  // free: 53248 - 50000 + 20000
  ASSERT_EQ(S()->ops.Ready(S()), 1u);
  void* region = nullptr;
  std::uint32_t length = 0;
  ASSERT_EQ(S()->ops.GetWriteRegion(S(), &region, &length), 1u);
  EXPECT_EQ(length, kSize - 50000);
  EXPECT_EQ(Buffer().lastLockBytes, kSize - 50000 + 20000 - 1024);
  EXPECT_EQ(Buffer().lockedNow, 1u);
  std::memset(region, 0x11, length);
  S()->ops.Commit(S(), length + 500);  // never more than the region counts
  EXPECT_EQ(Buffer().lockedNow, 0u);
  // The write position wrapped to 0; what is left of the free space is pending.
  ASSERT_EQ(S()->ops.GetWriteRegion(S(), &region, &length), 1u);
  EXPECT_EQ(Buffer().lastLockOffset, 0u);
  EXPECT_EQ(length, 20000u - 1024);
  S()->ops.Commit(S(), 0);
  EXPECT_EQ(Buffer().memory[kSize - 1], 0x11);
}

TEST_F(LoopingDriverTest, AReadingWhoseCursorsDisagreeIsIgnored) {
  Started();
  // The play cursor moved 30000 bytes, the write cursor none: more than half a buffer apart.
  device_.SetCursors(0, 30000, 512);
  EXPECT_EQ(S()->ops.Ready(S()), 0u);
  EXPECT_FALSE(TakeUnderrun(S()));
  // The next reading is measured against the cursors before the ignored one.
  device_.SetPlayCursor(0, 1024 + kUnit);
  EXPECT_EQ(S()->ops.Ready(S()), 1u);
  device_.SetCursorsFail(true);
  EXPECT_EQ(S()->ops.Ready(S()), 0u);
}

TEST_F(LoopingDriverTest, APollAfter540MillisecondsIsStarvation) {
  Started();
  clock_.Advance(539);
  EXPECT_EQ(S()->ops.Ready(S()), 0u);  // the buffer is still full
  EXPECT_FALSE(TakeUnderrun(S()));
  clock_.Advance(540);
  EXPECT_EQ(S()->ops.Ready(S()), 1u);
  EXPECT_TRUE(TakeUnderrun(S()));
  EXPECT_EQ(Buffer().lastLockOffset, kLead);  // everything after the write cursor went silent
  EXPECT_EQ(Buffer().lastLockBytes, kSize - kLead);
  // A pause is no starvation: the resume restarts the poll clock.
  S()->ops.Pause(S(), 1);
  clock_.Advance(5000);
  S()->ops.Pause(S(), 0);
  S()->ops.Ready(S());
  EXPECT_FALSE(TakeUnderrun(S()));
}

TEST_F(LoopingDriverTest, PauseStopsAndResumesTheBuffer) {
  Started();
  EXPECT_EQ(S()->ops.Pause(S(), 1), 1u);
  EXPECT_FALSE(Buffer().playing);
  device_.SetPlayCursor(0, 1024 + kUnit);
  EXPECT_EQ(S()->ops.Ready(S()), 0u);
  EXPECT_EQ(S()->ops.Pause(S(), 0), 0u);
  EXPECT_TRUE(Buffer().playing);
  EXPECT_EQ(Buffer().plays, 2u);
  EXPECT_EQ(S()->ops.Ready(S()), 1u);
}

TEST_F(LoopingDriverTest, DisablingStopsRewindsAndSilencesAndEnablingStartsAfresh) {
  Started(20000);
  device_.SetPlayCursor(0, 8000);
  EXPECT_EQ(S()->ops.Enable(S(), 0), 0u);
  test::FakeLoopingDevice::Buffer b = Buffer();
  EXPECT_FALSE(b.playing);
  EXPECT_EQ(b.positions, std::vector<std::uint32_t>{0});
  EXPECT_TRUE(std::all_of(b.memory.begin(), b.memory.end(), [](std::uint8_t v) { return v == 0; }));
  EXPECT_EQ(S()->ops.Ready(S()), 0u);
  EXPECT_EQ(S()->ops.Enable(S(), 0), 0u);  // already off
  // A resume while off leaves the stopped buffer alone.
  S()->ops.Pause(S(), 1);
  S()->ops.Pause(S(), 0);
  EXPECT_FALSE(Buffer().playing);
  EXPECT_EQ(S()->ops.Enable(S(), 1), 1u);
  // Back to the not-started state: the threshold again from offset 0.
  Feeder feeder(S());
  EXPECT_EQ(feeder.Feed(19999), 19999u);
  EXPECT_EQ(Buffer().lastLockOffset, 0u);
  EXPECT_FALSE(Buffer().playing);
  feeder.Feed(1);
  EXPECT_TRUE(Buffer().playing);
}

TEST_F(LoopingDriverTest, TheWaitForAStoppedBufferIsBounded) {
  Started();
  device_.SetStatusStuck(true);
  const std::uint32_t before = device_.Calls().sleeps;
  EXPECT_EQ(S()->ops.Enable(S(), 0), 0u);
  EXPECT_EQ(device_.Calls().sleeps - before, 100u);
}

TEST_F(LoopingDriverTest, ALostBufferIsRestoredAndTheCallRetried) {
  Started();
  device_.SetPlayCursor(0, 1024 + kUnit);
  ASSERT_EQ(S()->ops.Ready(S()), 1u);
  device_.LoseCalls(3);
  void* region = nullptr;
  std::uint32_t length = 0;
  EXPECT_EQ(S()->ops.GetWriteRegion(S(), &region, &length), 1u);
  EXPECT_EQ(Buffer().restores, 3u);
  EXPECT_EQ(device_.Calls().sleptMs, 30u);
  S()->ops.Commit(S(), length);
  // A buffer that never comes back fails the call rather than hanging.
  device_.SetPlayCursor(0, 2 * (1024 + kUnit));
  ASSERT_EQ(S()->ops.Ready(S()), 1u);
  device_.LoseCalls(1000);
  EXPECT_EQ(S()->ops.GetWriteRegion(S(), &region, &length), 0u);
  EXPECT_EQ(Buffer().restores, 3u + 50u);
  device_.LoseCalls(0);
}

TEST_F(LoopingDriverTest, OutputsShareOneDeviceObjectReleasedWithTheLast) {
  const test::FakeLoopingDevice::Counters installed = device_.Calls();
  EXPECT_EQ(installed.loads, 1u);
  EXPECT_EQ(installed.creates, 1u);
  EXPECT_EQ(installed.releases, 1u);  // the installation leaves no object behind
  ASSERT_TRUE(Open(0, 44100, 16, 1, 0));
  ASSERT_TRUE(Open(0, 22050, 16, 2, 1));
  EXPECT_EQ(device_.Calls().creates, 2u);
  EXPECT_EQ(Driver::Process().users, 2u);
  ASSERT_NE(Driver::Install(nullptr), nullptr);  // installing again keeps the object in use
  EXPECT_EQ(Driver::Process().device, device_.Object());
  S(0)->ops.Close(S(0));
  EXPECT_TRUE(Buffer(0).released);
  EXPECT_EQ(device_.Calls().releases, 1u);
  S(1)->ops.Close(S(1));
  EXPECT_EQ(device_.Calls().releases, 2u);
  EXPECT_EQ(Driver::Process().device, nullptr);
}

TEST_F(LoopingDriverTest, AFailedBufferGivesBackItsUseOfTheObject) {
  device_.SetBufferFails(true);
  EXPECT_FALSE(Open());
  EXPECT_EQ(S()->ops.Ready, nullptr);
  EXPECT_EQ(Driver::Process().users, 0u);
  EXPECT_EQ(device_.Calls().releases, 2u);
}

TEST(LoopingDriverInstall, FailsWithoutALibraryOrADevice) {
  test::FakeLoopingDevice device;
  Driver::Process() = LoopingDriverProcess{&test::FakeLoopingDevice::kOps};
  device.SetLoadFails(true);
  EXPECT_EQ(Driver::Install(nullptr), nullptr);
  device.SetLoadFails(false);
  device.SetCreateFails(true);
  EXPECT_EQ(Driver::Install(nullptr), nullptr);
  EXPECT_EQ(Driver::Process().users, 0u);
  SoundOutput sound{};
  EXPECT_EQ(Driver::Open(&sound, 44100, 16, 1, 0, kUnlimitedAudioBytes), 0u);
  device.SetCreateFails(false);
  EXPECT_NE(Driver::Install(nullptr), nullptr);
  EXPECT_EQ(device.Calls().loads, 2u);  // loaded once it worked
}

TEST(LoopingDriverInstall, AGivenDeviceObjectIsUsedAndNeverReleased) {
  test::FakeLoopingDevice device;
  test::FakeClock clock;
  Driver::Process() = LoopingDriverProcess{&test::FakeLoopingDevice::kOps};
  int object = 0;
  ASSERT_NE(Driver::Install(&object), nullptr);
  SoundOutput sound{};
  ASSERT_EQ(Driver::Open(&sound, 44100, 16, 1, 0, kUnlimitedAudioBytes), 1u);
  EXPECT_EQ(Driver::Process().device, reinterpret_cast<LoopingDevice*>(&object));
  sound.ops.Close(&sound);
  const test::FakeLoopingDevice::Counters calls = device.Calls();
  EXPECT_EQ(calls.loads + calls.creates + calls.releases, 0u);
}

TEST(LoopingDriverTables, VolumeAndPanInHundredthsOfADecibel) {
  const std::pair<std::uint32_t, std::int32_t> volumes[] = {
      {32767, 0}, {0, -10000}, {16383, -609}, {40000, 0}, {259, -4208}, {32766, -7}};
  for (auto [volume, value] : volumes) EXPECT_EQ(LoopingVolumeValue(volume), value) << volume;
  const std::pair<std::uint32_t, std::int32_t> pans[] = {
      {0, -10000}, {16384, -595}, {32767, 0}, {32768, 0}, {49152, 595}, {65536, 10000}, {70000, 10000}};
  for (auto [pan, value] : pans) EXPECT_EQ(LoopingPanValue(pan), value) << pan;
  // Every entry against the formula: the smallest volume that picks entry i.
  for (std::uint32_t i = 1; i < 128; ++i) {
    const std::uint32_t volume = (i * 32767 + 126) / 127;
    const auto expected = static_cast<std::int32_t>(std::lround(2000.0 * std::log10(i / 127.0)));
    EXPECT_EQ(LoopingVolumeValue(volume), expected) << i;
  }
  // Pans near the centre round to 0.
  for (std::uint32_t pan = 30000; pan <= 35000; ++pan) {
    const std::int32_t value = LoopingPanValue(pan);
    EXPECT_TRUE(value == 0 || value <= -25 || value >= 25) << pan;
  }
}

TEST_F(LoopingDriverTest, VolumePanAndRefreshReachTheBuffer) {
  ASSERT_TRUE(Open());
  S()->ops.SetVolume(S(), 16383);
  EXPECT_EQ(Buffer().volume, -609);
  S()->ops.SetPan(S(), 16384);
  EXPECT_EQ(Buffer().pan, -595);
  S()->ops.SetPan(S(), 1u << 20);  // beyond the right: the right
  EXPECT_EQ(Buffer().pan, 10000);
  const std::uint32_t applied = Buffer().settingsApplied;
  S()->ops.Refresh(S(), 12345);
  EXPECT_EQ(Buffer().settingsApplied, applied + 1);
  EXPECT_EQ(Buffer().frequency, 44100u);
}

TEST_F(LoopingDriverTest, AnEightBitOutputRefillsWithItsOwnSilence) {
  ASSERT_TRUE(Open(0, 44100, 8, 1));
  Feeder feeder(S());
  feeder.Feed(26624);
  ASSERT_TRUE(Buffer().playing);
  clock_.Advance(600);
  S()->ops.Ready(S());
  EXPECT_TRUE(TakeUnderrun(S()));
  const test::FakeLoopingDevice::Buffer b = Buffer();
  EXPECT_TRUE(std::all_of(b.memory.begin() + kLead, b.memory.end(), [](std::uint8_t v) { return v == 0x80; }));
}

TEST_F(LoopingDriverTest, CloseStopsAndReleasesTheBuffer) {
  Started();
  S()->ops.Close(S());
  const test::FakeLoopingDevice::Buffer b = Buffer();
  EXPECT_TRUE(b.released);
  EXPECT_GE(b.stops, 1u);
  EXPECT_EQ(b.lockedNow, 0u);
  S()->ops.Close(S());  // a second close finds nothing to do
  EXPECT_EQ(Driver::Process().users, 0u);
}

}  // namespace
}  // namespace zarn
