// Pieces shared by the files of the block decisions (block_decider.cpp, block_fills.cpp,
// block_transforms.cpp): the candidate bookkeeping of every type.
#pragma once
#include <cstdint>

#include "encoder/video/block_decider.h"
#include "encoder/video/forward_transform.h"
#include "encoder/video/encoder_kernels.h"

namespace zarn::encoder::decision {

inline std::uint32_t Sse64(const std::uint8_t* a, const std::uint8_t* b) { return Kernels().sse8x8(a, 8, b, 8); }

// A fresh choice of a type, as an 8x8 block or as the drawing of a Doubled one.
inline void SetType(BlockChoice& choice, std::uint8_t type, bool doubled) {
  choice = BlockChoice{};
  choice.type = doubled ? static_cast<std::uint8_t>(kDoubled) : type;
  choice.sub = doubled ? type : 0;
}

// Keeps a candidate when it costs less than the best so far.
inline void Keep(const Candidate& trial, Candidate& best) {
  if (trial.cost < best.cost) best = trial;
}

// The quantizer of a transform block: weigh(q) quantizes with q and returns its
// estimated cost. Every quantizer within spread of the first guess is weighed, from
// the finest; a block left without AC stays so at coarser quantizers (they differ
// only in their DC, which is no better for it), so the search stops there. [low, high]
// gets the quantizers weighed; returns the best.
template <typename Weigh>
int SearchQuantizers(int guess, int spread, Weigh& weigh, const Quantized* tried, int& low, int& high) {
  low = guess - spread < 0 ? 0 : guess - spread;
  high = guess + spread > 15 ? 15 : guess + spread;
  int pick = -1;
  float least = 0;
  for (int q = low; q <= high; ++q) {
    const float cost = weigh(q);
    if (pick < 0 || cost < least) pick = q, least = cost;
    if (tried[q].levels == 0) {
      high = q;
      break;
    }
  }
  return pick;
}

// Keeps the transform block of the quantizer picked by estimate. Results outside
// 0..255 wrap in the decoder: when the block came out much worse than estimated, every
// quantizer tried is weighed by its real result.
template <typename Build>
void KeepTransform(Build& build, const Quantized* tried, int pick, int low, int high, Candidate& best) {
  Candidate trial;
  build(pick, trial);
  if (static_cast<float>(trial.distortion) > 2 * tried[pick].distortion + 64 && low < high) {
    for (int q = low; q <= high; ++q) {
      if (q == pick) continue;
      Candidate other;
      build(q, other);
      Keep(other, trial);
    }
  }
  Keep(trial, best);
}

}  // namespace zarn::encoder::decision
