#include "sound/sound_output.h"

namespace zarn {

std::uint32_t TotalAudioBytes(std::uint32_t bytesPerSecond, std::uint32_t frameCount,
                              std::uint32_t rateNumerator, std::uint32_t rateDenominator) {
  if (rateNumerator == 0) return 0;
  std::uint64_t total = static_cast<std::uint64_t>(bytesPerSecond) * frameCount;
  total = total * rateDenominator / rateNumerator;
  return static_cast<std::uint32_t>(total);
}

}  // namespace zarn
