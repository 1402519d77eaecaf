// The real-split step in AVX: the same operations as the portable one (real_split.h)
// on eight lanes.
#include "audio/audio_routines.h"
#include "audio/real_split.h"

namespace zarn {

void RealSplitAvx(float* re, float* im, std::uint32_t points, const float* split) {
  RunRealSplit(re, im, points, split);
}

}  // namespace zarn
