#include "encoder/video/motion_search.h"

#include "encoder/video/encoder_kernels.h"

namespace zarn::encoder {

namespace {

struct Search {
  const MotionPlane& plane;
  const std::uint8_t* block;
  int x, y;
  int lowX, highX, lowY, highY;
  int edgeX;  // the rightmost offset with 16 bytes to read from each row of its block
  float lambda;
  const PlaneCosts& costs;
  std::uint32_t (*sad8x8)(const std::uint8_t*, std::uint32_t, const std::uint8_t*, std::uint32_t);
  void (*sad8x8Row)(const std::uint8_t*, std::uint32_t, const std::uint8_t*, std::uint32_t, std::uint32_t*);
  float bestCost = 1e30f;
  int bestX = 0, bestY = 0;
  std::uint32_t bestSad = 0;
  // Offsets already tried, one bit each.
  std::uint32_t tried[31] = {};

  bool Inside(int dx, int dy) const { return dx >= lowX && dx <= highX && dy >= lowY && dy <= highY; }

  const std::uint8_t* Reference(int dx, int dy) const {
    return plane.reference + static_cast<std::ptrdiff_t>(y + dy) * plane.pitch + (x + dx);
  }

  // Weighs an inside offset not tried yet, with its SAD; true when it is the best so far.
  bool Weigh(int dx, int dy, std::uint32_t sad) {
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

  // Marks an offset tried; false when it lies outside or was tried before.
  bool Fresh(int dx, int dy) {
    if (!Inside(dx, dy)) return false;
    std::uint32_t& row = tried[dy + 15];
    const std::uint32_t bit = 1u << (dx + 15);
    if (row & bit) return false;
    row |= bit;
    return true;
  }

  bool Try(int dx, int dy) {
    if (!Fresh(dx, dy)) return false;
    return Weigh(dx, dy, sad8x8(block, plane.pitch, Reference(dx, dy), plane.pitch));
  }

  // Tries the offsets fromDx .. toDx of row dy in that order, as Try would, taking the
  // SADs of eight neighbouring offsets at once where the row lets them be read.
  void TryRow(int dy, int fromDx, int toDx) {
    if (dy < lowY || dy > highY) return;
    int dx = fromDx < lowX ? lowX : fromDx;
    const int last = toDx > highX ? highX : toDx;
    while (dx <= last) {
      // The eight offsets read 16 bytes a row: start no further right than edgeX.
      const int start = dx < edgeX ? dx : edgeX;
      if (last - dx < 2 || start < lowX || start + 7 < dx + 2) {
        Try(dx++, dy);
        continue;
      }
      std::uint32_t sads[8];
      sad8x8Row(block, plane.pitch, Reference(start, dy), plane.pitch, sads);
      const int end = start + 7 < last ? start + 7 : last;
      for (; dx <= end; ++dx) {
        if (Fresh(dx, dy)) Weigh(dx, dy, sads[dx - start]);
      }
    }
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
           static_cast<int>(plane.width) - 16 - ix,
           lambda,
           costs,
           Kernels().sad8x8,
           Kernels().sad8x8Row};
  s.Try(0, 0);
  if (exhaustive) {
    for (int dy = s.lowY; dy <= s.highY; ++dy) s.TryRow(dy, s.lowX, s.highX);
  } else {
    for (int k = 0; k < candidateCount; ++k) {
      s.Try(Clamp(candidates[k].dx, s.lowX, s.highX), Clamp(candidates[k].dy, s.lowY, s.highY));
    }
    // Every offset within `window` of the best candidate, then square patterns of
    // falling size around the best so far, each repeated while it moves the best, then
    // the small diamond until it settles.
    {
      const int cx = s.bestX, cy = s.bestY;
      for (int dy = -window; dy <= window; ++dy) s.TryRow(cy + dy, cx - window, cx + window);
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
