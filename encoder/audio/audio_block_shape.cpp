/*
 * Copies the decoder's block figures for a rate and channel count into the encoder's shape, so
 * that both divide samples and bands alike; if the decoder refuses, the caller's shape stays
 * unchanged.
 */
#include "encoder/audio/audio_block_shape.h"

#include "audio/audio_decoder.h"

namespace zarn::encoder {

bool AudioShapeSupported(std::uint32_t rate, std::uint32_t channels) {
  return rate >= kMinAudioRate && rate <= kMaxAudioRate && (channels == 1 || channels == 2);
}

bool MakeAudioBlockShape(std::uint32_t rate, std::uint32_t channels, AudioBlockShape* shape) {
  // The decoder states these figures once; the encoder asks it for them.
  AudioBlockFigures figures;
  if (!GetAudioBlockFigures(rate, channels, &figures)) return false;
  *shape = AudioBlockShape{};
  shape->rate = rate;
  shape->channels = channels;
  shape->blockLength = figures.blockLength;
  shape->overlapLength = figures.overlapLength;
  shape->gain = static_cast<double>(figures.gain);
  shape->bandCount = figures.bandCount;
  // Runs one past the band count, since the last boundary closes the final band.
  for (std::uint32_t b = 0; b <= figures.bandCount; ++b) shape->bandBoundaries[b] = figures.bandBoundaries[b];
  return true;
}

}  // namespace zarn::encoder
