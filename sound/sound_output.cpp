#include "sound/sound_output.h"

namespace zarn {

std::uint32_t TotalAudioBytes(std::uint32_t bytesPerSecond, std::uint32_t frameCount,
                              std::uint32_t rateNumerator, std::uint32_t rateDenominator) {
  if (rateNumerator == 0) return 0;
  // bytes per second × frames fits 64 bits. When the product with the denominator does
  // not, the quotient by a 32-bit numerator is beyond 32 bits: like any length too large
  // to hold it saturates, rather than wrapping round to a short one.
  std::uint64_t scaled = 0;
  if (__builtin_mul_overflow(std::uint64_t{bytesPerSecond} * frameCount, std::uint64_t{rateDenominator}, &scaled)) {
    return 0xFFFFFFFFu;
  }
  const std::uint64_t total = scaled / rateNumerator;
  return total > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(total);
}

}  // namespace zarn
