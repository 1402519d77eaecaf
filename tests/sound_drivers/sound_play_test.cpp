// Whole movies played by the core through each driver on its fake device, the device
// playing one frame's worth of sound per frame as a real one would: every PCM byte
// arrives in order; when the device starves, the re-prime drops what was queued,
// inserts silence and goes on in order to the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/frame_schedule.h"
#include "core/movie.h"
#include "sound_drivers/buffer_queue_driver.h"
#include "sound_drivers/looping_buffer_driver.h"
#include "tests/core/core_test_movies.h"
#include "tests/sound_drivers/fake_looping_device.h"
#include "tests/sound_drivers/fake_queue_device.h"
#include "tests/support/fake_clock.h"

namespace zarn {
namespace {

using LoopingOnFake = LoopingBufferDriverOn<test::FakeLoopingDevice::kOps>;
using QueueOnFake = BufferQueueDriverOn<test::FakeQueueDevice::kOps>;

enum class Kind { Looping, Queue };

// One installer for both drivers, so that it may be installed again after movies opened.
OpenSoundOutputFn FakeDrivers(void* argument) {
  return *static_cast<const Kind*>(argument) == Kind::Queue ? QueueOnFake::Install(nullptr)
                                                             : LoopingOnFake::Install(nullptr);
}

// 11025 Hz mono at 11025/480 frames per second: one 960-byte block per frame, so the
// movie's sound lasts exactly as long as its pictures. The first frame carries 16
// blocks, enough to start either driver.
constexpr std::uint32_t kFrames = 60;
constexpr std::uint32_t kFrameBytes = 960;
constexpr std::uint32_t kFrameMs = 44;  // 43.5 ms, rounded

test::CoreMovie PlayedMovie(bool sixteenBit) {
  test::CoreMovie movie = test::SoundMovie(kFrames, 11025, 1, 16, sixteenBit);
  movie.params.rateNumerator = 11025;
  movie.params.rateDenominator = 480;
  movie.params.tracks[0].bufferSize = 65536;
  return movie;
}

// The movie's PCM as the device takes it: 16-bit, or each sample's high byte plus 128.
std::vector<std::uint8_t> DeviceBytes(const std::vector<std::uint8_t>& pcm, bool sixteenBit) {
  if (sixteenBit) return pcm;
  std::vector<std::uint8_t> out;
  for (std::size_t i = 1; i < pcm.size(); i += 2) out.push_back(static_cast<std::uint8_t>(pcm[i] + 128));
  return out;
}

// How a starved playback lines up with the movie's bytes: the played bytes are the
// movie's first `kept` bytes, then silence up to `resumedAt`, then the movie's bytes from
// `resumedFrom` to its end.
struct Resumed {
  std::size_t kept = 0, resumedAt = 0, resumedFrom = 0;
  bool silentBetween = false;
};

Resumed LineUp(const std::vector<std::uint8_t>& played, const std::vector<std::uint8_t>& expected, std::uint8_t silence) {
  Resumed r;
  while (r.kept < played.size() && r.kept < expected.size() && played[r.kept] == expected[r.kept]) ++r.kept;
  // The movie's last kilobyte where it first plays after that (a looping device may play
  // old bytes again once the movie has ended), and back from there.
  constexpr std::size_t kTail = 1024;
  const auto tail = std::search(played.begin() + static_cast<std::ptrdiff_t>(r.kept), played.end(),
                                expected.end() - kTail, expected.end());
  if (tail == played.end()) return r;
  std::size_t at = static_cast<std::size_t>(tail - played.begin()) + kTail;
  std::size_t from = expected.size();
  while (at > r.kept && from > r.kept && played[at - 1] == expected[from - 1]) --at, --from;
  r.resumedAt = at;
  r.resumedFrom = from;
  r.silentBetween = std::all_of(played.begin() + static_cast<std::ptrdiff_t>(r.kept),
                                played.begin() + static_cast<std::ptrdiff_t>(at),
                                [&](std::uint8_t v) { return v == silence; });
  return r;
}

struct Case {
  Kind kind;
  bool sixteenBit;
  bool starve;  // the device starves in frame 20
};

class PlayThroughDriverTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    kind_ = GetParam().kind;
    ASSERT_NE(InstallSoundDriver(&FakeDrivers, &kind_), 0u);
  }
  void TearDown() override { CloseMovie(movie_); }

