/*
 * Adds up squared samples and squared differences of two signals over a range, then turns the sums
 * into decibels, once over the common length or per segment and averaged.
 */
#include "encoder/audio/audio_measure.h"

#include <algorithm>
#include <cmath>

namespace zarn::encoder {

namespace {

struct Energies {
  double signal = 0, noise = 0;
};

Energies Measure(std::span<const std::int16_t> original, std::span<const std::int16_t> decoded,
                 std::size_t from, std::size_t to) {
  Energies e;
  for (std::size_t i = from; i < to; ++i) {
    const double d = static_cast<double>(original[i]) - decoded[i];
    e.signal += static_cast<double>(original[i]) * original[i];
    e.noise += d * d;
  }
  return e;
}

}  // namespace

double SnrDb(std::span<const std::int16_t> original, std::span<const std::int16_t> decoded) {
  const Energies e = Measure(original, decoded, 0, std::min(original.size(), decoded.size()));
  // Squares of whole numbers sum to exactly 0 only when no sample differs or none exist, so the
  // test can be exact, and it avoids dividing by 0.
  if (e.noise == 0) return 200;
  return 10 * std::log10(std::max(e.signal, 1e-9) / e.noise);
}

double SegmentalSnrDb(std::span<const std::int16_t> original, std::span<const std::int16_t> decoded,
                      std::size_t segment) {
  const std::size_t size = std::min(original.size(), decoded.size());
  double sum = 0;
  std::size_t counted = 0;
  // With a segment of 0 the position would never advance.
  for (std::size_t at = 0; segment != 0 && at + segment <= size; at += segment) {
    const Energies e = Measure(original, decoded, at, at + segment);
    // For a segment of 4, samples 1, 1, 1, 0 sum to 3 and are skipped.
    if (e.signal < static_cast<double>(segment)) continue;
    sum += std::clamp(10 * std::log10(e.signal / std::max(e.noise, 1e-9)), -10.0, 80.0);
    ++counted;
  }
  return counted ? sum / static_cast<double>(counted) : 80;
}

}  // namespace zarn::encoder
