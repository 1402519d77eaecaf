// Motion search on a plane whose memory ends with its last row (any read past the
// blocks it may take shows under the sanitizers): the exhaustive search finds the offset
// a plain scan of every offset finds, ties going to the first weighed; the predictive
// search finds a whole-plane shift within its window of the candidate it is given.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "encoder/video/motion_search.h"

namespace zarn::encoder {
namespace {

constexpr std::uint32_t kWidth = 56, kHeight = 40;

struct Planes {
  std::vector<std::uint8_t> source = std::vector<std::uint8_t>(kWidth * kHeight), reference = source;
  // The source is the reference moved by (shiftX, shiftY), with a little noise; the
  // reference is noise, or smooth waves (where an offset near the right one is near it
  // in cost too).
  Planes(int shiftX, int shiftY, std::uint32_t seed, bool smooth = false) {
    std::mt19937 random(seed);
    for (std::uint32_t k = 0; k < reference.size(); ++k) {
      const double x = static_cast<double>(k % kWidth), y = static_cast<double>(k / kWidth);
      reference[k] = smooth ? static_cast<std::uint8_t>(128 + 60 * std::sin(x / 5) * std::cos(y / 4) + random() % 4)
                            : static_cast<std::uint8_t>(random() % 200 + 20);
    }
    for (std::uint32_t y = 0; y < kHeight; ++y) {
      for (std::uint32_t x = 0; x < kWidth; ++x) {
        const int sx = static_cast<int>(x) + shiftX, sy = static_cast<int>(y) + shiftY;
        const bool inside = sx >= 0 && sy >= 0 && sx < static_cast<int>(kWidth) && sy < static_cast<int>(kHeight);
        source[y * kWidth + x] = inside ? static_cast<std::uint8_t>(reference[sy * kWidth + sx] + random() % 3)
                                        : static_cast<std::uint8_t>(random());
      }
    }
  }
  MotionPlane Plane() const { return {source.data(), reference.data(), kWidth, kWidth, kHeight}; }
};

PlaneCosts Costs() {
  PlaneCosts costs{};
  for (int v = -15; v <= 15; ++v) costs.motion[0][v + 15] = costs.motion[1][v + 15] = 1.0f + static_cast<float>(v < 0 ? -v : v);
  return costs;
}

std::uint32_t Sad(const MotionPlane& p, int x, int y, int dx, int dy) {
  std::uint32_t sum = 0;
  for (int r = 0; r < 8; ++r) {
    for (int c = 0; c < 8; ++c) {
      const int a = p.source[(y + r) * static_cast<int>(p.pitch) + x + c];
      const int b = p.reference[(y + dy + r) * static_cast<int>(p.pitch) + x + dx + c];
      sum += static_cast<std::uint32_t>(a > b ? a - b : b - a);
    }
  }
  return sum;
}

TEST(MotionSearch, ExhaustiveFindsWhatEveryOffsetScannedFinds) {
  const PlaneCosts costs = Costs();
  for (const float lambda : {0.0f, 3.0f}) {
    const Planes planes(3, -2, 5);
    const MotionPlane p = planes.Plane();
    for (int y = 0; y + 8 <= static_cast<int>(kHeight); y += 8) {
      for (int x = 0; x + 8 <= static_cast<int>(kWidth); x += 8) {
        // (0, 0) first, then every offset row by row; the first of equal costs stays.
        int bestX = 0, bestY = 0;
        float best = static_cast<float>(Sad(p, x, y, 0, 0)) + lambda * costs.Motion(0, 0);
        for (int dy = -15; dy <= 15; ++dy) {
          for (int dx = -15; dx <= 15; ++dx) {
            if (x + dx < 0 || y + dy < 0 || x + dx + 8 > static_cast<int>(kWidth) || y + dy + 8 > static_cast<int>(kHeight)) continue;
            const float cost = static_cast<float>(Sad(p, x, y, dx, dy)) + lambda * costs.Motion(dx, dy);
            if (cost < best) best = cost, bestX = dx, bestY = dy;
          }
        }
        const MotionResult found = SearchMotion(p, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                                                nullptr, 0, lambda, costs, true, 0);
        EXPECT_EQ(found.vector.dx, bestX) << x << "," << y << " lambda " << lambda;
        EXPECT_EQ(found.vector.dy, bestY) << x << "," << y << " lambda " << lambda;
        EXPECT_EQ(found.sad, Sad(p, x, y, bestX, bestY));
      }
    }
  }
}

TEST(MotionSearch, PredictiveFindsAShiftNearItsCandidate) {
  const PlaneCosts costs = Costs();
  for (const int window : {1, 2, 3}) {
    const Planes planes(-5, 4, 9, true);
    const MotionPlane p = planes.Plane();
    const MotionVector near[1] = {{-4, 3}};
    // Blocks whose shifted source lies inside the plane, the right and bottom edges too.
    for (std::uint32_t y = 8; y + 8 <= kHeight - 4; y += 8) {
      for (std::uint32_t x = 8; x + 8 <= kWidth; x += 8) {
        const MotionResult found = SearchMotion(p, x, y, near, 1, 1.0f, costs, false, window);
        EXPECT_EQ(found.vector.dx, -5) << x << "," << y << " window " << window;
        EXPECT_EQ(found.vector.dy, 4) << x << "," << y << " window " << window;
      }
    }
  }
}

}  // namespace
}  // namespace zarn::encoder
