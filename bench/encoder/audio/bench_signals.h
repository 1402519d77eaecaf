// The signals the audio encoder is measured on: speech spoken by espeak-ng, a tune made
// here (chords, a bass line and percussion), and a music recording from a Debian
// package when one is installed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zarn::bench {

struct Signal {
  std::string name;
  std::uint32_t rate = 0;
  std::uint32_t channels = 0;
  std::vector<std::int16_t> samples;  // interleaved
};

// A 16-bit PCM WAV file; false when it cannot be read or is another kind.
bool ReadWav(const std::string& path, Signal* signal);
// Speech: espeak-ng renders a paragraph to a WAV file, read back. False when
// espeak-ng is missing.
bool SpokenText(Signal* signal);
// The synthesized tune, `seconds` long at `rate` Hz in `channels` channels.
Signal SynthesizedTune(std::uint32_t rate, std::uint32_t channels, double seconds);
// The first `seconds` of the installed recording, if any.
bool InstalledRecording(double seconds, Signal* signal);

}  // namespace zarn::bench
