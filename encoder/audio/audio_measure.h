// How close a decoded signal is to the original: the signal-to-noise ratio over the
// whole signal and the segmental one (the mean over short segments, which weighs quiet
// passages as much as loud ones).
#pragma once
#include <cstdint>
#include <span>

namespace zarn::encoder {

// 10 log10(signal energy / noise energy) over the samples both have; 200 when they are
// the same.
double SnrDb(std::span<const std::int16_t> original, std::span<const std::int16_t> decoded);

// The mean over whole segments of `segment` samples of each segment's ratio, clamped
// to -10..80 dB, leaving out segments whose original is quieter than one step (silence).
// 80 when no segment counts.
double SegmentalSnrDb(std::span<const std::int16_t> original, std::span<const std::int16_t> decoded,
                      std::size_t segment);

}  // namespace zarn::encoder
