// Comparing what a sound device played (captured in a file) with the PCM a movie's track
// decodes to: the capture starts with the device's silence, may have lost its first
// samples, and may hold silence the player inserted after the device ran dry.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zarn::test {

struct PcmMatch {
  bool matched = false;
  std::string failure;               // what did not match, and where
  std::uint32_t leadingSilence = 0;  // sample frames of the device's silence before the track's first sound
  std::uint32_t lostStart = 0;       // sample frames of the expected PCM missing at the start
  std::uint32_t insertedSilence = 0; // sample frames of silence inside the sound
  std::uint32_t lostEnd = 0;         // sample frames of the expected PCM missing at the end
  std::uint32_t trailingSound = 0;   // sample frames after the last expected one that are not silent
  std::size_t end = 0;               // bytes of the capture up to the last expected frame
};

// frameBytes: bytes of one sample frame (channels x bytes per sample); silence: the byte
// value of silence (0 for 16-bit, 0x80 for 8-bit samples). At most maxLostStart sample
// frames may be missing at the start, and maxLostEnd at the end, where the capture ends
// or falls silent early (the device is stopped when the last picture's time is over,
// and its driver takes what little is left for starvation and plays silence instead).
PcmMatch MatchCapturedPcm(const std::vector<std::uint8_t>& captured, const std::vector<std::uint8_t>& expected,
                          std::uint32_t frameBytes, std::uint8_t silence, std::uint32_t maxLostStart,
                          std::uint32_t maxLostEnd);

// 16-bit samples as an 8-bit device plays them: the high byte plus 128.
std::vector<std::uint8_t> EightBitPcm(const std::vector<std::uint8_t>& pcm16);

}  // namespace zarn::test
