// The buffer-queue driver on the fake device: its sizes and memory, the start threshold
// and the held-back buffers, the choice of the next buffer, the device running dry,
// pause, enable, close, and the volume and pan levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "sound_drivers/buffer_queue_driver.h"
#include "tests/sound_drivers/fake_queue_device.h"
#include "tests/sound_drivers/sound_test_movies.h"

namespace zarn {
namespace {

using Driver = BufferQueueDriverOn<test::FakeQueueDevice::kOps>;
using test::Feeder;

// 44100 Hz, 16 bits, mono.
constexpr std::uint32_t kBuffer = 5536;

class QueueDriverTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (sound_.ops.Close) sound_.ops.Close(&sound_);
  }
  bool Open(std::uint32_t total = 0, std::uint32_t rate = 44100, std::uint32_t bits = 16, std::uint32_t channels = 1) {
    open_ = Driver::Install(nullptr);
    return open_(&sound_, rate, bits, channels, 0, total ? total : kUnlimitedAudioBytes) != 0;
  }
  SoundOutput* S() { return &sound_; }
  test::FakeQueueDevice::Device Device(std::size_t i = 0) const { return device_.Snapshot(i); }
  // Commits `count` full buffers.
  void CommitBuffers(std::uint32_t count, std::uint32_t bytes = kBuffer) {
    for (std::uint32_t i = 0; i < count; ++i) ASSERT_EQ(feeder_.Feed(bytes), bytes) << i;
  }

  test::FakeQueueDevice device_;
  SoundOutput sound_{};
  Feeder feeder_{&sound_};
  OpenSoundOutputFn open_ = nullptr;
};

TEST(BufferQueueFigures, SizesThresholdsAndChunksFollowTheBytesPerSecond) {
  struct Case {
    std::uint32_t rate, bits, channels, buffer, threshold, chunk;
  };
  const Case cases[] = {
      {44100, 16, 1, 5536, 44128, 5536},
      {44100, 8, 1, 2784, 22080, 5568},
      {44100, 16, 2, 11040, 88224, 11040},
      {11025, 16, 1, 1408, 11040, 1408},
      {8000, 8, 1, 512, 4000, 1024},
  };
  for (const Case& c : cases) {
    BufferQueueFigures f{};
    ASSERT_TRUE(BufferQueueFiguresFor(PcmFormat{c.rate, c.bits, c.channels}, 32, &f));
    EXPECT_EQ(f.bufferSize, c.buffer) << c.rate << " " << c.bits << " " << c.channels;
    EXPECT_EQ(f.threshold, c.threshold) << c.rate;
    EXPECT_EQ(f.coreChunkBytes, c.chunk) << c.rate;
    // Buffers, a table of pointers to the headers, headers of 32 bytes.
    EXPECT_EQ(f.memoryBytes, (c.buffer + sizeof(void*) + 32) * 16);
  }
  BufferQueueFigures f{};
  ASSERT_TRUE(BufferQueueFiguresFor(PcmFormat{44100, 16, 1}, 32, &f));
  if (sizeof(void*) == 4) {
    EXPECT_EQ(f.memoryBytes, 89152u);
  }
  EXPECT_FALSE(BufferQueueFiguresFor(PcmFormat{0, 16, 1}, 32, &f));
  EXPECT_FALSE(BufferQueueFiguresFor(PcmFormat{0xFFFFFFFFu, 16, 2}, 32, &f));
}

TEST_F(QueueDriverTest, OpenPreparesSixteenFreeSilentBuffers) {
  ASSERT_TRUE(Open(0, 44100, 8, 1));
  EXPECT_EQ(S()->coreChunkBytes, 5568u);
  EXPECT_EQ(S()->ops.Refresh, nullptr);
  EXPECT_EQ(S()->enabled, 1u);
  const test::FakeQueueDevice::Device d = Device();
  EXPECT_EQ(d.format.rate, 44100u);
  EXPECT_EQ(d.format.bits, 8u);
  EXPECT_EQ(d.prepares, 16u);
  EXPECT_TRUE(d.volumes.empty());  // the open leaves the device volume alone
  ASSERT_EQ(S()->ops.Ready(S()), 1u);
  void* region = nullptr;
  std::uint32_t length = 0;
  ASSERT_EQ(S()->ops.GetWriteRegion(S(), &region, &length), 1u);
  EXPECT_EQ(length, 2784u);
  const auto* bytes = static_cast<const std::uint8_t*>(region);
  EXPECT_TRUE(std::all_of(bytes, bytes + length, [](std::uint8_t v) { return v == 0x80; }));
}

TEST_F(QueueDriverTest, AMissingDeviceOpensNothing) {
  device_.SetOpenFails(true);
  std::memset(S(), 0xA5, sizeof *S());
  EXPECT_FALSE(Open());
  EXPECT_EQ(S()->ops.Ready, nullptr);
}

