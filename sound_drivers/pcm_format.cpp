/*
 * Estimates a movie's audio bytes from a byte rate and its frame count and frame rate, capping
 * oversized byte rates at 32 bits.
 */
#include "sound_drivers/pcm_format.h"

#include "core/movie.h"
#include "sound/sound_output.h"

namespace zarn {

std::uint32_t MovieAudioBytes(std::uint64_t bytesPerSecond, const Movie* movie) {
  if (!movie) return 0xFFFFFFFFu;
  // One zero among these three falls back to the header's pair, never a mix.
  const bool scaled = movie->rateNumerator != 0 && movie->rateDenominator != 0 && movie->headerRateNumerator != 0;
  const std::uint32_t numerator = scaled ? movie->rateNumerator : movie->headerRateNumerator;
  const std::uint32_t denominator = scaled ? movie->rateDenominator : movie->headerRateDenominator;
  const std::uint32_t bps = bytesPerSecond > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(bytesPerSecond);
  return TotalAudioBytes(bps, movie->frameCount, numerator, denominator);
}

}  // namespace zarn
