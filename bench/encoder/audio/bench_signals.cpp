/*
 * Produces 16-bit PCM signals in three ways: parsing WAV files, having espeak-ng write one, and
 * summing sine waves with filtered noise. ReadWav is the common route for anything that comes from
 * a file: SpokenText hands it a temporary file, and InstalledRecording tries a fixed list of paths
 * with it. These three fill the caller's Signal and report success, and a false result can leave
 * that Signal partly changed. SynthesizedTune touches no file and returns its Signal by value,
 * with a fixed noise seed so that runs can be compared.
 */
#include "bench/encoder/audio/bench_signals.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

namespace zarn::bench {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Builds the value byte by byte, lowest first, so neither alignment nor the host's byte order
// matters: 40 1F 00 00 (hex) gives 8000. The top byte is widened before its shift because a
// promoted int would overflow from 128 up.
std::uint32_t Word(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t{p[3]} << 24; }
std::uint32_t Half(const std::uint8_t* p) { return p[0] | p[1] << 8; }

// The music recordings of the music-on-hold package (8000 Hz mono).
const char* const kRecordings[] = {
    "/usr/share/asterisk/moh/macroform-cold_day.wav",
    "/usr/share/asterisk/moh/manolo_camp-morning_coffee.wav",
};

}  // namespace

bool ReadWav(const std::string& path, Signal* signal) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[65536];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.insert(bytes.end(), buffer, buffer + got);
  std::fclose(file);
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    return false;
  }
  bool haveFormat = false;
  // Walks the chunks as long as a whole 8-byte chunk header is left; chunks of other kinds are
  // stepped over.
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::uint32_t size = Word(&bytes[at + 4]);
    const std::size_t body = at + 8, left = bytes.size() - body;
    // A size field that claims more than the file holds is cut to the bytes present, which keeps
    // every later index inside the buffer.
    const std::size_t length = size < left ? size : left;
    if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && length >= 16) {
      // Format tag 1 is plain PCM, and offset 14 holds the bits per sample.
      if (Half(&bytes[body]) != 1 || Half(&bytes[body + 14]) != 16) return false;
      signal->channels = Half(&bytes[body + 2]);
      signal->rate = Word(&bytes[body + 4]);
      haveFormat = true;
    } else if (std::memcmp(&bytes[at], "data", 4) == 0 && haveFormat) {
      // Counts values over all channels, not frames; an odd last byte is dropped.
      signal->samples.resize(length / 2);
      for (std::size_t i = 0; i < signal->samples.size(); ++i) {
        // Half gives 0 to 65535, and the cast brings the sign back: 65535 becomes -1.
        signal->samples[i] = static_cast<std::int16_t>(Half(&bytes[body + 2 * i]));
      }
      return signal->channels == 1 || signal->channels == 2;
    }
    // RIFF pads chunks to an even length, so a body of 5 bytes moves on by 6. Without this the
    // next header would be read one byte off.
    at = body + length + (length & 1);
  }
  return false;
}

bool SpokenText(Signal* signal) {
  const std::string path = (std::filesystem::temp_directory_path() / "bench_encoder_audio_speech.wav").string();
  const std::string command = "espeak-ng -w '" + path + "'" +
                              " \"The quick brown fox jumps over the lazy dog. A movie carries its sound"
                              " beside its pictures, three quarters of a second ahead, so that playback"
                              " never runs dry. Sixty-seven thousand samples, at twenty-two kilohertz.\""
                              " 2>/dev/null";
  // The shell returns a non-zero status both when the program is missing and when it fails, so one
  // test covers the two.
  if (std::system(command.c_str()) != 0) return false;
  const bool read = ReadWav(path, signal);
  // The file is removed whether or not it could be parsed.
  std::remove(path.c_str());
  signal->name = "speech";
  return read;
}

