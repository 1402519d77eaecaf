#include "encoder/audio/audio_block_shape.h"

#include "audio/audio_decoder.h"
#include "audio/audio_decoder_record.h"

namespace zarn::encoder {

static_assert(kMaxBlockBands == kMaxAudioBands);

bool AudioShapeSupported(std::uint32_t rate, std::uint32_t channels) {
  return rate >= kMinAudioRate && rate <= kMaxAudioRate && (channels == 1 || channels == 2);
}

bool MakeAudioBlockShape(std::uint32_t rate, std::uint32_t channels, AudioBlockShape* shape) {
  // The decoder's own set-up is the one statement of these figures: read them from a
  // decoder made for the track.
  AudioDecoder* decoder = OpenAudioDecoder(rate, channels);
  if (!decoder) return false;
  *shape = AudioBlockShape{};
  shape->rate = rate;
  shape->channels = channels;
  shape->blockLength = decoder->blockLength;
  shape->overlapLength = decoder->overlapLength;
  shape->gain = static_cast<double>(decoder->gain);
  shape->bandCount = decoder->bandCount;
  for (std::uint32_t b = 0; b <= decoder->bandCount; ++b) shape->bandBoundaries[b] = decoder->bandBoundaries[b];
  CloseAudioDecoder(decoder);
  return true;
}

}  // namespace zarn::encoder
