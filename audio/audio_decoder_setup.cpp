#include "audio/audio_decoder_setup.h"

#include <cmath>

namespace zarn {

std::uint32_t AudioBaseLength(std::uint32_t rate) {
  if (rate >= 44100) return 2048;
  if (rate >= 22050) return 1024;
  return 512;
}

bool GetAudioBlockFigures(std::uint32_t rate, std::uint32_t channels, AudioBlockFigures* figures) {
  if (rate == 0 || rate > 0xFFFF || (channels != 1 && channels != 2)) return false;
  AudioBlockFigures& f = *figures;
  const std::uint32_t n = AudioBaseLength(rate) * channels;
  f.blockLength = n;
  f.gain = static_cast<float>(2.0 / std::sqrt(static_cast<double>(n)));
  f.overlapLength = n >> 4;

  // A band starts at the bin of its lower edge, on a scale where half the rate (times
  // the channel count, since the channels are interleaved into one stream) is bin N / 2.
  // Bin 0 belongs to no band: the first band starts at bin 1.
  const std::uint32_t halfRate = (rate * channels + 1) >> 1;
  std::uint32_t count = 0;
  while (count < kMaxAudioBands && kCriticalBandEdges[count] < halfRate) {
    const std::uint32_t bin = kCriticalBandEdges[count] * (n / 2) / halfRate;
    f.bandBoundaries[count] = bin == 0 ? 1 : bin;
    ++count;
  }
  f.bandCount = count;
  f.bandBoundaries[count] = n / 2;
  for (std::uint32_t b = count + 1; b <= kMaxAudioBands; ++b) f.bandBoundaries[b] = 0;
  return true;
}

void SetUpAudioDecoder(AudioDecoder& decoder, std::uint32_t rate, std::uint32_t channels) {
  AudioBlockFigures f;
  GetAudioBlockFigures(rate, channels, &f);
  decoder.blockLength = f.blockLength;
  decoder.gain = f.gain;
  decoder.overlapLength = f.overlapLength;
  decoder.output = decoder.outputBuffer;
  decoder.firstBlock = 1;
  decoder.bandCount = f.bandCount;
  for (std::uint32_t b = 0; b <= f.bandCount; ++b) decoder.bandBoundaries[b] = f.bandBoundaries[b];
}

}  // namespace zarn