  // The device plays `bytes` bytes (of its own format).
  void DevicePlays(std::uint32_t bytes) {
    if (kind_ == Kind::Looping) {
      looping_.Advance(looping_.BufferCount() - 1, bytes);
    } else {
      queue_.Play(queue_.DeviceCount() - 1, bytes);
    }
  }
  void DeviceStarves(std::uint32_t bytesPerFrame) {
    if (kind_ == Kind::Looping) {
      // Held up for 600 ms, while the device played a third of its buffer.
      DevicePlays(4 * bytesPerFrame);
      clock_.Advance(600);
    } else {
      queue_.PlayAll(queue_.DeviceCount() - 1);
    }
  }
  std::vector<std::uint8_t> Played() const {
    std::vector<std::uint8_t> all;
    if (kind_ == Kind::Looping) return looping_.Snapshot(looping_.BufferCount() - 1).played;
    for (std::size_t d = 0; d < queue_.DeviceCount(); ++d) {
      const std::vector<std::uint8_t> played = queue_.Snapshot(d).played;
      all.insert(all.end(), played.begin(), played.end());
    }
    return all;
  }

  Kind kind_ = Kind::Looping;
  test::FakeClock clock_;
  test::FakeLoopingDevice looping_;
  test::FakeQueueDevice queue_;
  test::TempFile file_{"sound_play"};
  Movie* movie_ = nullptr;
};

TEST_P(PlayThroughDriverTest, EveryByteArrivesInOrder) {
  const Case c = GetParam();
  const test::CoreMovie movie = PlayedMovie(c.sixteenBit);
  movie_ = test::OpenBytes(test::BuildCoreMovie(movie), 0, file_);
  ASSERT_NE(movie_, nullptr);
  ASSERT_EQ(movie_->audio.soundTrack, 0);
  const std::uint32_t perFrame = c.sixteenBit ? kFrameBytes : kFrameBytes / 2;
  for (std::uint32_t f = 1; f <= kFrames; ++f) {
    ASSERT_EQ(DecodeFrame(movie_), 0u);
    if (c.starve && f == 20) {
      DeviceStarves(perFrame);
    } else {
      DevicePlays(perFrame);
      clock_.Advance(kFrameMs);
    }
    if (f < kFrames) NextFrame(movie_);
  }
  // The last frame's sound plays out.
  for (int turn = 0; turn < 40; ++turn) {
    PumpSound(movie_);
    DevicePlays(perFrame);
    clock_.Advance(kFrameMs);
  }
  const std::vector<std::uint8_t> expected = DeviceBytes(test::ExpectedTrackPcm(movie, 0), c.sixteenBit);
  const std::vector<std::uint8_t> played = Played();
  ASSERT_GE(played.size(), expected.size());
  if (!c.starve) {
    EXPECT_EQ(std::vector<std::uint8_t>(played.begin(), played.begin() + static_cast<std::ptrdiff_t>(expected.size())),
              expected);
    EXPECT_EQ(movie_->accounts.soundSkips, 0u);
    return;
  }
  EXPECT_EQ(movie_->accounts.soundSkips, 1u);
  const Resumed r = LineUp(played, expected, c.sixteenBit ? 0x00 : 0x80);
  // The first 19 frames were played before the device starved.
  EXPECT_GE(r.kept, 19 * perFrame);
  EXPECT_TRUE(r.silentBetween) << r.kept << " to " << r.resumedAt;
  // The re-prime's silence (the edges may look like the movie's own quiet bytes).
  const std::uint32_t silence = movie_->audio.prebufferBytes / (c.sixteenBit ? 1 : 2);
  EXPECT_GE(r.resumedAt - r.kept, silence * 9 / 10);
  EXPECT_LE(r.resumedAt - r.kept, silence + 2 * perFrame);
  // What the re-prime drops (the device's queue and the ring at the time) is below a
  // second; everything after it arrives, in order, to the end.
  EXPECT_GE(r.resumedFrom, r.kept);
  EXPECT_LT(r.resumedFrom - r.kept, 11025u * 2 / (c.sixteenBit ? 1 : 2));
}

const Case kCases[] = {
    {Kind::Looping, true, false}, {Kind::Looping, true, true}, {Kind::Looping, false, false},
    {Kind::Looping, false, true}, {Kind::Queue, true, false},  {Kind::Queue, true, true},
    {Kind::Queue, false, false},  {Kind::Queue, false, true},
};

INSTANTIATE_TEST_SUITE_P(Drivers, PlayThroughDriverTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param) {
                           const Case& c = param.param;
                           return std::string(c.kind == Kind::Looping ? "Looping" : "Queue") +
                                  (c.sixteenBit ? "16" : "8") + (c.starve ? "Starving" : "");
                         });

}  // namespace
}  // namespace zarn
