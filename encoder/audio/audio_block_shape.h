// The figures of a track's audio blocks, as the decoder derives them from the rate and
// the channel count: block length N (interleaved samples), overlap V = N / 16, the gain
// the decoder multiplies by, and the critical bands over the N / 2 spectral bins.
#pragma once
#include <cstdint>

#include "audio/audio_decoder.h"

namespace zarn::encoder {

// The most bands a block has (the critical bands below 15500 Hz, and the rest).
inline constexpr std::uint32_t kMaxBlockBands = kMaxAudioBands;

struct AudioBlockShape {
  std::uint32_t rate = 0;
  std::uint32_t channels = 0;
  std::uint32_t blockLength = 0;    // N
  std::uint32_t overlapLength = 0;  // V
  double gain = 0;                  // the decoder's float 2 / sqrt(N), widened
  std::uint32_t bandCount = 0;
  std::uint32_t bandBoundaries[kMaxBlockBands + 1] = {};  // first bin of each band; last N / 2

  // Interleaved samples one block adds to the output: N - V.
  std::uint32_t Advance() const { return blockLength - overlapLength; }
};

// The rates the decoder supports: 8000 to 48000 Hz; one or two channels.
inline constexpr std::uint32_t kMinAudioRate = 8000;
inline constexpr std::uint32_t kMaxAudioRate = 48000;
bool AudioShapeSupported(std::uint32_t rate, std::uint32_t channels);

// The shape the decoder gives a track of this rate and channel count; false for those
// it cannot decode.
bool MakeAudioBlockShape(std::uint32_t rate, std::uint32_t channels, AudioBlockShape* shape);

}  // namespace zarn::encoder
