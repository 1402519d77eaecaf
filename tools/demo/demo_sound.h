// The demo's soundtrack: a synthesized tune (pad chords, bass, arpeggio, kick, snare and
// hi-hat) with a spoken line mixed over it, the music ducking under the voice.
#pragma once
#include <cstdint>
#include <vector>

namespace zarn::demo {

struct Speech {
  std::vector<std::int16_t> samples;  // mono
  std::uint32_t rate = 22050;
  double start = 1.0;  // seconds into the movie
};

// Interleaved stereo 16-bit samples, `seconds` long at `rate`.
std::vector<std::int16_t> MakeSoundtrack(std::uint32_t rate, double seconds, const Speech& speech);

}  // namespace zarn::demo