TEST_F(QueueDriverTest, BuffersAreHeldBackUntilHalfASecondIsQueued) {
  ASSERT_TRUE(Open());
  CommitBuffers(7);
  EXPECT_TRUE(Device().writes.empty());
  CommitBuffers(1);  // the eighth: 44288 bytes reach the threshold of 44128
  EXPECT_EQ(Device().writes, std::vector<std::uint32_t>(8, kBuffer));
  CommitBuffers(1, 1000);  // from now on each buffer goes out as it is committed
  EXPECT_EQ(Device().writes.size(), 9u);
  EXPECT_EQ(Device().writes.back(), 1000u);
}

TEST_F(QueueDriverTest, AShortMovieStartsWithItsWholeAudio) {
  // 20000 bytes: the fourth buffer starts playback, each held buffer written with what
  // was committed into it.
  ASSERT_TRUE(Open(20000));
  CommitBuffers(3);
  EXPECT_TRUE(Device().writes.empty());
  CommitBuffers(1, 20000 - 3 * kBuffer);
  EXPECT_EQ(Device().writes, (std::vector<std::uint32_t>{kBuffer, kBuffer, kBuffer, 20000 - 3 * kBuffer}));
  device_.PlayAll(0);
  EXPECT_EQ(Device().played, test::StreamBytes(0, 20000));
}

TEST_F(QueueDriverTest, PlayOutWritesWhatIsHeldAndRunningDryIsThenNoUnderrun) {
  ASSERT_TRUE(Open());
  CommitBuffers(2);
  CommitBuffers(1, 1000);
  EXPECT_TRUE(Device().writes.empty());
  EXPECT_EQ(S()->playOut.Unplayed(S()), 2 * kBuffer + 1000);
  S()->playOut.PlayOut(S());
  EXPECT_EQ(Device().writes, (std::vector<std::uint32_t>{kBuffer, kBuffer, 1000}));
  // A buffer counts until the device is done with it.
  device_.Play(0, kBuffer + 10);
  EXPECT_EQ(S()->playOut.Unplayed(S()), kBuffer + 1000);
  CommitBuffers(1, 500);  // written at once, behind the others
  EXPECT_EQ(Device().writes.back(), 500u);
  EXPECT_EQ(S()->playOut.Unplayed(S()), kBuffer + 1500);
  device_.PlayAll(0);
  EXPECT_EQ(S()->playOut.Unplayed(S()), 0u);
  EXPECT_EQ(S()->ops.Ready(S()), 1u);
  EXPECT_FALSE(TakeUnderrun(S()));
  EXPECT_EQ(Device().played, test::StreamBytes(0, 2 * kBuffer + 1500));
  // Still playing out: the next commit is written at once.
  CommitBuffers(1, 700);
  EXPECT_EQ(Device().writes.back(), 700u);
  // Switched off and on, the output holds buffers back again.
  S()->ops.Enable(S(), 0);
  S()->ops.Enable(S(), 1);
  CommitBuffers(1);
  EXPECT_TRUE(Device(1).writes.empty());
}

TEST_F(QueueDriverTest, PlayOutWithNothingCommittedWritesNothing) {
  ASSERT_TRUE(Open());
  S()->playOut.PlayOut(S());
  EXPECT_TRUE(Device().writes.empty());
  EXPECT_EQ(S()->playOut.Unplayed(S()), 0u);
  CommitBuffers(1, 300);
  EXPECT_EQ(Device().writes, (std::vector<std::uint32_t>{300}));
}

TEST_F(QueueDriverTest, SixteenHeldBuffersStartPlaybackBelowTheThreshold) {
  ASSERT_TRUE(Open());
  CommitBuffers(15, 1000);
  EXPECT_TRUE(Device().writes.empty());
  CommitBuffers(1, 1000);  // no free buffer is left to hold back
  EXPECT_EQ(Device().writes, std::vector<std::uint32_t>(16, 1000));
}

TEST_F(QueueDriverTest, ReadyHandsOutTheNextFreeBufferOrTheLowestFreeOne) {
  ASSERT_TRUE(Open());
  CommitBuffers(16);
  EXPECT_EQ(S()->ops.Ready(S()), 0u);  // all sixteen on the device
  void* region = nullptr;
  std::uint32_t length = 0;
  EXPECT_EQ(S()->ops.GetWriteRegion(S(), &region, &length), 0u);
  EXPECT_EQ(S()->ops.Commit(S(), 100), 0u);
  // The device finishes buffer 5 (its sixth) before the others: the next one after the
  // last committed (0) is not free, so the lowest free one is handed out.
  device_.FinishOutOfTurn(0, 5);
  ASSERT_EQ(S()->ops.Ready(S()), 1u);
  ASSERT_EQ(S()->ops.GetWriteRegion(S(), &region, &length), 1u);
  std::memset(region, 0x33, length);
  S()->ops.Commit(S(), length);
  device_.Play(0, 5 * kBuffer);  // buffers 0 to 4
  device_.PlayAll(0);
  const std::vector<std::uint8_t> played = Device().played;
  ASSERT_EQ(played.size(), 16u * kBuffer);
  EXPECT_EQ(played.back(), 0x33);  // buffer 5 was written again, last
}

