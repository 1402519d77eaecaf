#include "audio/audio_decoder_setup.h"

#include <cmath>

namespace zarn {

std::uint32_t AudioBaseLength(std::uint32_t rate) {
  if (rate >= 44100) return 2048;
  if (rate >= 22050) return 1024;
  return 512;
}

void SetUpAudioDecoder(AudioDecoder& decoder, std::uint32_t rate, std::uint32_t channels) {
  const std::uint32_t n = AudioBaseLength(rate) * channels;
  decoder.blockLength = n;
  decoder.gain = static_cast<float>(2.0 / std::sqrt(static_cast<double>(n)));
  decoder.overlapLength = n >> 4;
  decoder.output = decoder.outputBuffer;
  decoder.firstBlock = 1;

  // A band starts at the bin of its lower edge, on a scale where half the rate (times
  // the channel count, since the channels are interleaved into one stream) is bin N / 2.
  // Bin 0 belongs to no band: the first band starts at bin 1.
  const std::uint32_t halfRate = (rate * channels + 1) >> 1;
  std::uint32_t count = 0;
  while (count < kMaxAudioBands && kCriticalBandEdges[count] < halfRate) {
    const std::uint32_t bin = kCriticalBandEdges[count] * (n / 2) / halfRate;
    decoder.bandBoundaries[count] = bin == 0 ? 1 : bin;
    ++count;
  }
  decoder.bandCount = count;
  decoder.bandBoundaries[count] = n / 2;
}

}  // namespace zarn
