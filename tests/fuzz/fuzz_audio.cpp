// Fuzz target: the audio decoder alone. Decodes one track's audio part (the u32 PCM
// byte count, then coded blocks) as the core does, block by block until the count is
// paid or the bytes end, and checks what every block reports.
//
// Input: u16 sample rate (little-endian; 0 means 22050), one byte whose bit 0 picks
// stereo and bit 1 the checking mode's counts, then the audio part. The same decoder then decodes the part a second time,
// since a decoder carries its overlap from block to block.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/audio_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zarn;
  if (size < 3 || size > (1u << 18)) return 0;
  std::uint32_t rate = data[0] | std::uint32_t{data[1]} << 8;
  if (rate == 0) rate = 22050;
  const std::uint32_t channels = (data[2] & 1) + 1;
  AudioDecoder* decoder = OpenAudioDecoder(rate, channels);
  if (decoder == nullptr) return 0;
  AudioChecks checks{};
  AudioChecks* counted = (data[2] & 2) ? &checks : nullptr;
  SetAudioChecks(decoder, counted);
  // The part in an allocation of its own, so reads past its end are caught.
  const std::vector<std::uint8_t> part(data + 3, data + size);
  for (int pass = 0; pass < 2; ++pass) {
    AudioPacket packet{};
    if (!ReadAudioPacket(part.data(), static_cast<std::uint32_t>(part.size()), &packet, counted)) break;
    std::uint32_t remaining = packet.pcmBytes;
    const std::uint8_t* at = packet.blocks;
    while (remaining > 0) {
      const std::int16_t* samples = nullptr;
      std::uint32_t bytes = 0;
      const std::uint8_t* next = nullptr;
      if (!DecodeAudioBlock(decoder, at, packet.end, &samples, &bytes, &next)) break;
      if (next <= at || next > packet.end || samples == nullptr || bytes == 0) __builtin_trap();
      // Touch every sample handed out: it must be readable.
      volatile std::int32_t sum = 0;
      for (std::uint32_t k = 0; k < bytes / 2; ++k) sum = sum + samples[k];
      at = next;
      remaining -= bytes < remaining ? bytes : remaining;
    }
  }
  CloseAudioDecoder(decoder);
  return 0;
}
