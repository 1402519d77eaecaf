#include "encoder/audio/band_allocation.h"

#include <algorithm>
#include <cmath>

#include "audio/audio_band_scales.h"

namespace zarn::encoder {

namespace {

// Masking spread between neighbouring critical bands, in dB per band.
constexpr double kSpreadUpDb = 10;    // a band hides noise in the bands above it
constexpr double kSpreadDownDb = 25;  // and less so in the bands below it
// Noise power per sample (in squared 16-bit steps) taken as 0 dB of hearing: a
// full-scale sine plays at 96 dB.
constexpr double kHearingZero = 32767.0 * 32767.0 / 2 / 3.98107170553497e9;
constexpr double kThresholdCapDb = 20;
// Bands quieter than the block's average level by more than the margin and 6 dB more
// get no more precision than that: their noise is lost under the block's.
constexpr double kBlockLevelShare = 0.25;

}  // namespace

double HearingThresholdDb(double hz) {
  const double k = std::max(hz, 20.0) / 1000;
  const double db = 3.64 * std::pow(k, -0.8) - 6.5 * std::exp(-0.6 * (k - 3.3) * (k - 3.3)) +
                    1e-3 * k * k * k * k;
  return std::min(db, kThresholdCapDb);
}

BandAllocator::BandAllocator(const AudioBlockShape& shape) : shape_(shape) {
  for (std::uint32_t u = 0; u < 256; ++u) scales_[u] = static_cast<double>(BandScale(u));
  const std::uint32_t n = shape.blockLength;
  const double binHz = static_cast<double>(shape.rate) * shape.channels / n;
  for (std::uint32_t b = 0; b < shape.bandCount; ++b) {
    const std::uint32_t from = shape.bandBoundaries[b], to = shape.bandBoundaries[b + 1];
    if (to <= from) continue;
    // The most sensitive frequency the band holds as heard: with two channels the
    // upper half of the interleaved spectrum is the channels' difference, mirrored.
    double threshold = 1e9;
    for (std::uint32_t j = from; j < to; ++j) {
      double hz = j * binHz;
      if (hz > shape.rate / 2.0) hz = shape.rate - hz;
      threshold = std::min(threshold, HearingThresholdDb(hz));
    }
    // Noise of e per coefficient over the band's 2 (to - from) coefficients adds
    // 2 e x 2 (to - from) / N to the power of each sample.
    const double coefficients = 2.0 * (to - from);
    floor_[b] = kHearingZero * std::pow(10.0, threshold / 10) * n / (2 * coefficients);
  }
}

void BandAllocator::Allocate(const double* c, double marginDb, std::uint8_t* indexes,
                             bool* dropped) const {
  const std::uint32_t bands = shape_.bandCount;
  double energy[kMaxBlockBands] = {}, peak[kMaxBlockBands] = {};
  for (std::uint32_t b = 0; b < bands; ++b) {
    const std::uint32_t from = 2 * shape_.bandBoundaries[b], to = 2 * shape_.bandBoundaries[b + 1];
    double sum = 0, top = 0;
    for (std::uint32_t k = from; k < to; ++k) {
      sum += c[k] * c[k];
      top = std::max(top, std::fabs(c[k]));
    }
    energy[b] = to > from ? sum / (to - from) : 0;
    peak[b] = top;
  }
  const double up = std::pow(10.0, -kSpreadUpDb / 10), down = std::pow(10.0, -kSpreadDownDb / 10);
  const double margin = std::pow(10.0, -marginDb / 10);
  // Spread energy: the loudest of the band itself and its neighbours, each lowered by
  // the spread per band between them; two sweeps carry it up and down.
  double spread[kMaxBlockBands];
  for (std::uint32_t b = 0; b < bands; ++b) spread[b] = energy[b];
  for (std::uint32_t b = 1; b < bands; ++b) spread[b] = std::max(spread[b], spread[b - 1] * up);
  for (std::uint32_t b = bands - 1; b-- > 0;) spread[b] = std::max(spread[b], spread[b + 1] * down);

  // The block's own level: noise far below it is lost under the block's noise, so
  // bands that quiet are not worth their bits and are dropped.
  double total = 0, count = 0;
  for (std::uint32_t b = 0; b < bands; ++b) {
    const double coefficients = 2.0 * (shape_.bandBoundaries[b + 1] - shape_.bandBoundaries[b]);
    total += energy[b] * coefficients;
    count += coefficients;
  }
  const double level = count > 0 ? total / count * margin * kBlockLevelShare : 0;
  std::uint8_t last = 0;
  for (std::uint32_t b = 0; b < bands; ++b) {
    const double allowed = std::max({spread[b] * margin, floor_[b], level});
    dropped[b] = energy[b] <= allowed || peak[b] == 0;
    if (dropped[b]) {
      indexes[b] = last;  // any index codes zeros; repeating one costs nothing extra
      continue;
    }
    const double step = std::sqrt(12 * allowed);
    // The coarsest scale not above the step, then finer limits from the 15-bit magnitudes.
    auto u = static_cast<std::uint32_t>(std::clamp(std::floor(std::log10(step) / 0.0664), 0.0, 255.0));
    while (u > 0 && scales_[u] > step) --u;
    while (u < 255 && scales_[u + 1] <= step) ++u;
    while (u < 255 && peak[b] / scales_[u] >= 32767.5) ++u;
    indexes[b] = last = static_cast<std::uint8_t>(u);
  }
}

}  // namespace zarn::encoder
