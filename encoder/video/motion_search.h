// Motion search: for a block of the source plane, the offset (-15..15 either way, the
// source block inside the decoded area of the reference plane) whose reference block
// is closest by SAD plus the offset's bits weighted by lambda.
//
// The predictive search starts from a few candidates (no motion, the offsets of the
// blocks around it in this and the previous frame), tries every offset within `window`
// of the best of them and refines the best so far with square patterns of 4, 2 and 1
// pixels, then a small diamond, each while it improves.
// The exhaustive search tries all 961 offsets.
#pragma once
#include <cstdint>

#include "encoder/video/plane_costs.h"

namespace zarn::encoder {

struct MotionVector {
  std::int8_t dx = 0;
  std::int8_t dy = 0;
};

struct MotionPlane {
  const std::uint8_t* source;     // the plane being coded
  const std::uint8_t* reference;  // the reference picture's plane, same pitch
  std::uint32_t pitch;
  std::uint32_t width, height;    // decoded area, multiples of 8
};

struct MotionResult {
  MotionVector vector;
  std::uint32_t sad = 0;
};

MotionResult SearchMotion(const MotionPlane& plane, std::uint32_t x, std::uint32_t y,
                          const MotionVector* candidates, int candidateCount, float lambda,
                          const PlaneCosts& costs, bool exhaustive, int window);

}  // namespace zarn::encoder
