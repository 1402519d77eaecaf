#include "encoder/audio/audio_block_shape.h"

#include <cmath>

#include "audio/audio_decoder_setup.h"

namespace zarn::encoder {

bool AudioShapeSupported(std::uint32_t rate, std::uint32_t channels) {
  return rate >= kMinAudioRate && rate <= kMaxAudioRate && (channels == 1 || channels == 2);
}

AudioBlockShape MakeAudioBlockShape(std::uint32_t rate, std::uint32_t channels) {
  AudioBlockShape shape;
  shape.rate = rate;
  shape.channels = channels;
  const std::uint32_t n = AudioBaseLength(rate) * channels;
  shape.blockLength = n;
  shape.overlapLength = n / 16;
  shape.gain = static_cast<double>(static_cast<float>(2.0 / std::sqrt(static_cast<double>(n))));
  // The channels are interleaved into one stream, so the bins run up to half of
  // rate x channels; the bands follow the critical band edges on that scale.
  const std::uint32_t halfRate = (rate * channels + 1) / 2;
  std::uint32_t count = 0;
  while (count < kMaxAudioBands && kCriticalBandEdges[count] < halfRate) {
    const std::uint32_t bin = kCriticalBandEdges[count] * (n / 2) / halfRate;
    shape.bandBoundaries[count] = bin == 0 ? 1 : bin;
    ++count;
  }
  shape.bandCount = count;
  shape.bandBoundaries[count] = n / 2;
  return shape;
}

}  // namespace zarn::encoder
