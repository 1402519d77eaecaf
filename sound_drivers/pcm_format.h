// The PCM format a sound output plays in, as the core opens it: rate in Hz, 8 or 16
// bits, one or two channels, interleaved; 8-bit samples are unsigned, 16-bit signed.
#pragma once
#include <cstdint>

namespace zarn {

struct PcmFormat {
  std::uint32_t rate = 0;
  std::uint32_t bits = 16;
  std::uint32_t channels = 1;

  std::uint32_t BlockAlign() const { return bits / 8 * channels; }
  // 64 bits wide: a changed frame rate can scale the rate far up.
  std::uint64_t BytesPerSecond() const { return std::uint64_t{rate} * BlockAlign(); }
  // The byte value of silence.
  std::uint8_t Silence() const { return bits == 8 ? 0x80 : 0x00; }
};

// Largest device buffer a driver asks for (a higher rate fails the open): sixteen
// mebibytes, as for the core's sound ring.
inline constexpr std::uint64_t kMaxSoundDeviceBytes = 16u << 20;

}  // namespace zarn
