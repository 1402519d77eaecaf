// ZarnPlay end to end: every sample of a movie's sound is heard, in order, once, and
// nothing after the last one. The sound the device played is compared with what
// `zrn decode --audio` makes of the same track, after the device's leading silence:
// short movies whose sound comes with their frames (below any driver's start), several
// tracks with /T, 8 and 16 bits, mono and stereo, 8000 to 48000 Hz, loops (joined with
// no gap), playlists, a changed frame rate, and a device starved by slow reading.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "tests/player/play/play_fixture.h"
#include "tests/support/audio_block_writer.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zarn::test {
namespace {

// A movie whose sound comes with its frames, as other writers make them: by frame k the
// tracks hold the sound of frames 0 to k (whole blocks, rounded up), with no lead.
// tracks: one per entry, each with its own id (10, 11, ...) and its own sound.
struct SoundFormat {
  std::uint32_t rate, channels, bits;
};

CoreMovie FramedSoundMovie(std::uint32_t frames, std::uint32_t fps, const std::vector<SoundFormat>& tracks) {
  CoreMovie m = PictureMovie(32, 32, frames);
  m.params.rateNumerator = fps;
  m.params.rateDenominator = 1;
  m.sound.assign(frames, {});
  for (std::size_t t = 0; t < tracks.size(); ++t) {
    const SoundFormat& format = tracks[t];
    const std::uint32_t blockBytes = AudioTrackShapeFor(format.rate, format.channels).BlockBytes();
    const std::uint64_t perSecond = std::uint64_t{format.rate} * 2 * format.channels;
    std::uint64_t given = 0, most = 1;
    for (std::uint32_t k = 0; k < frames; ++k) {
      const std::uint64_t due = (perSecond * (k + 1) / fps + blockBytes - 1) / blockBytes;
      FrameSound s;
      s.blocks = static_cast<std::uint32_t>(due - given);
      s.level = static_cast<std::int32_t>(900 + 41 * k + 700 * t);
      given = due;
      most = std::max<std::uint64_t>(most, s.blocks);
      m.sound[k].push_back(s);
    }
    MovieTrackParams track;
    track.format = TrackFormatWord(format.rate, format.channels, format.bits);
    track.bufferSize = static_cast<std::uint32_t>(most * blockBytes);
    track.id = static_cast<std::uint32_t>(10 + t);
    m.params.tracks.push_back(track);
  }
  return m;
}

// What the device plays of a track: its PCM as zrn decodes it, at the track's bits.
struct DeviceSound {
  std::vector<std::uint8_t> pcm;
  std::uint32_t frameBytes = 2;
  std::uint8_t silence = 0;
};

class ZarnPlayEverySample : public ZarnPlay {
 protected:
  DeviceSound Decoded(const std::string& movie, const SoundFormat& format, std::uint32_t id) {
    DeviceSound d;
    const std::string wav = Path("decoded.wav");
    const CommandRun run =
        RunCommand(HostProgramPath(ZRN_EXECUTABLE), {"decode", movie, "--audio", wav, "--track", std::to_string(id)});
    EXPECT_EQ(run.status, 0) << run.output;
    const std::vector<std::uint8_t> file = ReadBytes(wav);
    // The data chunk of the WAV file.
    for (std::size_t at = 12; at + 8 <= file.size();) {
      std::uint32_t size = 0;
      std::memcpy(&size, file.data() + at + 4, 4);
      if (std::memcmp(file.data() + at, "data", 4) == 0) {
        d.pcm.assign(file.begin() + static_cast<std::ptrdiff_t>(at + 8),
                     file.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(at + 8 + size, file.size())));
        break;
      }
      at += 8 + size;
    }
    EXPECT_FALSE(d.pcm.empty()) << "no sound decoded from " << movie;
    if (format.bits == 8) d.pcm = EightBitPcm(d.pcm);
    d.frameBytes = format.channels * format.bits / 8;
    d.silence = format.bits == 8 ? 0x80 : 0x00;
    return d;
  }
};

DeviceSound Repeated(const DeviceSound& d, std::uint32_t times) {
  DeviceSound out = d;
  out.pcm.clear();
  for (std::uint32_t i = 0; i < times; ++i) out.pcm.insert(out.pcm.end(), d.pcm.begin(), d.pcm.end());
  return out;
}

// Windows under Wine loses the first samples a device plays (its sound server's start),
// and plays exactly what it was given afterwards; Linux's disk audio loses none. The
// file Wine's device writes into takes the sound as fast as it comes, not at its rate:
// a device there runs dry whenever the player is not ahead of it, and silence between
// the passes of a loop tells nothing.
#ifdef _WIN32
constexpr std::uint32_t kLostAtTheStart = 2048;
constexpr bool kCaptureAtItsRate = false;
const std::vector<std::string> kDrivers = {"/Z"};  // DirectSound mixes into its own format there
#else
constexpr std::uint32_t kLostAtTheStart = 0;
constexpr bool kCaptureAtItsRate = true;
const std::vector<std::string> kDrivers = {"", "/Z"};
#endif

struct Heard {
  bool gapsAllowed = false;  // silence inside the sound (a starving device)
};

