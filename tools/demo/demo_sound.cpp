#include "tools/demo/demo_sound.h"

#include <algorithm>
#include <cmath>

namespace zarn::demo {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kBeat = 0.6;  // 100 beats a minute
constexpr double kBar = 4 * kBeat;

double Note(int semitonesFromA4) { return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0); }

// The chords, one a bar: C, A minor, F, G (semitones from A4 of their notes).
constexpr int kChords[4][3] = {{-9, -5, -2}, {-12, -9, -5}, {-16, -12, -9}, {-14, -10, -7}};

// A small deterministic noise source.
struct Noise {
  std::uint32_t state = 12345;
  double Next() {
    state = state * 1664525u + 1013904223u;
    return static_cast<double>(state >> 8) / 8388608.0 - 1.0;
  }
};

}  // namespace

std::vector<std::int16_t> MakeSoundtrack(std::uint32_t rate, double seconds, const Speech& speech) {
  const auto frames = static_cast<std::size_t>(seconds * rate);
  std::vector<double> left(frames), right(frames);
  Noise noise;
  double hatState = 0;
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    const int bar = static_cast<int>(t / kBar);
    const double inBar = t - bar * kBar, inBeat = std::fmod(t, kBeat), inEighth = std::fmod(t, kBeat / 2);
    const int beat = static_cast<int>(inBar / kBeat);
    const int* chord = kChords[bar % 4];
    double l = 0, r = 0;
    // Pad: the chord's notes, a little detuned between the sides, swelling in each bar.
    const double swell = std::min(1.0, inBar / 0.3) * (0.75 + 0.25 * std::cos(2 * kPi * inBar / kBar));
    for (int n = 0; n < 3; ++n) {
      const double f = Note(chord[n]);
      l += swell * (std::sin(2 * kPi * f * t) + 0.3 * std::sin(4 * kPi * f * t)) * 0.09;
      r += swell * (std::sin(2 * kPi * f * 1.003 * t) + 0.3 * std::sin(4 * kPi * f * 1.003 * t)) * 0.09;
    }
    // Bass: the root an octave down on beats 1 and 3, plucked.
    if (beat % 2 == 0) {
      const double f = Note(chord[0] - 12), e = std::exp(-inBeat * 5);
      const double v = e * (std::sin(2 * kPi * f * t) + 0.4 * std::sin(6 * kPi * f * t)) * 0.22;
      l += v;
      r += v;
    }
    // Arpeggio in eighths, from the second bar, moving between the sides.
    if (bar >= 1) {
      const int step = static_cast<int>(inBar / (kBeat / 2));
      const double f = Note(chord[step % 3] + 12), e = std::exp(-inEighth * 9);
      const double v = e * std::sin(2 * kPi * f * t) * 0.08, pan = 0.5 + 0.4 * std::sin(kPi * step / 4);
      l += v * (1 - pan);
      r += v * pan;
    }
    // Drums from the third bar: kick on 1 and 3, snare on 2 and 4, hi-hat every eighth.
    if (bar >= 2) {
      if (beat % 2 == 0 && inBeat < 0.25) {
        const double phase = 2 * kPi * (50 * inBeat + 100 * (1 - std::exp(-inBeat * 30)) / 30);
        const double v = std::sin(phase) * std::exp(-inBeat * 14) * 0.5;
        l += v;
        r += v;
      }
      if (beat % 2 == 1 && inBeat < 0.2) {
        const double v = (noise.Next() * 0.7 + std::sin(2 * kPi * 185 * inBeat) * 0.3) * std::exp(-inBeat * 22) * 0.3;
        l += v;
        r += v;
      }
      const double white = noise.Next();
      const double hat = white - hatState;  // a crude high-pass
      hatState = white;
      if (inEighth < 0.05) {
        const double v = hat * std::exp(-inEighth * 90) * 0.06;
        l += v * 0.8;
        r += v * 1.2;
      }
    }
    // The whole fades in over the first half second and out over the last two.
    const double fade = std::min({1.0, t / 0.5, (seconds - t) / 2.0});
    left[i] = l * fade;
    right[i] = r * fade;
  }
  // The voice, resampled, in the middle; the music ducks under it.
  const double step = static_cast<double>(speech.rate) / rate;
  double duck = 1.0;
  for (std::size_t i = 0; i < frames && !speech.samples.empty(); ++i) {
    const double t = static_cast<double>(i) / rate - speech.start;
    double voice = 0;
    bool speaking = false;
    if (t >= 0) {
      const double at = t * rate * step;
      const auto k = static_cast<std::size_t>(at);
      if (k + 1 < speech.samples.size()) {
        const double f = at - static_cast<double>(k);
        voice = (speech.samples[k] * (1 - f) + speech.samples[k + 1] * f) / 32768.0;
        speaking = true;
      }
    }
    duck += ((speaking ? 0.45 : 1.0) - duck) * 0.0005;
    left[i] = left[i] * duck + voice * 0.9;
    right[i] = right[i] * duck + voice * 0.9;
  }
  std::vector<std::int16_t> out(frames * 2);
  for (std::size_t i = 0; i < frames; ++i) {
    out[2 * i] = static_cast<std::int16_t>(std::lround(std::tanh(left[i]) * 30000));
    out[2 * i + 1] = static_cast<std::int16_t>(std::lround(std::tanh(right[i]) * 30000));
  }
  return out;
}

}  // namespace zarn::demo
