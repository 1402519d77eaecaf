// Whole movies played by the core through each driver on its fake device, the device
// playing one frame's worth of sound per frame as a real one would: every PCM byte
// arrives in order, once, with nothing but silence after the last; when the device
// starves, the sound resumes after silence with nothing dropped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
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

// How what the device played lines up with the movie's bytes: the first `kept` of
// them, then `silence` bytes of silence, then the rest of them (all of them when
// `whole`), then `trailing` bytes that are not silence.
struct Heard {
  std::size_t kept = 0, silence = 0, trailing = 0;
  bool whole = false;
};

Heard LineUp(const std::vector<std::uint8_t>& played, const std::vector<std::uint8_t>& expected, std::uint8_t silence) {
  Heard h;
  while (h.kept < played.size() && h.kept < expected.size() && played[h.kept] == expected[h.kept]) ++h.kept;
  std::size_t at = h.kept;
  h.whole = h.kept == expected.size();
  // The movie's own bytes may be silent where the inserted silence ends: the rest is
  // looked for from each place the silence could end.
  for (; !h.whole && at < played.size() && played[at] == silence; ++at) {
    const std::size_t rest = expected.size() - h.kept;
    if (at + 1 + rest <= played.size() &&
        std::equal(expected.begin() + static_cast<std::ptrdiff_t>(h.kept), expected.end(),
                   played.begin() + static_cast<std::ptrdiff_t>(at + 1))) {
      h.silence = at + 1 - h.kept;
      h.whole = true;
      at += 1 + rest;
      break;
    }
  }
  if (h.whole) {
    h.trailing = static_cast<std::size_t>(std::count_if(played.begin() + static_cast<std::ptrdiff_t>(at), played.end(),
                                                        [&](std::uint8_t v) { return v != silence; }));
  }
  return h;
}

struct Case {
  Kind kind;
  bool sixteenBit;
  bool starve;  // the device starves after frame 20
};