TEST_F(QueueDriverTest, ADeviceRunDryRaisesTheFlagAndHoldsBackAThresholdAgain) {
  ASSERT_TRUE(Open());
  CommitBuffers(10);
  ASSERT_EQ(Device().writes.size(), 10u);
  device_.PlayAll(0);
  EXPECT_FALSE(TakeUnderrun(S()));
  ASSERT_EQ(S()->ops.Ready(S()), 1u);
  EXPECT_TRUE(TakeUnderrun(S()));
  // The region is buffer 0 again, and nothing is written until the threshold.
  CommitBuffers(7);
  EXPECT_EQ(Device().writes.size(), 10u);
  EXPECT_FALSE(TakeUnderrun(S()));  // reported once
  CommitBuffers(1);
  EXPECT_EQ(Device().writes.size(), 18u);
  device_.PlayAll(0);
  const std::vector<std::uint8_t> played = Device().played;
  EXPECT_EQ(played, test::StreamBytes(0, played.size()));  // every byte once, in order
}

TEST_F(QueueDriverTest, PauseGoesThroughTheDevice) {
  ASSERT_TRUE(Open());
  EXPECT_EQ(S()->ops.Pause(S(), 1), 1u);
  EXPECT_EQ(S()->ops.Ready(S()), 0u);
  EXPECT_TRUE(Device().paused);
  EXPECT_EQ(S()->ops.Pause(S(), 0), 0u);
  EXPECT_FALSE(Device().paused);
  EXPECT_EQ(Device().pauses + Device().restarts, 2u);
  EXPECT_EQ(S()->ops.Ready(S()), 1u);
}

TEST_F(QueueDriverTest, DisablingClosesTheDeviceAndEnablingOpensItAfresh) {
  ASSERT_TRUE(Open());
  CommitBuffers(9);
  EXPECT_EQ(S()->ops.Enable(S(), 2), 1u);  // only 0 and 1 mean anything
  EXPECT_EQ(S()->ops.Enable(S(), 0), 0u);
  test::FakeQueueDevice::Device d = Device();
  EXPECT_EQ(d.resets, 1u);
  EXPECT_EQ(d.unprepares, 16u);
  EXPECT_TRUE(d.closed);
  EXPECT_EQ(S()->ops.Ready(S()), 0u);
  EXPECT_EQ(S()->ops.Enable(S(), 0), 0u);
  device_.SetOpenFails(true);
  EXPECT_EQ(S()->ops.Enable(S(), 1), 0u);  // no device: the output stays off
  device_.SetOpenFails(false);
  EXPECT_EQ(S()->ops.Enable(S(), 1), 1u);
  ASSERT_EQ(device_.DeviceCount(), 2u);
  CommitBuffers(7);
  EXPECT_TRUE(Device(1).writes.empty());  // filling again from buffer 0
  CommitBuffers(1);
  EXPECT_EQ(Device(1).writes.size(), 8u);
}

TEST(BufferQueueLevels, VolumeAndPanSetTheTwoSides) {
  const std::pair<std::uint32_t, std::uint32_t> levels[] = {
      {65535, 32767}, {32767, 16383}, {0, 0}, {70000, 32767}, {1, 0}};
  for (auto [volume, level] : levels) EXPECT_EQ(BufferQueueVolumeLevel(volume), level) << volume;
  struct Case {
    std::uint32_t pan, left, right;
  };
  const Case cases[] = {
      {0, 32767, 0}, {16384, 32767, 16384}, {32767, 32767, 32767}, {32768, 32766, 32767}, {65536, 0, 32767}};
  for (const Case& c : cases) {
    EXPECT_EQ(BufferQueueLevels(32767, c.pan), c.left | c.right << 16) << c.pan;
  }
}

TEST_F(QueueDriverTest, VolumeAndPanReachTheDevice) {
  ASSERT_TRUE(Open());
  S()->ops.SetVolume(S(), 65535);
  S()->ops.SetPan(S(), 0);
  S()->ops.SetPan(S(), 100000);  // beyond the right: the right
  EXPECT_EQ(Device().volumes, (std::vector<std::uint32_t>{32767u | 32767u << 16, 32767u, 32767u << 16}));
}

}  // namespace
}  // namespace zarn
