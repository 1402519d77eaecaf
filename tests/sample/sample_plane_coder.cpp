/*
 * Codes one plane as rows of 8x8 blocks and keeps the picture those blocks will leave. CodePlane
 * first tries to reuse samples of the frame before, through CodeFromBefore, and otherwise has
 * CodeAlone pick a solid fill, a transform or raw samples. Whatever is chosen is drawn into shown,
 * which must be passed in again for the next frame, so that errors stay within kTolerance instead
 * of adding up.
 */
#include "tests/sample/sample_plane_coder.h"

#include <algorithm>
#include <cstdlib>

#include "tests/sample/sample_intra_fit.h"

namespace zarn::sample {

namespace {

// The largest difference from the wanted samples a block may have.
constexpr int kTolerance = 2;

BlockSamples Take(const SamplePlane& plane, std::uint32_t x, std::uint32_t y) {
  BlockSamples block;
  for (std::uint32_t r = 0; r < 8; ++r) {
    for (std::uint32_t c = 0; c < 8; ++c) block[8 * r + c] = plane.at(x + c, y + r);
  }
  return block;
}

void Put(SamplePlane& plane, std::uint32_t x, std::uint32_t y, const BlockSamples& block) {
  for (std::uint32_t r = 0; r < 8; ++r) {
    for (std::uint32_t c = 0; c < 8; ++c) plane.at(x + c, y + r) = block[8 * r + c];
  }
}

bool Close(const BlockSamples& a, const BlockSamples& b) {
  for (int i = 0; i < 64; ++i) {
    if (std::abs(a[i] - b[i]) > kTolerance) return false;
  }
  return true;
}

// A block drawn from the picture of the frame before, or none.
bool CodeFromBefore(const SamplePlane& before, std::uint32_t x, std::uint32_t y, const BlockSamples& wanted,
                    std::span<const SampleMotion> motions, test::VideoBlock* block, BlockSamples* drawn) {
  *drawn = Take(before, x, y);
  if (Close(*drawn, wanted)) {
    *block = test::CopyPreviousBlock();
    return true;
  }
  for (const SampleMotion& m : motions) {
    // Moved content at (x, y) came from (x - dx, y - dy); a move is at most 15 samples
    // each way and its source lies inside the plane.
    const int sx = static_cast<int>(x) - m.dx, sy = static_cast<int>(y) - m.dy;
    if ((m.dx == 0 && m.dy == 0) || std::abs(m.dx) > 15 || std::abs(m.dy) > 15 || sx < 0 || sy < 0 || sx + 8 > static_cast<int>(before.width) ||
        sy + 8 > static_cast<int>(before.height)) {
      continue;
    }
    const BlockSamples moved = Take(before, static_cast<std::uint32_t>(sx), static_cast<std::uint32_t>(sy));
    // The vector points from the block to its source, so its signs are turned: with dx = 3 a block
    // at x = 16 reads from 13 and codes -3.
    if (Close(moved, wanted)) {
      *block = test::MotionCopyBlock(-m.dx, -m.dy);
      *drawn = moved;
      return true;
    }
  }
  return false;
}

test::VideoBlock CodeAlone(const BlockSamples& wanted, BlockSamples* drawn) {
  const auto [low, high] = std::minmax_element(wanted.begin(), wanted.end());
  if (*high - *low <= kTolerance) {
    // The rounded middle is at most 1 off: 100 and 102 give 101, 100 and 101 give 101.
    const auto colour = static_cast<std::uint8_t>((*low + *high + 1) / 2);
    drawn->fill(colour);
    return test::SolidFillBlock(colour);
  }
  const IntraFit fit = FitIntraTransform(wanted);
  // The transform's samples wrap to 8 bits, so an overshoot past 255 lands near 0 and fails here;
  // raw samples then code the block without error.
  if (fit.largestError <= kTolerance) {
    *drawn = fit.drawn;
    return test::IntraTransformBlock(fit.dc, fit.coded, fit.levels, 0);
  }
  *drawn = wanted;
  return test::RawPixelsBlock(wanted);
}

}  // namespace

std::vector<std::vector<test::VideoBlock>> CodePlane(const SamplePlane& wanted, SamplePlane& shown,
                                                     std::span<const SampleMotion> motions, bool key) {
  // A copy is needed because Put overwrites shown during the loop, and a motion source may overlap
  // blocks already drawn. Both sides of the plane must be multiples of 8, since Take reads whole
  // blocks unchecked.
  const SamplePlane before = shown;
  std::vector<std::vector<test::VideoBlock>> rows(wanted.height / 8);
  for (std::uint32_t y = 0; y < wanted.height; y += 8) {
    for (std::uint32_t x = 0; x < wanted.width; x += 8) {
      const BlockSamples target = Take(wanted, x, y);
      BlockSamples drawn;
      test::VideoBlock block;
      if (key || !CodeFromBefore(before, x, y, target, motions, &block, &drawn)) {
        block = CodeAlone(target, &drawn);
      }
      Put(shown, x, y, drawn);
      rows[y / 8].push_back(std::move(block));
    }
  }
  return rows;
}

}  // namespace zarn::sample