// The driver of one kind on its fake device, the fake clock, and a movie through them.
class DriverOnFake : public ::testing::Test {
 protected:
  void Use(Kind kind) {
    kind_ = kind;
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
  // The decode holds up for 25 frames while the device plays on, asked for more as
  // usual (by the sound service, and here): it runs dry.
  void DeviceStarves(std::uint32_t bytesPerFrame) {
    for (int frame = 0; frame < 25; ++frame) {
      DevicePlays(bytesPerFrame);
      PumpSound(movie_);
      clock_.Advance(kFrameMs);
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

class PlayThroughDriverTest : public DriverOnFake, public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override { Use(GetParam().kind); }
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
  const Heard h = LineUp(Played(), expected, c.sixteenBit ? 0x00 : 0x80);
  // Every byte once, in order, and nothing but silence after the last.
  EXPECT_TRUE(h.whole) << "the first " << h.kept << " of " << expected.size() << " bytes, then " << h.silence
                       << " of silence";
  EXPECT_EQ(h.trailing, 0u);
  if (!c.starve) {
    EXPECT_EQ(h.silence, 0u);
    EXPECT_EQ(movie_->accounts.soundSkips, 0u);
    return;
  }
  // The device played the first 20 frames and the lead the sound had, then ran dry;
  // the sound resumed after silence, with nothing dropped.
  EXPECT_EQ(movie_->accounts.soundSkips, 1u);
  EXPECT_GE(h.kept, 20 * perFrame);
  EXPECT_GT(h.silence, 0u);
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

// A device whose clock runs a hundredth fast or slow against the system's, through a
// ten-minute movie of our encoder's kind (its first packet a lead of sound ahead): the
// pictures follow the device, so that it never runs dry nor falls behind. Every sample
// is heard once, in order, with no silence inside, and the sound stays where it was
// against the pictures.
struct ClockCase {
  Kind kind;
  std::int32_t drift;  // parts in 10000 the device runs fast (< 0: slow)
};

class DeviceClockTest : public DriverOnFake, public ::testing::WithParamInterface<ClockCase> {
 protected:
  void SetUp() override { Use(GetParam().kind); }
};

constexpr std::uint32_t kLongFrames = 13782;  // ten minutes at 11025 / 480 frames per second

test::CoreMovie LongMovie() {
  test::CoreMovie movie = test::SoundMovie(kLongFrames, 11025, 1, 16, true);
  movie.params.rateNumerator = 11025;
  movie.params.rateDenominator = 480;
  movie.params.tracks[0].bufferSize = 65536;
  for (std::size_t k = 1; k < movie.pictures.size(); ++k) movie.pictures[k].changed = false;
  return movie;
}

TEST_P(DeviceClockTest, TheClockFollowsADeviceAHundredthOff) {
  const ClockCase c = GetParam();
  const test::CoreMovie movie = LongMovie();
  movie_ = test::OpenBytes(test::BuildCoreMovie(movie), 0, file_);
  ASSERT_NE(movie_, nullptr);
  constexpr std::uint32_t kBytesPerSecond = 22050;
  const auto played = [&] {
    return kind_ == Kind::Looping ? looping_.PlayedCount(looping_.BufferCount() - 1)
                                  : queue_.PlayedCount(queue_.DeviceCount() - 1);
  };
  // The player's loop on the system's clock, a millisecond at a time; the device plays
  // its own share of each millisecond, a sample frame at a time.
  std::uint64_t owedTenThousandths = 0;
  double lowest = 1e9, highest = -1e9;
  std::uint32_t decoded = 0;
  std::uint64_t ms = 0;
  while (decoded < kLongFrames) {
    if (ShouldWait(movie_) == 0) {
      ASSERT_EQ(DecodeFrame(movie_), 0u);
      ++decoded;
      // Where the sound heard is against the picture shown (after the first seconds).
      const double picture = (decoded - 1) * 480.0 / 11025.0;
      const double sound = static_cast<double>(played()) / kBytesPerSecond;
      if (picture > 5) {
        lowest = std::min(lowest, picture - sound);
        highest = std::max(highest, picture - sound);
      }
      if (decoded < kLongFrames) NextFrame(movie_);
    }
    owedTenThousandths += kBytesPerSecond / 2 * static_cast<std::uint64_t>(10000 + c.drift);
    const std::uint64_t frames = owedTenThousandths / (1000 * 10000);
    owedTenThousandths -= frames * 1000 * 10000;
    DevicePlays(static_cast<std::uint32_t>(2 * frames));
    if (ms % 10 == 0) PumpSound(movie_);  // the sound service's turn
    clock_.Advance(1);
    ++ms;
  }
  while (PlaySoundOut(movie_) != 0) {
    DevicePlays(kBytesPerSecond / 100);
    clock_.Advance(10);
  }
  EXPECT_EQ(movie_->accounts.soundSkips, 0u);
  const std::vector<std::uint8_t> expected = test::ExpectedTrackPcm(movie, 0);
  const Heard h = LineUp(Played(), expected, 0x00);
  EXPECT_TRUE(h.whole) << "the first " << h.kept << " of " << expected.size() << " bytes, then " << h.silence
                       << " of silence";
  EXPECT_EQ(h.silence, 0u);
  EXPECT_EQ(h.trailing, 0u);
  // The pictures took the device's time: ten minutes a hundredth shorter or longer.
  const double seconds = static_cast<double>(ms) / 1000;
  EXPECT_NEAR(seconds, 600.0 * 10000 / (10000 + c.drift), 1.0);
  // The sound kept its place against the pictures to within a few hundredths of a second.
  EXPECT_LT(highest - lowest, 0.06) << "from " << lowest << " to " << highest << " s";
  std::printf("[ clock    ] device %+.2f %%: the sound from %.3f to %.3f s behind the pictures\n", c.drift / 100.0,
              lowest, highest);
}

INSTANTIATE_TEST_SUITE_P(Drivers, DeviceClockTest,
                         ::testing::Values(ClockCase{Kind::Looping, 100}, ClockCase{Kind::Looping, -100},
                                           ClockCase{Kind::Queue, 100}, ClockCase{Kind::Queue, -100}),
                         [](const ::testing::TestParamInfo<ClockCase>& param) {
                           const ClockCase& c = param.param;
                           return std::string(c.kind == Kind::Looping ? "Looping" : "Queue") +
                                  (c.drift > 0 ? "Fast" : "Slow");
                         });

}  // namespace
}  // namespace zarn
