// The masking model that picks a quantizer index for each band of a block.
//
// Each band's allowed noise follows the loudness around it: a loud band hides noise in
// its neighbours, more readily in the bands above it (10 dB less per band) than below
// (25 dB less per band), and nothing below the threshold of hearing needs coding. The
// allowed noise of a band, per coefficient, is the largest of its own and its
// neighbours' spread energy, lowered by the setting's noise margin, and never below the
// hearing floor. A band whose energy is below its allowed noise is dropped (all zero);
// the others get the coarsest quantizer whose rounding noise (step squared / 12) stays
// within the allowance and whose largest magnitude still fits 15 bits.
#pragma once
#include <cstdint>

#include "encoder/audio/audio_block_shape.h"

namespace zarn::encoder {

class BandAllocator {
 public:
  explicit BandAllocator(const AudioBlockShape& shape);

  // For the packed spectrum c (N values; c[0] and c[1] are coded apart) and a noise
  // margin in dB below the masking level: fills indexes[b] and dropped[b] for every band.
  void Allocate(const double* c, double marginDb, std::uint8_t* indexes, bool* dropped) const;

 private:
  AudioBlockShape shape_;
  double floor_[kMaxBlockBands] = {};   // hearing floor, noise energy per coefficient
  double scales_[256] = {};             // the decoder's band scales
};

// The threshold of hearing in dB (a quiet room), capped at 20 dB so that deep bass and
// the top octave are never dropped from loud music; used for the hearing floor.
double HearingThresholdDb(double hz);

}  // namespace zarn::encoder
