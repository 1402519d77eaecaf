#include "encoder/video/motion_search.h"

#include "encoder/video/encoder_kernels.h"

namespace zarn::encoder {

namespace {

struct Search {
  const MotionPlane& plane;
  const std::uint8_t* block;
  int x, y;
  int lowX, highX, lowY, highY;
  float lambda;
  const PlaneCosts& costs;
  std::uint32_t (*sad8x8)(const std::uint8_t*, std::uint32_t, const std::uint8_t*, std::uint32_t);
  float bestCost = 1e30f;
  int bestX = 0, bestY = 0;
  std::uint32_t bestSad = 0;
  // Offsets already tried, one bit each.
  std::uint32_t tried[31] = {};

  bool Inside(int dx, int dy) const { return dx >= lowX && dx <= highX && dy >= lowY && dy <= highY; }

  bool Try(int dx, int dy) {
    if (!Inside(dx, dy)) return false;
    std::uint32_t& row = tried[dy + 15];
    const std::uint32_t bit = 1u << (dx + 15);
    if (row & bit) return false;
    row |= bit;
    const std::uint8_t* ref = plane.reference + static_cast<std::ptrdiff_t>(y + dy) * plane.pitch + (x + dx);
    const std::uint32_t sad = sad8x8(block, plane.pitch, ref, plane.pitch);
    const float cost = static_cast<float>(sad) + lambda * costs.Motion(dx, dy);
    if (cost < bestCost) {
      bestCost = cost;
      bestX = dx;
      bestY = dy;
      bestSad = sad;
      return true;
    }
    return false;
  }
};

int Clamp(int v, int low, int high) { return v < low ? low : (v > high ? high : v); }

}  // namespace

MotionResult SearchMotion(const MotionPlane& plane, std::uint32_t x, std::uint32_t y,
                          const MotionVector* candidates, int candidateCount, float lambda,
                          const PlaneCosts& costs, bool exhaustive, int window) {
  const int ix = static_cast<int>(x), iy = static_cast<int>(y);
  Search s{plane,
           plane.source + static_cast<std::size_t>(y) * plane.pitch + x,
           ix,
           iy,
           -ix > -15 ? -ix : -15,
           Clamp(static_cast<int>(plane.width) - 8 - ix, -15, 15),
           -iy > -15 ? -iy : -15,
           Clamp(static_cast<int>(plane.height) - 8 - iy, -15, 15),
           lambda,
           costs,
           Kernels().sad8x8};
  s.Try(0, 0);
  if (exhaustive) {
    for (int dy = s.lowY; dy <= s.highY; ++dy) {
      for (int dx = s.lowX; dx <= s.highX; ++dx) s.Try(dx, dy);
    }
  } else {
    for (int k = 0; k < candidateCount; ++k) {
      s.Try(Clamp(candidates[k].dx, s.lowX, s.highX), Clamp(candidates[k].dy, s.lowY, s.highY));
    }
    // Every offset within `window` of the best candidate, then square patterns of
    // falling size around the best so far, each repeated while it moves the best, then
    // the small diamond until it settles.
    {
      const int cx = s.bestX, cy = s.bestY;
      for (int dy = -window; dy <= window; ++dy) {
        for (int dx = -window; dx <= window; ++dx) s.Try(cx + dx, cy + dy);
      }
    }
    for (int size : {4, 2, 1}) {
      for (int round = 0; round < 4; ++round) {
        const int cx = s.bestX, cy = s.bestY;
        bool moved = false;
        for (int dy = -size; dy <= size; dy += size) {
          for (int dx = -size; dx <= size; dx += size) {
            if (dx != 0 || dy != 0) moved |= s.Try(cx + dx, cy + dy);
          }
        }
        if (!moved) break;
      }
    }
    for (int step = 0; step < 16; ++step) {
      const int cx = s.bestX, cy = s.bestY;
      bool moved = s.Try(cx + 1, cy);
      moved |= s.Try(cx - 1, cy);
      moved |= s.Try(cx, cy + 1);
      moved |= s.Try(cx, cy - 1);
      if (!moved) break;
    }
  }
  MotionResult result;
  result.vector = {static_cast<std::int8_t>(s.bestX), static_cast<std::int8_t>(s.bestY)};
  result.sad = s.bestSad;
  return result;
}

}  // namespace zarn::encoder
