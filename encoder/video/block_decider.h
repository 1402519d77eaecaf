// The choice of one block's type and contents by rate-distortion cost: distortion
// (squared error) plus lambda times the block's bits, counted from the plane's codes.
//
// Every type is weighed where it can win: copies and motion copies with the offset of
// the motion search, motion residues and inter transform blocks over that offset,
// solid fills, two-colour patterns (a two-level clustering of the block), raw pixels,
// run fills over the fill scans, and intra transform blocks with the quantizer chosen
// per block around the one lambda suggests. Doubled blocks weigh the same drawing
// types on the 16x16 area taken down to 8x8.
#pragma once
#include <cstdint>

#include "encoder/video/block_choice.h"
#include "encoder/video/motion_search.h"
#include "encoder/video/plane_costs.h"
#include "encoder/video/plane_writer.h"

namespace zarn::encoder {

struct DecisionSettings {
  float lambda = 20.0f;
  std::uint32_t allowedTypes = 0x3FF;  // bit t: block type t may be chosen
  std::uint32_t allowedSubTypes = (1u << 3) | (1u << 5) | (1u << 6) | (1u << 8) | (1u << 9);
  int quantizerSpread = 1;        // quantizers tried either side of the first guess
  int runFillScans = 4;           // fill scans tried (1..16)
  unsigned runFillColours = 16;   // RunFill is tried for blocks of at most this many distinct values
  bool exhaustiveMotion = false;
  int motionWindow = 4;           // the predictive search tries all offsets this near its best candidate
  bool earlyRevision = false;     // stored colour 0 cannot be sent
  // In inter frames the intra types are weighed only when the best inter cost exceeds
  // lambda times this many bits (0: always).
  float intraAfterBits = 0.0f;
  // Inter transform and residue blocks are weighed only when the best copy costs more
  // than lambda times this many bits.
  float interAfterBits = 12.0f;
  // Rows decided again with their most common offset: 2 always, 1 when most of the
  // moving blocks take it, 0 never.
  std::uint32_t uniformRows = 2;
};

struct PlaneInput {
  const std::uint8_t* source;     // the plane to code, decoded area filled
  const std::uint8_t* reference;  // the previous picture's plane; null for a key frame
  std::uint32_t pitch;
  PlaneShape shape;
  // Each 8x8 block's lambda as a multiple of the plane's (Rows() x Columns()); null
  // for the plane's lambda everywhere.
  const float* lambdaScale = nullptr;
  // Each 8x8 block's offset as the lookahead found it (Rows() x Columns()), a first
  // candidate for the motion search; null for none.
  const MotionVector* seeds = nullptr;
};

struct Candidate {
  BlockChoice choice;
  float cost = 1e30f;
  std::uint32_t distortion = 0;
  std::uint8_t recon[256];  // 8x8 in rows of 8, or 16x16 in rows of 16 for Doubled
};

// The best intra choice of a block, kept from its first decision for a second one of
// the same block with another motion: the intra types do not read the motion.
struct IntraMemo {
  bool known = false;
  Candidate best;
};

// Sums over a plane for the key-frame choice: the cost of every block as chosen (the
// reference allowed), and by the best type that does not read the reference.
struct CostSums {
  double inter = 0;
  double intra = 0;
};

class BlockDecider {
 public:
  BlockDecider(const DecisionSettings& settings, const PlaneCosts& costs, const PlaneInput& input);

  // The context of the decisions that follow in stream order (the previous colour
  // and DC values), at a row start.
  void StartRow();
  // The best single 8x8 block at (x, y). With a memo, the intra choice weighed is kept
  // there, or taken from it when `reuse` is set and it holds one.
  void Decide(std::uint32_t x, std::uint32_t y, const MotionVector* candidates, int candidateCount,
              Candidate& best, MotionVector& motion, CostSums& sums, IntraMemo* memo = nullptr, bool reuse = false);
  // The best Doubled block for the 16x16 area at (x, y), if one may cost less than
  // limit; false otherwise.
  bool DecideDoubled(std::uint32_t x, std::uint32_t y, float limit, Candidate& best);
  // With a motion, the decisions that follow use it for every type with motion and
  // count its bits as nothing (a row of one motion takes a fill chunk); null ends that.
  void ForceMotion(const MotionVector* motion);
  // The lambda of the block at (x, y) (of the 16x16 area there when doubled).
  float LambdaAt(std::uint32_t x, std::uint32_t y) const {
    const float* scale = input_.lambdaScale;
    return scale == nullptr ? settings_.lambda : settings_.lambda * scale[(y / 8) * input_.shape.Columns() + x / 8];
  }
  // Takes note of a chosen block for the stream context of the next decisions.
  void Commit(const BlockChoice& choice);

 private:
  void IntraModes(const std::uint8_t target[64], float distortionScale, bool doubled, Candidate& best);
  void TrySolid(const std::uint8_t target[64], float scale, bool doubled, Candidate& best);
  void TryPattern(const std::uint8_t target[64], float scale, bool doubled, Candidate& best);
  void TryRaw(const std::uint8_t target[64], float scale, bool doubled, Candidate& best);
  void TryRunFill(const std::uint8_t target[64], float scale, bool doubled, Candidate& best);
  // The bits of a block's values along a fill scan in runs of equal values, as they are.
  float PlainRunBits(const std::uint8_t target[64], const std::uint8_t* order) const;
  void TryIntraTransform(const std::uint8_t target[64], float scale, bool doubled, Candidate& best);
  void TryInterTransform(const std::uint8_t target[64], const std::uint8_t prediction[64], MotionVector mv,
                         Candidate& best);
  void TryResidue(const std::uint8_t target[64], const std::uint8_t prediction[64], MotionVector mv, Candidate& best);
  void SetLambda(float lambda);
  void UseLambdaAt(std::uint32_t x, std::uint32_t y, bool doubled);
  // A colour as the block may store it (the early revisions cannot store 0).
  std::uint8_t Storable(int colour) const {
    const int low = settings_.earlyRevision ? 1 : 0;
    return static_cast<std::uint8_t>(colour < low ? low : (colour > 255 ? 255 : colour));
  }
  float TypeBits(std::uint8_t type, bool doubled) const;
  float MotionBits(MotionVector mv) const;
  float DcBits(std::int32_t dc, std::int32_t previous) const;
  bool Allowed(std::uint8_t type, bool doubled) const {
    return doubled ? (settings_.allowedSubTypes >> type) & 1 : (settings_.allowedTypes >> type) & 1;
  }

  const DecisionSettings& settings_;
  const PlaneCosts& costs_;
  const PlaneInput& input_;
  float lambda_ = -1;                 // the block's
  unsigned intraGuess_ = 0, interGuess_ = 0;  // first quantizer guesses for lambda_
  std::uint32_t context_ = 0;
  std::uint8_t lastType_ = 0xFF;  // the type of the block before in the stream
  bool forced_ = false;
  MotionVector forcedMotion_;
  std::int32_t intraDc_ = 1024;
  std::int32_t interDc_ = 0;
};

}  // namespace zarn::encoder
