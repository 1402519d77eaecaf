/*
 * Decides how each block of a plane is coded by weighing squared error plus lambda times the
 * estimated bits. The estimates depend on what precedes the block in its row, so a row begins with
 * StartRow, and each choice made must go through Commit before the next block is priced. Decide
 * tries the reference picture first and the intra types only if the result is still dear;
 * DecideDoubled prices one half-size drawing for a 16x16 area against a given limit. Both set
 * lambda for their own position first.
 */
#include "encoder/video/block_decider.h"

#include <cmath>
#include <cstring>

#include "encoder/video/bit_writer.h"
#include "encoder/video/block_decision_parts.h"

namespace zarn::encoder {

using namespace decision;

namespace {

// Packs the block into rows of 8 with no gaps. The whole block must lie inside the plane, as
// nothing is checked here.
void LoadBlock(const std::uint8_t* plane, std::uint32_t pitch, std::uint32_t x, std::uint32_t y, std::uint8_t out[64]) {
  const std::uint8_t* p = plane + static_cast<std::size_t>(y) * pitch + x;
  for (int r = 0; r < 8; ++r) std::memcpy(out + 8 * r, p + r * pitch, 8);
}

void Upsample(const std::uint8_t half[64], std::uint8_t full[256]) {
  for (int r = 0; r < 16; ++r) {
    for (int c = 0; c < 16; ++c) full[16 * r + c] = half[8 * (r / 2) + c / 2];
  }
}

// Sums the four 8x8 quadrants of two 16x16 areas stored 16 to a row; they start at offsets 0, 8,
// 128 and 136.
std::uint32_t Sse256(const std::uint8_t* a, const std::uint8_t* b) {
  std::uint32_t sum = 0;
  for (int k = 0; k < 4; ++k) {
    const int offset = (k / 2) * 8 * 16 + (k % 2) * 8;
    sum += Kernels().sse8x8(a + offset, 16, b + offset, 16);
  }
  return sum;
}

}  // namespace

BlockDecider::BlockDecider(const DecisionSettings& settings, const PlaneCosts& costs, const PlaneInput& input)
    : settings_(settings), costs_(costs), input_(input) {
  SetLambda(settings.lambda);
}

// An unchanged lambda leaves the current quantizer guesses alone; a new one resets both to the
// same starting point.
void BlockDecider::SetLambda(float lambda) {
  if (lambda == lambda_) return;
  lambda_ = lambda;
  intraGuess_ = interGuess_ = QuantizerForLambda(lambda);
}

// The scale map holds one factor per 8x8 block. A doubled area takes the mean of its four, so 1,
// 1, 2 and 4 double lambda; it reads the next column and row, which must exist.
void BlockDecider::UseLambdaAt(std::uint32_t x, std::uint32_t y, bool doubled) {
  const float* scale = input_.lambdaScale;
  if (scale == nullptr) {
    SetLambda(settings_.lambda);
    return;
  }
  const std::uint32_t columns = input_.shape.Columns(), c = x / 8, r = y / 8;
  float s = scale[r * columns + c];
  if (doubled) s = 0.25f * (s + scale[r * columns + c + 1] + scale[(r + 1) * columns + c] + scale[(r + 1) * columns + c + 1]);
  SetLambda(settings_.lambda * s);
}

void BlockDecider::StartRow() {
  // The context and DC carried from the previous row are not known while rows are
  // decided side by side; a mid-grey start is as good a guess as any.
  context_ = settings_.earlyRevision ? 0 : 8;
  // Matches no block type, so the first block of a row pays the full price of its type.
  lastType_ = 0xFF;
  intraDc_ = 1024;
  interDc_ = 0;
}

// Half a bit for no change; otherwise the magnitude's width and one bit more. A step of -5 costs
// 0.5 + 3 + 1 = 4.5 bits.
float BlockDecider::DcBits(std::int32_t dc, std::int32_t previous) const {
  const std::int32_t d = dc - previous;
  const std::uint32_t m = static_cast<std::uint32_t>(d < 0 ? -d : d);
  return 0.5f + (m != 0 ? static_cast<float>(BitWidth(m)) + 1.0f : 0.0f);
}

// A forced vector is free, so a motion copy then competes on its error and type bits alone.
float BlockDecider::MotionBits(MotionVector mv) const {
  return forced_ ? 0.0f : costs_.Motion(mv.dx, mv.dy);
}

// Null lifts the forcing. The vector is copied, so the pointer need not outlive the call.
void BlockDecider::ForceMotion(const MotionVector* motion) {
  forced_ = motion != nullptr;
  if (forced_) forcedMotion_ = *motion;
}

// Carries the chosen block's effect to the next estimates. A block without colours leaves the
// context as it was, and the intra and inter DC values are followed separately. The lower entry of
// a Doubled block changes neither DC.
void BlockDecider::Commit(const BlockChoice& choice) {
  lastType_ = choice.type;
  if (choice.colourCount > 0) context_ = costs_.contextAfter[choice.colours[choice.colourCount - 1]];
  const std::uint8_t t = choice.DrawingType();
  if (t == kIntraTransform && choice.type != kDoubled) intraDc_ = choice.dc;
  if (choice.IsDoubledUpper() && choice.sub == kIntraTransform) intraDc_ = choice.dc;
  if (choice.type == kInterTransform) interDc_ = choice.dc;
}

// A type that repeats the one before it in the stream mostly goes in a run symbol that
// stands for 4 to 32 of them: it costs a fraction of a bit.
constexpr float kRepeatedTypeBits = 0.5f;

// A doubled block has two entries, upper and lower, hence twice the type's price plus one
// sub-type; it gets no discount for repetition.
float BlockDecider::TypeBits(std::uint8_t type, bool doubled) const {
  if (doubled) return 2 * costs_.type[kDoubled] + costs_.sub[type];
  return type == lastType_ ? kRepeatedTypeBits : costs_.type[type];
}

// The scale weighs the pixel error: 1 for a plain block, 4 for a half-size one, where each pixel
// stands for four.
void BlockDecider::IntraModes(const std::uint8_t target[64], float scale, bool doubled, Candidate& best) {
  TrySolid(target, scale, doubled, best);
  TryPattern(target, scale, doubled, best);
  TryIntraTransform(target, scale, doubled, best);
  TryRunFill(target, scale, doubled, best);
  TryRaw(target, scale, doubled, best);
}

// With reuse set, a known memo stands in for the intra search. Nothing checks that it belongs to
// this block or this lambda, so the caller must see to that.
void BlockDecider::Decide(std::uint32_t x, std::uint32_t y, const MotionVector* candidates, int candidateCount,
                          Candidate& best, MotionVector& motion, CostSums& sums, IntraMemo* memo, bool reuse) {
  std::uint8_t target[64];
  LoadBlock(input_.source, input_.pitch, x, y, target);
  // Higher than any real cost; if it is still there at the end, no allowed type could code the
  // block.
  best.cost = 1e30f;
  UseLambdaAt(x, y, false);
  const float lambda = lambda_;
  motion = {};
  if (input_.reference != nullptr) {
    const std::uint32_t pitch = input_.pitch;
    if (Allowed(kCopyPrevious, false)) {
      Candidate trial;
      SetType(trial.choice, kCopyPrevious, false);
      LoadBlock(input_.reference, pitch, x, y, trial.recon);
      trial.distortion = Sse64(target, trial.recon);
      trial.cost = static_cast<float>(trial.distortion) + lambda * TypeBits(kCopyPrevious, false);
      Keep(trial, best);
    }
    // A copy that is as good as exact ends the search.
    if (best.cost > lambda * (TypeBits(kCopyPrevious, false) + 1.0f)) {
      // Reached when the plain copy is not allowed or its squared error exceeds lambda, the worth
      // of one bit.
      bool motionTypes = (settings_.allowedTypes & ((1u << kMotionCopy) | (1u << kMotionResidue) |
                                                    (1u << kInterTransform))) != 0;
      // Signed sums are needed: x = 0 with dx = -3 must give -3, where unsigned arithmetic would
      // wrap round and pass the test against zero.
      if (forced_) {
        // A forced motion whose source leaves the plane rules the motion types out here.
        const int sx = static_cast<int>(x) + forcedMotion_.dx, sy = static_cast<int>(y) + forcedMotion_.dy;
        motionTypes = motionTypes && sx >= 0 && sy >= 0 && sx + 8 <= static_cast<int>(input_.shape.width) &&
                      sy + 8 <= static_cast<int>(input_.shape.height);
      }
      if (motionTypes) {
        const MotionPlane plane{input_.source, input_.reference, pitch, input_.shape.width, input_.shape.height};
        if (forced_) {
          motion = forcedMotion_;
        } else {
          // Lambda weighs bits against squared error; its root brings the weight to the scale of
          // plain differences, so lambda 100 gives 7.
          motion = SearchMotion(plane, x, y, candidates, candidateCount, 0.7f * std::sqrt(lambda), costs_,
                                settings_.exhaustiveMotion, settings_.motionWindow)
                       .vector;
        }
        std::uint8_t prediction[64];
        // No bounds check here: a forced vector has passed the one above, and a searched one must
        // point inside the plane.
        LoadBlock(input_.reference, pitch, static_cast<std::uint32_t>(static_cast<int>(x) + motion.dx),
                  static_cast<std::uint32_t>(static_cast<int>(y) + motion.dy), prediction);
        if (Allowed(kMotionCopy, false)) {
          Candidate trial;
          SetType(trial.choice, kMotionCopy, false);
          trial.choice.dx = motion.dx;
          trial.choice.dy = motion.dy;
          std::memcpy(trial.recon, prediction, 64);
          trial.distortion = Sse64(target, trial.recon);
          trial.cost = static_cast<float>(trial.distortion) +
                       lambda * (TypeBits(kMotionCopy, false) + MotionBits(motion));
          Keep(trial, best);
        }
        // The costlier motion types are tried only while the best so far is worth more than this
        // many bits.
        if (best.cost > lambda * settings_.interAfterBits) {
          TryInterTransform(target, prediction, motion, best);
          TryResidue(target, prediction, motion, best);
        }
      }
    }
  }
  if (memo != nullptr && reuse && memo->known) {
    Keep(memo->best, best);
  } else if (input_.reference == nullptr || best.cost > lambda * settings_.intraAfterBits) {
    // The intra result is built apart from best, so the memo holds the cheapest intra choice even
    // when an inter type wins.
    Candidate local;
    Candidate& intra = memo != nullptr ? memo->best : local;
    intra.cost = 1e30f;
    IntraModes(target, 1.0f, false, intra);
    sums.intra += static_cast<double>(intra.cost);
    if (memo != nullptr) memo->known = true;
    Keep(intra, best);
  } else {
    sums.intra += static_cast<double>(best.cost + lambda * 8);  // not weighed: taken as somewhat dearer
  }
  sums.inter += static_cast<double>(best.cost);
  // A block that no allowed type can code (only Doubled allowed, or only types that
  // need the reference in a key frame) takes a solid fill.
  if (best.cost >= 1e29f) {
    // A temporary decider works on a copy of the settings with solid fill allowed. It needs this
    // block's context and lambda handed over, since its constructor knows only the unscaled
    // lambda.
    DecisionSettings fallback = settings_;
    fallback.allowedTypes |= 1u << kSolidFill;
    BlockDecider solid(fallback, costs_, input_);
    solid.context_ = context_;
    solid.SetLambda(lambda_);
    solid.TrySolid(target, 1.0f, false, best);
  }
}

// False means doubling is not allowed, cannot beat the limit or found no drawing. True does not
// promise a cost below the limit, so the caller still has to compare. The 16x16 area must lie
// inside the plane.
bool BlockDecider::DecideDoubled(std::uint32_t x, std::uint32_t y, float limit, Candidate& best) {
  if ((settings_.allowedTypes & (1u << kDoubled)) == 0) return false;
  UseLambdaAt(x, y, true);
  const float lambda = lambda_;
  // Its bits alone may already cost more than the four blocks it would replace.
  const float leastBits = 2 * costs_.type[kDoubled] + 4;
  if (lambda * leastBits >= limit) return false;
  std::uint8_t full[256], half[64];
  const std::uint8_t* p = input_.source + static_cast<std::size_t>(y) * input_.pitch + x;
  for (int r = 0; r < 16; ++r) std::memcpy(full + 16 * r, p + r * input_.pitch, 16);
  for (int r = 0; r < 8; ++r) {
    for (int c = 0; c < 8; ++c) {
      // Averages each 2x2 square, rounding to nearest: 10, 11, 11 and 12 sum to 44, and 46 / 4
      // gives 11.
      const int sum = full[32 * r + 2 * c] + full[32 * r + 2 * c + 1] + full[32 * r + 16 + 2 * c] + full[32 * r + 17 + 2 * c];
      half[8 * r + c] = static_cast<std::uint8_t>((sum + 2) / 4);
    }
  }
  std::uint8_t up[256];
  Upsample(half, up);
  // The rounded mean is the best single value for its four pixels, so no doubled drawing can have
  // a smaller error than this.
  const std::uint32_t floor = Sse256(full, up);
  if (static_cast<float>(floor) + lambda * leastBits >= limit) return false;
  Candidate sub;
  IntraModes(half, 4.0f, true, sub);
  if (sub.cost >= 1e29f) return false;
  // The real error of the chosen drawing, over the whole area.
  Upsample(sub.recon, up);
  const std::uint32_t distortion = Sse256(full, up);
  best.choice = sub.choice;
  // Here recon must hold 256 bytes, where a plain block uses 64.
  std::memcpy(best.recon, up, 256);
  best.distortion = distortion;
  // Swaps the estimated error for the real one and keeps the bits: cost 700 with half-size error
  // 100 and real error 520 becomes 700 - 400 + 520 = 820.
  best.cost = sub.cost - 4.0f * static_cast<float>(sub.distortion) + static_cast<float>(distortion);
  return true;
}

}  // namespace zarn::encoder