// Every sample present, in order, once; nothing but silence after the last one.
void ExpectEverySample(const ZarnPlayRun& r, const DeviceSound& expected, const Heard& heard = {}) {
  const PcmMatch m = MatchCapturedPcm(r.sound, expected.pcm, expected.frameBytes, expected.silence, kLostAtTheStart, 0);
  ASSERT_TRUE(m.matched) << m.failure << " (" << r.sound.size() << " bytes captured, " << expected.pcm.size()
                         << " expected)\n"
                         << r.output;
  EXPECT_EQ(m.lostEnd, 0u);
  EXPECT_EQ(m.trailingSound, 0u) << "sample frames of sound after the last one";
  if (!heard.gapsAllowed) {
    EXPECT_EQ(m.insertedSilence, 0u) << "sample frames of silence inside the sound";
  }
}

TEST_F(ZarnPlayEverySample, ShortMoviesBelowEveryStartThreshold) {
  if (!CanCaptureSound()) GTEST_SKIP() << "this build's sound cannot be captured here";
  struct Case {
    std::uint32_t frames;
    std::vector<SoundFormat> tracks;
    std::uint32_t chosen;  // the track /T asks for
  };
  const Case cases[] = {
      {1, {{22050, 1, 16}}, 0},
      {2, {{44100, 2, 16}}, 0},
      {3, {{8000, 1, 8}}, 0},
      {6, {{44100, 1, 16}, {22050, 2, 16}}, 1},
      {10, {{48000, 2, 16}}, 0},
      {5, {{32000, 2, 8}, {11025, 1, 16}, {16000, 1, 8}}, 2},
  };
  for (const Case& c : cases) {
    const CoreMovie movie = FramedSoundMovie(c.frames, 25, c.tracks);
    const std::string path = Write(movie, "short_" + std::to_string(c.frames) + ".zrn");
    const DeviceSound expected = Decoded(path, c.tracks[c.chosen], 10 + c.chosen);
    for (const std::string& driver : kDrivers) {
      SCOPED_TRACE(std::to_string(c.frames) + " frames, track " + std::to_string(c.chosen) + ", driver '" + driver + "'");
      ZarnPlayOptions options;
      options.captureSound = true;
      const ZarnPlayRun r = Run({driver, "/T" + std::to_string(10 + c.chosen), path}, options);
      EXPECT_EQ(r.code, 0) << r.output;
      EXPECT_EQ(FrameLines(r.trace).size(), c.frames);
      ExpectEverySample(r, expected);
    }
  }
}

TEST_F(ZarnPlayEverySample, LoopsJoinWithNoGapAndAChangedRateKeepsEverySample) {
  if (!CanCaptureSound()) GTEST_SKIP() << "this build's sound cannot be captured here";
  const SoundFormat format{22050, 1, 16};
  const std::string path = Write(FramedSoundMovie(8, 25, {format}), "loop.zrn");
  const DeviceSound once = Decoded(path, format, 10);
  // A movie of our encoder's kind too, whose first packet holds sound ahead.
  const SoundFormat leadFormat{11025, 2, 8};
  CoreMovie lead = TimedSoundMovie(1, leadFormat.rate, leadFormat.channels, false);
  const std::string leadPath = Write(lead, "lead.zrn");
  const DeviceSound leadOnce = Decoded(leadPath, leadFormat, lead.params.tracks[0].id);
  for (const std::string& driver : kDrivers) {
    SCOPED_TRACE("driver '" + driver + "'");
    ZarnPlayOptions options;
    options.captureSound = true;
    const Heard joined{.gapsAllowed = !kCaptureAtItsRate};
    ZarnPlayRun r = Run({driver, "/L3", path}, options);
    EXPECT_EQ(r.code, 0) << r.output;
    ExpectEverySample(r, Repeated(once, 3), joined);
    r = Run({driver, "/L2", leadPath}, options);
    EXPECT_EQ(r.code, 0) << r.output;
    ExpectEverySample(r, Repeated(leadOnce, 2), joined);
    // 25 frames a second played at 30: the sound follows in pitch, every sample kept.
    r = Run({driver, "/F30", path}, options);
    EXPECT_EQ(r.code, 0) << r.output;
    ExpectEverySample(r, once, joined);
  }
}

TEST_F(ZarnPlayEverySample, ADeviceStarvedBySlowReadingLosesNoSample) {
  if (!CanCaptureSound()) GTEST_SKIP() << "this build's sound cannot be captured here";
  const SoundFormat format{22050, 1, 16};
  CoreMovie movie = FramedSoundMovie(30, 25, {format});
  movie.padding = 4000;  // frames large enough that /M holds the reading up
  const std::string path = Write(movie, "starved.zrn");
  const DeviceSound expected = Decoded(path, format, 10);
  for (const std::string& driver : kDrivers) {
    SCOPED_TRACE("driver '" + driver + "'");
    ZarnPlayOptions options;
    options.captureSound = true;
    // Some 40 % of the data rate through a small read-ahead ring: the sound runs dry
    // again and again.
    const ZarnPlayRun r = Run({driver, "/M40000", "/E16384", path}, options);
    EXPECT_EQ(r.code, 0) << r.output;
    ExpectEverySample(r, expected, Heard{.gapsAllowed = true});
  }
}

}  // namespace
}  // namespace zarn::test
