// Both drivers on the platform's real devices, for about a second each: half a second of
// numbered samples (sample i is i + 1) is fed as the core would feed it, and what the
// device played must be those samples, in order, after the device's own leading
// silence and the few it may lose at the start. On Linux the device is SDL's disk
// driver writing to a temporary file (and its dummy driver); under Windows it is what
// the ALSA file plug-in of the test's own HOME captured (ZARN_SOUND_CAPTURE names the
// file; see tests/sound_drivers/capture_test.cmake). Without a device the tests skip.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "sound_drivers/sound_drivers.h"
#include "sound/sound_output.h"

#ifndef _WIN32
#include <unistd.h>

#include "core/frame_schedule.h"
#include "tests/core/core_test_movies.h"
#include "tests/support/fake_clock.h"
#endif
#ifdef ZARN_TEST_SDL_PLAYBACK
#include "sound_drivers/sdl/sdl_audio.h"
#endif

namespace zarn {
namespace {

constexpr std::uint32_t kRate = 22050;
constexpr std::uint32_t kSignalSamples = kRate / 2;
constexpr std::uint32_t kStreamSamples = kSignalSamples + kRate * 4 / 10;  // then silence
// Samples a device may lose at its start (measured: about 880 through waveOut under Wine).
constexpr std::uint32_t kMostLost = 4096;

std::int16_t StreamSample(std::uint32_t i) { return static_cast<std::int16_t>(i < kSignalSamples ? i + 1 : 0); }

using Clock = std::chrono::steady_clock;

// Feeds the stream through an output every 5 ms, as the core's pump would, then keeps
// asking until the device has played it out (the driver reports it ran dry). False when
// no output opens.
bool PlayStream(OpenSoundOutputFn open) {
  SoundOutput sound{};
  if (!open || !open(&sound, kRate, 16, 1, 0, kUnlimitedAudioBytes)) return false;
  const std::uint32_t total = 2 * kStreamSamples;
  std::uint32_t position = 0;
  const Clock::time_point start = Clock::now();
  Clock::time_point fed{};
  while (Clock::now() - start < std::chrono::seconds(4)) {
    while (position < total && sound.ops.Ready(&sound)) {
      void* region = nullptr;
      std::uint32_t length = 0;
      if (!sound.ops.GetWriteRegion(&sound, &region, &length)) break;
      std::uint32_t n = (length < total - position ? length : total - position) & ~1u;
      auto* out = static_cast<std::uint8_t*>(region);
      for (std::uint32_t k = 0; k < n; k += 2) {
        const auto v = static_cast<std::uint16_t>(StreamSample((position + k) / 2));
        out[k] = static_cast<std::uint8_t>(v & 0xFF);
        out[k + 1] = static_cast<std::uint8_t>(v >> 8);
      }
      position += n;
      sound.ops.Commit(&sound, n);
      if (n == 0) break;
    }
    if (position >= total) {
      if (fed == Clock::time_point{}) {
        fed = Clock::now();
        TakeUnderrun(&sound);
      }
      sound.ops.Ready(&sound);
      if (TakeUnderrun(&sound) && Clock::now() - fed > std::chrono::milliseconds(200)) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(position, total) << "the device never took the whole stream";
  sound.ops.Pause(&sound, 1);
  sound.ops.Close(&sound);
  return true;
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Where the signal starts in a capture, how many of its first samples were lost, and
// how many follow in order from there.
struct Alignment {
  std::size_t leading = 0;  // silent frames of the capture before the first one heard
  std::uint32_t lost = 0;
  std::uint32_t inOrder = 0;
  bool found = false;
  const char* form = "";
};

// A capture in the format the output opened: 16-bit mono samples, byte for byte.
Alignment AlignSamples(const std::vector<std::uint8_t>& bytes) {
  Alignment a;
  a.form = "16-bit mono as opened";
  const std::size_t count = bytes.size() / 2;
  auto at = [&](std::size_t i) { return static_cast<std::int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8); };
  while (a.leading < count && at(a.leading) == 0) ++a.leading;
  if (a.leading == count) return a;
  const std::int32_t first = at(a.leading);
  if (first < 1 || first > static_cast<std::int32_t>(kSignalSamples)) return a;
  a.found = true;
  a.lost = static_cast<std::uint32_t>(first - 1);
  while (a.lost + a.inOrder < kSignalSamples && a.leading + a.inOrder < count &&
         at(a.leading + a.inOrder) == StreamSample(a.lost + a.inOrder)) {
    ++a.inOrder;
  }
  return a;
}

// A capture a mixer made of it: 32-bit float stereo at the mixer's own rate. The signal
// (a ramp) is then a straight line of the same slope on both sides, until the resampling
// filter meets the signal's end; a lost, repeated or reordered stretch would break it.
Alignment AlignMixed(const std::vector<std::uint8_t>& bytes) {
  Alignment a;
  a.form = "float stereo from the mixer, resampled";
  const std::size_t frames = bytes.size() / 8;
  auto side = [&](std::size_t i, int s) {
    float v = 0;
    std::memcpy(&v, bytes.data() + 8 * i + 4 * s, 4);
    return 32768.0 * static_cast<double>(v);
  };
  while (a.leading < frames && side(a.leading, 0) == 0.0) ++a.leading;
  constexpr std::size_t kSpan = 64;
  if (a.leading + kSpan >= frames) return a;
  const double first = side(a.leading, 0);
  const double step = (side(a.leading + kSpan, 0) - first) / kSpan;  // signal samples per frame
  if (first < 0.5 || first > kSignalSamples || step <= 0.05 || step > 20) return a;
  a.found = true;
  a.lost = static_cast<std::uint32_t>(first - 0.5);
  std::size_t j = 0;
  while (a.leading + j < frames) {
    const double expected = first + step * static_cast<double>(j);
    const double left = side(a.leading + j, 0);
    if (std::fabs(left - expected) > 1.5 || std::fabs(side(a.leading + j, 1) - left) > 0.5) break;
    ++j;
  }
  a.inOrder = static_cast<std::uint32_t>(step * static_cast<double>(j));
  return a;
}

// The capture must hold the signal from its first heard sample to its end (a resampled
// one to within the reach of the resampling filter there).
void ExpectSignal(const std::string& path, const char* device) {
  constexpr std::uint32_t kFilterReach = 64;
  Alignment a;
  auto complete = [&] { return a.found && a.lost + a.inOrder + (a.form[0] == 'f' ? kFilterReach : 0) >= kSignalSamples; };
  // A device may go on writing the file a little after it closed.
  for (int tries = 0; tries < 40 && !complete(); ++tries) {
    const std::vector<std::uint8_t> bytes = ReadBytes(path);
    a = AlignSamples(bytes);
    if (!complete()) a = AlignMixed(bytes);
    if (!complete()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(a.found) << "no signal in the capture " << path;
  std::printf("%s (%s): %zu frames of leading silence, %u samples (%.1f ms) lost at the start\n", device, a.form,
              a.leading, a.lost, 1000.0 * a.lost / kRate);
  ::testing::Test::RecordProperty("leading_frames", static_cast<int>(a.leading));
  ::testing::Test::RecordProperty("lost_samples", static_cast<int>(a.lost));
  EXPECT_LE(a.lost, kMostLost);
  EXPECT_TRUE(complete()) << "the signal breaks off after " << a.inOrder << " samples";
}

#ifdef _WIN32

// The capture file, as Windows sees the file the test's ALSA configuration names.
std::string CapturePath() {
  const char* unixPath = std::getenv("ZARN_SOUND_CAPTURE");
  return unixPath && *unixPath ? std::string("Z:") + unixPath : std::string();
}

void PlayOnDevice(SoundDriverInstaller installer, const char* device) {
  const std::string capture = CapturePath();
  OpenSoundOutputFn open = installer(nullptr);
  if (!open || !PlayStream(open)) GTEST_SKIP() << "no " << device << " device opens here";
  if (capture.empty()) GTEST_SKIP() << "played through " << device << "; no capture to compare (ZARN_SOUND_CAPTURE)";
  ExpectSignal(capture, device);
}

TEST(SoundDevice, DirectSoundPlaysWhatWasCommitted) { PlayOnDevice(&DefaultSoundDriver, "DirectSound"); }
TEST(SoundDevice, WaveOutPlaysWhatWasCommitted) { PlayOnDevice(&QueuedSoundDriver, "waveOut"); }

#else

// SDL's audio driver for this process, and the file its disk driver writes.
class SdlDevice {
 public:
  explicit SdlDevice(const char* driver) {
    static int count = 0;
    path_ = testing::TempDir() + "zarn_sdl_" + std::to_string(::getpid()) + "_" + std::to_string(count++) + ".raw";
    setenv("SDL_AUDIODRIVER", driver, 1);
    setenv("SDL_DISKAUDIOFILE", path_.c_str(), 1);
  }
  ~SdlDevice() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(SoundDevice, SdlLoopingBufferPlaysWhatWasCommitted) {
  SdlDevice disk("disk");
  ASSERT_TRUE(PlayStream(DefaultSoundDriver(nullptr))) << "SDL's disk driver did not open";
  ExpectSignal(disk.path(), "SDL disk, looping buffer");
}

TEST(SoundDevice, SdlBufferQueuePlaysWhatWasCommitted) {
  SdlDevice disk("disk");
  ASSERT_TRUE(PlayStream(QueuedSoundDriver(nullptr))) << "SDL's disk driver did not open";
  ExpectSignal(disk.path(), "SDL disk, buffer queue");
}

#ifdef ZARN_TEST_SDL_PLAYBACK
// An output at a few hertz (a damaged track, a frame rate changed far down) runs its
// device at a whole multiple of its rate, each sample played that many times: the
// device's periods, and its close, which waits for the period under way, stay short.
TEST(SoundDevice, SdlOutputsAtLowRatesRepeatEachSampleAndCloseAtOnce) {
  for (const std::uint32_t rate : {1u, 100u, 7999u}) {
    SCOPED_TRACE(rate);
    SdlDevice disk("disk");
    ASSERT_TRUE(sdl::AcquireAudio());
    std::uint16_t next = 1;
    auto numbered = [](void* user, Uint8* stream, int length) {
      auto& n = *static_cast<std::uint16_t*>(user);
      for (int k = 0; k + 1 < length; k += 2, ++n) std::memcpy(stream + k, &n, 2);
    };
    sdl::Playback playback;
    std::uint32_t period = 0;
    ASSERT_TRUE(sdl::OpenPlayback(PcmFormat{rate, 16, 1}, numbered, &next, &period, &playback));
    const std::uint32_t repeat = (sdl::kLowestDeviceRate + rate - 1) / rate;
    EXPECT_EQ(playback.repeat, repeat);
    EXPECT_GE(period, 2u);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const Clock::time_point closing = Clock::now();
    sdl::ClosePlayback(&playback);
    EXPECT_LT(Clock::now() - closing, std::chrono::milliseconds(500)) << "the close waited for a long period";
    sdl::ReleaseAudio();
    // What the device played after its own silence: 1, 1, ..., 2, 2, ... each value
    // `repeat` times (the last one cut where the device stopped).
    std::ifstream in(disk.path(), std::ios::binary);
    const std::vector<char> played{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::size_t first = 0;
    while (first + 1 < played.size() && played[first] == 0 && played[first + 1] == 0) first += 2;
    ASSERT_GE(played.size() - first, 1000u) << "the device played nothing";
    for (std::size_t i = first; i + 1 < played.size(); i += 2) {
      std::uint16_t v = 0;
      std::memcpy(&v, played.data() + i, 2);
      ASSERT_EQ(v, (i - first) / 2 / repeat + 1) << "at device sample " << i / 2;
    }
  }
}
#endif

TEST(SoundDevice, SdlDummyDeviceTakesTheWholeStream) {
  SdlDevice dummy("dummy");
  EXPECT_TRUE(PlayStream(DefaultSoundDriver(nullptr)));
  EXPECT_TRUE(PlayStream(QueuedSoundDriver(nullptr)));
}

TEST(SoundDevice, WithoutADeviceTheMoviePlaysSilentlyAtItsRate) {
  SdlDevice none("no-such-driver");
  EXPECT_EQ(DefaultSoundDriver(nullptr), nullptr);
  SoundOutput sound{};
  OpenSoundOutputFn open = QueuedSoundDriver(nullptr);  // cannot fail
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open(&sound, kRate, 16, 1, 0, kUnlimitedAudioBytes), 0u);
  EXPECT_EQ(sound.ops.Ready, nullptr);

  ASSERT_NE(InstallSoundDriver(&QueuedSoundDriver, nullptr), 0u);
  test::FakeClock clock;
  clock.Set(1000);  // a clock at 0 reads as "not anchored yet"
  test::TempFile file("silent");
  Movie* m = test::OpenBytes(test::BuildCoreMovie(test::SoundMovie(10, 11025, 1, 1)), 0, file);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->audio.soundTrack, -1);
  for (std::uint32_t f = 1; f <= 10; ++f) {
    ASSERT_EQ(DecodeFrame(m), 0u);
    NextFrame(m);
    EXPECT_EQ(ShouldWait(m), 1u) << f;  // 15 frames per second by the clock
    clock.Advance(67);
    EXPECT_EQ(ShouldWait(m), 0u) << f;
  }
  CloseMovie(m);
}

#endif

}  // namespace
}  // namespace zarn
