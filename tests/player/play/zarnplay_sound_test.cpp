// ZarnPlay end to end with sound: what the device played is the track's decoded PCM,
// apart from the silence before it and any the player inserted.
#include <cmath>
#include <cstring>

#include "tests/player/play/play_fixture.h"

namespace zarn::test {
namespace {

struct SoundCase {
  std::uint32_t rate, channels;
  bool sixteenBit;
};

class ZarnPlaySound : public ZarnPlay, public ::testing::WithParamInterface<SoundCase> {};

// On Windows the first samples can be lost before the device starts; at the end the last
// tenth of a second may not be heard.
constexpr std::uint32_t kMaxLostStart = 2048;
constexpr double kMaxLostEndSeconds = 0.1;

// The driver whose device plays the samples as they were given. Under Wine DirectSound
// mixes them into its own format (float stereo at its own rate): there /Z plays them
// through waveOut, whose device gets them as they are.
#ifdef _WIN32
const std::string kExactDriver = "/Z";
#else
const std::string kExactDriver = "";
#endif

void ExpectPlayed(const ZarnPlayRun& r, const CoreMovie& movie, std::uint32_t track) {
  const std::uint32_t format = movie.params.tracks[track].format;
  const bool sixteen = (format & (1u << 30)) != 0;
  const std::uint32_t channels = (format & (1u << 29)) != 0 ? 2 : 1;
  std::vector<std::uint8_t> pcm = ExpectedTrackPcm(movie, track);
  if (!sixteen) pcm = EightBitPcm(pcm);
  const double rate = format & 0xFFFF;
  const PcmMatch m = MatchCapturedPcm(r.sound, pcm, channels * (sixteen ? 2 : 1), sixteen ? 0 : 0x80, kMaxLostStart,
                                      static_cast<std::uint32_t>(rate * kMaxLostEndSeconds));
  EXPECT_TRUE(m.matched) << m.failure << " (" << r.sound.size() << " bytes captured)\n" << r.output;
  std::printf("[ sound    ] %u Hz, %u channel(s), %u bits: offset %.1f ms (silence first), %u sample frames lost "
              "at the start, %u inserted as silence, %.1f ms not heard at the end\n",
              format & 0xFFFF, channels, sixteen ? 16 : 8, m.leadingSilence * 1000.0 / rate, m.lostStart,
              m.insertedSilence, m.lostEnd * 1000.0 / rate);
}

TEST_P(ZarnPlaySound, TheDevicePlaysTheTrack) {
  if (!CanCaptureSound()) GTEST_SKIP() << "this build's sound cannot be captured here";
  const SoundCase c = GetParam();
  const CoreMovie movie = TimedSoundMovie(1, c.rate, c.channels, c.sixteenBit);
  const std::string path = Write(movie, "sound.zrn");
  ZarnPlayOptions options;
  options.captureSound = true;
  const ZarnPlayRun r = Run({kExactDriver, path}, options);
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(FrameLines(r.trace), DecodedTrace(path));
  ExpectPlayed(r, movie, 0);
}

INSTANTIATE_TEST_SUITE_P(Formats, ZarnPlaySound,
                         ::testing::Values(SoundCase{8000, 1, true}, SoundCase{11025, 2, true},
                                           SoundCase{22050, 1, false}, SoundCase{32000, 2, false},
                                           SoundCase{44100, 2, true}, SoundCase{48000, 1, true}),
                         [](const ::testing::TestParamInfo<SoundCase>& param) {
                           const SoundCase& c = param.param;
                           return std::to_string(c.rate) + (c.channels == 2 ? "Stereo" : "Mono") +
                                  (c.sixteenBit ? "16" : "8");
                         });

TEST_F(ZarnPlay, TheTrackChosenByTPlays) {
  if (!CanCaptureSound()) GTEST_SKIP() << "this build's sound cannot be captured here";
  CoreMovie movie = TimedSoundMovie(1, 22050, 2, true);
  AddTrack(movie, 9, 3000);
  const std::string path = Write(movie, "tracks.zrn");
  ZarnPlayOptions options;
  options.captureSound = true;
  const ZarnPlayRun r = Run({kExactDriver, "/T9", path}, options);
  EXPECT_EQ(r.code, 0) << r.output;
  ExpectPlayed(r, movie, 1);
  EXPECT_NE(ExpectedTrackPcm(movie, 0), ExpectedTrackPcm(movie, 1));
}

// The sample through the default driver. Its sound, decoded by zrn, is what SDL's device
// played. Under Wine DirectSound's mixer takes it in its own format (float stereo at its
// own rate) from a device without pacing: there the capture must hold the sound, heard
// for at least half the sample's three seconds.
TEST_F(ZarnPlay, TheSampleWithItsSound) {
  if (!CanCaptureSound()) GTEST_SKIP() << "this build's sound cannot be captured here";
  const std::string sample = WriteSample();
  ZarnPlayOptions options;
  options.captureSound = true;
  const ZarnPlayRun r = Run({"/S", sample}, options);  // /S: the summary tells the sound skips
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(FrameLines(r.trace), DecodedTrace(sample));
  EXPECT_GE(r.seconds, 2.8);  // three seconds at its own rate
#ifdef _WIN32
  std::size_t heard = 0;
  for (std::size_t i = 0; i + 8 <= r.sound.size(); i += 8) {
    float left = 0, right = 0;
    std::memcpy(&left, r.sound.data() + i, 4);
    std::memcpy(&right, r.sound.data() + i + 4, 4);
    if (std::fabs(left) > 1e-4f || std::fabs(right) > 1e-4f) ++heard;
  }
  std::printf("[ sound    ] the sample through DirectSound: %.2f s heard at 44100 Hz\n", heard / 44100.0);
  EXPECT_GE(heard, 3 * 44100 / 2);
#else
  const std::string wav = Path("sample.wav");
  const CommandRun decoded = RunCommand(HostProgramPath(ZRN_EXECUTABLE), {"decode", sample, "--audio", wav});
  ASSERT_EQ(decoded.status, 0) << decoded.output;
  std::vector<std::uint8_t> pcm = ReadBytes(wav);
  ASSERT_GT(pcm.size(), 44u);
  pcm.erase(pcm.begin(), pcm.begin() + 44);  // the WAV header
  const PcmMatch m = MatchCapturedPcm(r.sound, pcm, 2, 0, kMaxLostStart, static_cast<std::uint32_t>(22050 * kMaxLostEndSeconds));
  EXPECT_TRUE(m.matched) << m.failure;
  std::printf("[ sound    ] the sample: offset %.1f ms, %u inserted as silence, %.1f ms not heard at the end\n",
              m.leadingSilence / 22.05, m.insertedSilence, m.lostEnd / 22.05);
#endif
}

}  // namespace
}  // namespace zarn::test
