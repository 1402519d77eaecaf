// The lookahead: a quick look at every picture before it is coded, on a half-size copy
// of its luma cut into 8x8 blocks (16x16 pixels of the picture each).
//
// For each block it estimates what the block costs coded alone (the Hadamard sum of
// its detail: every coefficient but the mean) and coded from the picture before (the
// same sum over the difference from the best offset found there, the difference's mean
// left out, so that a fade, which shifts whole areas by a level, is cheap to predict);
// a block is never taken as dearer than coded alone, since an inter frame may code
// any block without the reference.
//
// From these figures over the frames ahead it tells:
//  - cuts: a frame the previous one hardly predicts, while the frame after it is
//    predicted well from it. A fade, a zoom or a dissolve is predicted in part all the
//    way along, and a flash is not followed by a frame it predicts (nor is the picture
//    after it, back in the scene, a cut), so none of them is a cut;
//  - how much later frames take from each block (the propagation): a block the next
//    frame copies passes on its worth, plus what the frames after take from it through
//    that frame, in the share the copy saves. The blocks much taken from are worth more
//    bits: their lambda is lowered.
#pragma once
#include <cstdint>
#include <vector>

#include "encoder/video/motion_search.h"

namespace zarn::encoder {

// Half-size blocks of a picture's luma buffer of pitch x rows (multiples of 16; the
// encoder's copy of the picture fills it all, repeating the edges).
struct LookaheadShape {
  std::uint32_t columns = 0, rows = 0;  // of 8x8 half-size blocks
  std::uint32_t halfWidth = 0, halfHeight = 0;  // the half-size plane
  static LookaheadShape For(std::uint32_t pitch, std::uint32_t rows);
  std::uint32_t Blocks() const { return columns * rows; }
};

// One picture's analysis.
struct LookaheadFrame {
  explicit LookaheadFrame(const LookaheadShape& shape);
  std::vector<std::uint8_t> half;      // halfWidth x halfHeight
  std::vector<std::uint32_t> intra;    // per block: coded alone
  std::vector<std::uint32_t> inter;    // per block: from the previous picture (at most intra)
  std::vector<MotionVector> motion;    // per block, in half-size pixels
  std::vector<float> propagated;       // per block: what later frames take from it
  std::uint64_t intraSum = 0, interSum = 0;
  bool hasPrevious = false;            // inter holds figures (the first picture has none)

  // interSum / intraSum: 0 for a still picture, 1 for one the previous picture does
  // not help at all.
  double PredictedShare() const;
};

class ThreadPool;

// Makes the half-size luma of a picture (its luma buffer at pitch, filled) and its
// block figures against the previous picture's analysis (null
// for none). Rows of blocks run on the pool; the result does not depend on it.
void AnalysePicture(const LookaheadShape& shape, const std::uint8_t* luma, std::uint32_t pitch,
                    const LookaheadFrame* previous, LookaheadFrame& frame, ThreadPool& pool);

// Whether frames[0] is a cut, given the frames after it (count - 1 of them, the
// lookahead; fewer at the end of the pictures) and the frame before it (null when it
// is the first with a previous picture).
bool IsCut(const LookaheadFrame* previous, const LookaheadFrame* const* frames, std::uint32_t count);

// Propagates, from the last frame back to frames[0], what each frame takes from the
// one before it; keys[k] marks frames coded as key frames (they take nothing from the
// one before). Fills every frame's `propagated`.
void Propagate(const LookaheadShape& shape, LookaheadFrame* const* frames, const bool* keys, std::uint32_t count);

// The lambda scale of each block of frames[0] from its propagated worth: 1 for a
// block nothing takes from, falling as (1 + propagated / intra)^-strength, never below
// `lowest`.
void PropagationScales(const LookaheadFrame& frame, float strength, float lowest, float* scales);

// Multiplies each block's lambda scale by its detail against the picture's typical
// detail (the geometric mean of the blocks' intra estimates), to the power `strength`,
// within a quarter and four times.
void ActivityScales(const LookaheadFrame& frame, float strength, float* scales);

}  // namespace zarn::encoder