Signal SynthesizedTune(std::uint32_t rate, std::uint32_t channels, double seconds) {
  Signal tune;
  tune.name = "tune";
  tune.rate = rate;
  tune.channels = channels;
  const auto frames = static_cast<std::size_t>(seconds * rate);
  tune.samples.resize(frames * channels);
  std::mt19937 random(1234);
  std::normal_distribution<double> noise(0, 1);
  // Four chords of four notes (semitones above A2), one a bar of two seconds at 120 bpm;
  // a bass line on each beat, a kick on beats 1 and 3, a snare on 2 and 4, a hi-hat on
  // every eighth note.
  const int chords[4][4] = {{0, 4, 7, 12}, {-3, 0, 4, 9}, {5, 9, 12, 17}, {7, 11, 14, 19}};
  const double beat = 0.5;
  double snareState = 0, hatState = 0;
  for (std::size_t t = 0; t < frames; ++t) {
    const double at = static_cast<double>(t) / rate;
    // A bar is 2 seconds and the four chords repeat after 8: at 5 s, bar is 2 and beatNumber is 10
    // % 4 = 2.
    const int bar = static_cast<int>(at / (4 * beat)) % 4;
    const double inBeat = std::fmod(at, beat), inEighth = std::fmod(at, beat / 2);
    const int beatNumber = static_cast<int>(at / beat) % 4;
    double left = 0, right = 0;
    for (int v = 0; v < 4; ++v) {
      // The added 12 lifts the chords an octave, so entry 0 sounds at 220 Hz and entry 12 at 440
      // Hz.
      const double f = 110.0 * std::pow(2.0, (chords[bar][v] + 12) / 12.0);
      // Starts each bar at 1.0 and sinks towards 0.6, which gives every chord change an audible
      // attack.
      const double envelope = 0.6 + 0.4 * std::exp(-std::fmod(at, 4 * beat) * 1.5);
      double tone = 0;
      for (int h = 1; h <= 5; ++h) tone += std::sin(2 * kPi * f * h * at + v) / (h * h);
      // Even notes lean left and odd notes right, so the two channels really differ in a stereo
      // tune.
      left += envelope * tone * (v % 2 ? 0.6 : 1.0);
      right += envelope * tone * (v % 2 ? 1.0 : 0.6);
    }
    // Even beats play the chord's first note and odd beats its third: in bar 0 that is 55 Hz, then
    // about 82.4 Hz.
    const double bassF = 55.0 * std::pow(2.0, chords[bar][beatNumber % 2 ? 2 : 0] / 12.0);
    const double bass = 1.2 * std::sin(2 * kPi * bassF * at) * std::exp(-inBeat * 3);
    double drums = 0;
    if (beatNumber % 2 == 0) drums += 2.5 * std::sin(2 * kPi * (50 + 100 * std::exp(-inBeat * 30)) * inBeat) * std::exp(-inBeat * 12);
    const double white = noise(random);
    // Both filters run on every frame, even while their drum is silent, so their state stays
    // continuous. snareState follows the slow part of the noise, and taking it away from white
    // leaves the bright part for the snare.
    snareState = 0.5 * snareState + 0.5 * white;
    hatState = white - hatState * 0.3;
    if (beatNumber % 2 == 1) drums += 1.2 * (white - snareState) * std::exp(-inBeat * 18);
    drums += 0.3 * hatState * std::exp(-inEighth * 60);
    const double mono = bass + drums;
    const double scale = 2600;
    const double l = scale * (left + mono), r = scale * (right + mono);
    // Limits before the cast, so loud peaks saturate at the 16-bit ends instead of wrapping to the
    // opposite sign.
    auto clamp16 = [](double v) { return static_cast<std::int16_t>(std::fmax(-32768.0, std::fmin(32767.0, std::round(v)))); };
    if (channels == 2) {
      tune.samples[2 * t] = clamp16(l);
      tune.samples[2 * t + 1] = clamp16(r);
    } else {
      tune.samples[t] = clamp16(0.5 * (l + r));
    }
  }
  return tune;
}

bool InstalledRecording(double seconds, Signal* signal) {
  for (const char* path : kRecordings) {
    if (!ReadWav(path, signal)) continue;
    // Whole frames times channels, so the cut never splits a frame: 2.5 s at 8000 Hz mono keeps
    // 20000 values. A shorter recording stays as it is.
    const std::size_t keep = static_cast<std::size_t>(seconds * signal->rate) * signal->channels;
    if (signal->samples.size() > keep) signal->samples.resize(keep);
    signal->name = std::string("recording ") + (std::strrchr(path, '/') + 1);
    return true;
  }
  return false;
}

}  // namespace zarn::bench
