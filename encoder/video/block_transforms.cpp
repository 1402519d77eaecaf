// The transform and residue types of the block decisions: intra and inter transform
// blocks with their quantizer chosen per block, and motion residues with their event
// limit.
#include <cstring>

#include "encoder/video/bit_writer.h"
#include "encoder/video/block_decider.h"
#include "encoder/video/block_decision_parts.h"
#include "encoder/video/coefficient_coder.h"
#include "video/coefficient_placement.h"

namespace zarn::encoder {

using namespace decision;

void BlockDecider::TryIntraTransform(const std::uint8_t target[64], float scale, bool doubled, Candidate& best) {
  if (!Allowed(kIntraTransform, doubled)) return;
  std::int16_t values[64];
  for (int k = 0; k < 64; ++k) values[k] = target[k];
  float transformed[64];
  ForwardTransform(values, transformed);
  const float lambda = lambda_;
  // The distortion is weighed by scale (4 for a doubled block), so its lambda is
  // lambda / scale for the choice of levels.
  const float levelLambda = lambda / scale;
  const int guess = static_cast<int>(doubled ? QuantizerForLambda(levelLambda) : intraGuess_);
  const float typeBits = TypeBits(kIntraTransform, doubled);
  Quantized tried[16];
  float estimate[16];
  auto weigh = [&](int q) {
    QuantizeBlock(transformed, false, static_cast<unsigned>(q), levelLambda, tried[q]);
    estimate[q] = scale * tried[q].distortion +
                  lambda * (typeBits + static_cast<float>(tried[q].acBits) + DcBits(tried[q].dc, intraDc_));
    return estimate[q];
  };
  int low, high;
  const int pick = SearchQuantizers(guess, settings_.quantizerSpread, weigh, tried, low, high);
  auto build = [&](int q, Candidate& trial) {
    SetType(trial.choice, kIntraTransform, doubled);
    BlockChoice& b = trial.choice;
    b.q = static_cast<std::uint8_t>(q);
    b.dc = tried[q].dc;
    b.levels = static_cast<std::uint8_t>(tried[q].levels);
    std::memcpy(b.coded, tried[q].coded, sizeof b.coded);
    ReconstructIntra(tried[q], static_cast<unsigned>(q), trial.recon, 8);
    trial.distortion = Sse64(target, trial.recon);
    trial.cost = estimate[q] - scale * tried[q].distortion + scale * static_cast<float>(trial.distortion);
  };
  KeepTransform(build, tried, pick, low, high, best);
}


void BlockDecider::TryInterTransform(const std::uint8_t target[64], const std::uint8_t prediction[64],
                                     MotionVector mv, Candidate& best) {
  if (!Allowed(kInterTransform, false)) return;
  std::int16_t values[64];
  for (int k = 0; k < 64; ++k) values[k] = static_cast<std::int16_t>(target[k] - prediction[k]);
  float transformed[64];
  ForwardTransform(values, transformed);
  const float lambda = lambda_;
  const int guess = static_cast<int>(interGuess_);
  const float headBits = TypeBits(kInterTransform, false) + MotionBits(mv);
  Quantized tried[16];
  float estimate[16];
  auto weigh = [&](int q) {
    QuantizeBlock(transformed, true, static_cast<unsigned>(q), lambda, tried[q]);
    estimate[q] = tried[q].distortion +
                  lambda * (headBits + static_cast<float>(tried[q].acBits) + DcBits(tried[q].dc, interDc_));
    return estimate[q];
  };
  int low, high;
  const int pick = SearchQuantizers(guess, settings_.quantizerSpread, weigh, tried, low, high);
  if (estimate[pick] >= best.cost) return;
  auto build = [&](int q, Candidate& trial) {
    SetType(trial.choice, kInterTransform, false);
    BlockChoice& b = trial.choice;
    b.dx = mv.dx;
    b.dy = mv.dy;
    b.q = static_cast<std::uint8_t>(q);
    b.dc = tried[q].dc;
    b.levels = static_cast<std::uint8_t>(tried[q].levels);
    std::memcpy(b.coded, tried[q].coded, sizeof b.coded);
    ReconstructInter(tried[q], static_cast<unsigned>(q), prediction, trial.recon, 8);
    trial.distortion = Sse64(target, trial.recon);
    trial.cost = estimate[q] - tried[q].distortion + static_cast<float>(trial.distortion);
  };
  KeepTransform(build, tried, pick, low, high, best);
}

void BlockDecider::TryResidue(const std::uint8_t target[64], const std::uint8_t prediction[64], MotionVector mv,
                              Candidate& best) {
  if (!Allowed(kMotionResidue, false)) return;
  // Worth it only for a few changed pixels: a picture-wide difference is the transform's.
  int difference[64];
  unsigned busy = 0;
  for (int k = 0; k < 64; ++k) {
    difference[k] = target[k] - prediction[k];
    busy += (difference[k] > 3 || difference[k] < -3);
  }
  if (busy == 0 || busy > 10) return;
  const float headBits = TypeBits(kMotionResidue, false) + MotionBits(mv) + 7;
  // At least the 3-bit top level, and a sign and a significance bit per changed pixel.
  if (lambda_ * (headBits + 3 + 2 * static_cast<float>(busy)) >= best.cost) return;
  for (int shift = 0; shift < 3; ++shift) {
    std::int8_t wanted[64];
    std::uint32_t largest = 0;
    unsigned nonzero = 0;
    for (int j = 0; j < 64; ++j) {
      const int p = kCoefficientPlacement[j];
      const int half = (1 << shift) >> 1;
      const int d = difference[p];
      int t = d >= 0 ? ((d + half) >> shift) << shift : -(((-d + half) >> shift) << shift);
      // Keep the pixel inside 0..255 (the decoder's sum wraps) and the value inside 7 bits.
      const int lowest = -prediction[p], highest = 255 - prediction[p];
      t = t < lowest ? lowest : (t > highest ? highest : t);
      t = t < -127 ? -127 : (t > 127 ? 127 : t);
      wanted[j] = static_cast<std::int8_t>(t);
      largest |= static_cast<std::uint32_t>(t < 0 ? -t : t);
      nonzero += t != 0;
    }
    if (largest == 0) continue;
    const unsigned c = BitWidth(largest) - 1;
    const unsigned events = ResidueEvents(wanted);
    const unsigned maxEvents = events < 128 ? events : 128;
    // Every event coded takes a bit, and every value set a sign and a significance bit:
    // a residue already dearer than the best by those alone is not counted out.
    const unsigned leastBits = 3 + maxEvents + (events <= 128 ? nonzero : 0);
    if (lambda_ * (headBits + static_cast<float>(leastBits)) >= best.cost) continue;
    std::int8_t decoded[64];
    BitCounter counter;
    PutResidue(counter, wanted, c, maxEvents, decoded);
    Candidate trial;
    SetType(trial.choice, kMotionResidue, false);
    BlockChoice& b = trial.choice;
    b.dx = mv.dx;
    b.dy = mv.dy;
    b.residueC = static_cast<std::uint8_t>(c);
    b.residueLimit = static_cast<std::uint8_t>(maxEvents - 1);
    for (int j = 0; j < 64; ++j) b.coded[j] = wanted[j];
    std::memcpy(trial.recon, prediction, 64);
    for (int j = 0; j < 64; ++j) {
      std::uint8_t& pixel = trial.recon[kCoefficientPlacement[j]];
      pixel = static_cast<std::uint8_t>(pixel + static_cast<std::uint8_t>(decoded[j]));
    }
    trial.distortion = Sse64(target, trial.recon);
    trial.cost = static_cast<float>(trial.distortion) + lambda_ * (headBits + static_cast<float>(counter.Bits()));
    Keep(trial, best);
  }
}

}  // namespace zarn::encoder
