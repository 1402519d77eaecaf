// ZarnPlay end to end: every sample of a movie's sound is heard, in order, once, and
// nothing after the last one. The sound the device played is compared with what
// `zrn decode --audio` makes of the same track, after the device's leading silence:
// short movies whose sound comes with their frames (below any driver's start), several
// tracks with /T, 8 and 16 bits, mono and stereo, 8000 to 48000 Hz, loops (joined with
// no gap), playlists, a changed frame rate, and a device starved by slow reading.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/player/play/play_fixture.h"
#include "tests/support/audio_block_writer.h"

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

// Every sample present, in order, once; nothing but silence after the last one. A list's
// movies, each on its own device, follow one another: the silence a device plays after a
// movie's last sample, in that device's sample frames, comes before the next one's.
void ExpectEverySample(const ZarnPlayRun& r, const std::vector<DeviceSound>& movies, const Heard& heard = {}) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < movies.size(); ++i) {
    SCOPED_TRACE("movie " + std::to_string(i + 1) + " of " + std::to_string(movies.size()));
    const DeviceSound& expected = movies[i];
    if (i > 0) {
      const DeviceSound& before = movies[i - 1];
      while (at + before.frameBytes <= r.sound.size() &&
             std::all_of(r.sound.begin() + static_cast<std::ptrdiff_t>(at),
                         r.sound.begin() + static_cast<std::ptrdiff_t>(at + before.frameBytes),
                         [&](std::uint8_t b) { return b == before.silence; })) {
        at += before.frameBytes;
      }
    }
    const std::vector<std::uint8_t> rest(r.sound.begin() + static_cast<std::ptrdiff_t>(at), r.sound.end());
    const PcmMatch m = MatchCapturedPcm(rest, expected.pcm, expected.frameBytes, expected.silence, kLostAtTheStart, 0);
    ASSERT_TRUE(m.matched) << m.failure << " (" << rest.size() << " bytes captured, " << expected.pcm.size()
                           << " expected)\n"
                           << r.output;
    EXPECT_EQ(m.lostEnd, 0u);
    if (i + 1 == movies.size()) {
      EXPECT_EQ(m.trailingSound, 0u) << "sample frames of sound after the last one";
    }
    if (!heard.gapsAllowed) {
      EXPECT_EQ(m.insertedSilence, 0u) << "sample frames of silence inside the sound";
    }
    at += m.end;
  }
}

void ExpectEverySample(const ZarnPlayRun& r, const DeviceSound& expected, const Heard& heard = {}) {
  ExpectEverySample(r, std::vector<DeviceSound>{expected}, heard);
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

TEST_F(ZarnPlayEverySample, PlaylistsPlayEveryMovieWholeInTurn) {
  if (!CanCaptureSound()) GTEST_SKIP() << "this build's sound cannot be captured here";
  // Each movie on a device of its own format: short ones whose sound comes with their
  // frames, around one of our encoder's kind whose sound runs ahead.
  const SoundFormat a{22050, 1, 16}, b{11025, 2, 8}, c{44100, 2, 16};
  const std::string first = Write(FramedSoundMovie(6, 25, {a}), "a.zrn");
  const CoreMovie ahead = TimedSoundMovie(1, b.rate, b.channels, false);
  const std::string second = Write(ahead, "b.zrn");
  const std::string third = Write(FramedSoundMovie(3, 25, {c}), "c.zrn");
  const DeviceSound soundA = Decoded(first, a, 10), soundB = Decoded(second, b, ahead.params.tracks[0].id),
                    soundC = Decoded(third, c, 10);
  for (const std::string& driver : kDrivers) {
    SCOPED_TRACE("driver '" + driver + "'");
    ZarnPlayOptions options;
    options.captureSound = true;
    options.everyDevice = true;
    // The list twice over.
    const ZarnPlayRun r = Run({driver, "/L2", first, second, third}, options);
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_EQ(FrameLines(r.trace).size(), 2u * (6 + 15 + 3));
    ExpectEverySample(r, {soundA, soundB, soundC, soundA, soundB, soundC}, Heard{.gapsAllowed = !kCaptureAtItsRate});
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

#ifdef _WIN32
// DirectSound under Wine mixes every buffer into the device's own format, 32-bit float
// stereo at 48000 Hz here: a track of 16-bit stereo samples at that rate comes out sample
// for sample (each one over 32768). Others are resampled, which blurs every edge of the
// silences the capture's unpaced device puts in: they are left to the queue's tests.
constexpr std::uint32_t kMixRate = 48000;

// The mixed capture as 16-bit stereo samples.
std::vector<std::uint8_t> MixedCapture(const std::vector<std::uint8_t>& captured) {
  std::vector<std::uint8_t> pcm;
  for (std::size_t at = 0; at + 4 <= captured.size(); at += 4) {
    float v = 0;
    std::memcpy(&v, captured.data() + at, 4);
    const long s = std::lround(std::clamp(v * 32768.0f, -32768.0f, 32767.0f));
    pcm.push_back(static_cast<std::uint8_t>(s & 0xFF));
    pcm.push_back(static_cast<std::uint8_t>((s >> 8) & 0xFF));
  }
  return pcm;
}

TEST_F(ZarnPlayEverySample, DirectSoundPlaysEverySampleOfItsOwnFormat) {
  if (!CanCaptureSound()) GTEST_SKIP() << "this build's sound cannot be captured here";
  const SoundFormat format{kMixRate, 2, 16};
  struct Case {
    std::uint32_t frames, passes;
  };
  for (const Case c : {Case{1, 1}, Case{3, 1}, Case{10, 1}, Case{8, 3}}) {
    SCOPED_TRACE(std::to_string(c.frames) + " frames, " + std::to_string(c.passes) + " passes");
    const std::string path = Write(FramedSoundMovie(c.frames, 25, {format}), "mixed.zrn");
    const DeviceSound once = Decoded(path, format, 10);
    ZarnPlayOptions options;
    options.captureSound = true;
    ZarnPlayRun r = Run({"/L" + std::to_string(c.passes), path}, options);
    EXPECT_EQ(r.code, 0) << r.output;
    r.sound = MixedCapture(r.sound);
    ExpectEverySample(r, Repeated(once, c.passes), Heard{.gapsAllowed = true});
  }
}
#endif

}  // namespace
}  // namespace zarn::test
