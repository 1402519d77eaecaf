#include "audio/audio_decoder.h"

namespace zarn {

std::uint32_t ReadAudioPacket(const std::uint8_t*, std::uint32_t, AudioPacket*) { return 0; }

AudioDecoder* OpenAudioDecoder(std::uint32_t, std::uint32_t) { return nullptr; }

std::uint32_t DecodeAudioBlock(AudioDecoder*, const std::uint8_t* input, const std::uint8_t*,
                               const std::int16_t** samples, std::uint32_t* byteCount,
                               const std::uint8_t** next) {
  if (samples) *samples = nullptr;
  if (byteCount) *byteCount = 0;
  if (next) *next = input;
  return 0;
}

void CloseAudioDecoder(AudioDecoder*) {}

}  // namespace zarn
