/*
 * Builds random video frames by drawing block contents from one std::mt19937 and passing them to
 * the plane builder. MakeVideoFrame takes the plane sizes from PlaneGeometryFor and calls
 * MakePlaneRows for each plane it writes; that walks the block grid, chooses a type for each
 * position and lets Block or DoubledSub fill it in. The generator is shared by reference
 * throughout, so adding, removing or reordering a draw changes what comes after it for the same
 * seed. The type and motion of the preceding block are carried along a plane to make areas of
 * alike blocks.
 */
#include "tests/support/video_frame_maker.h"

#include "video/plane_set.h"

#include <algorithm>

namespace zarn::test {

namespace {

using Kind = ValueStreamKind;

// Both ends are included, and low must not exceed high.
int Uniform(std::mt19937& random, int low, int high) {
  return std::uniform_int_distribution<int>(low, high)(random);
}

// Early-revision planes draw from 1..255, so colour 0 does not occur in them.
std::uint8_t Colour(std::mt19937& random, bool early) {
  return static_cast<std::uint8_t>(Uniform(random, early ? 1 : 0, 255));
}

// Index 0 stays zero because the DC value is passed to the block constructors separately. Zero
// levels must return early: below, levels - 1 would become -1 and be used as a shift count.
CodedCoefficients Coefficients(std::mt19937& random, unsigned levels, unsigned count) {
  CodedCoefficients coded{};
  if (levels == 0) return coded;
  // A uniform draw from 0 to 2 * count averages count. Two draws may hit the same index, where the
  // later one overwrites, so the nonzero total can be a little lower.
  const int n = count == 0 ? 0 : Uniform(random, 0, static_cast<int>(2 * count));
  for (int k = 0; k < n; ++k) {
    // Low indexes are likelier, as in real pictures.
    const int j = 1 + std::min(62, static_cast<int>(std::exponential_distribution<double>(1.0 / 12)(random)));
    const int level = std::min(static_cast<int>(levels) - 1,
                               static_cast<int>(std::exponential_distribution<double>(0.7)(random)));
    // The magnitude lies in 2^level .. 2^(level+1) - 1, for example 8..15 for level 3. With level
    // at most levels - 1 it stays below 2^levels, as the transform block constructors require.
    const int magnitude = (1 << level) + Uniform(random, 0, (1 << level) - 1);
    coded[j] = static_cast<std::int16_t>(random() & 1 ? -magnitude : magnitude);
  }
  return coded;
}

// A RunFill block whose runs cover exactly 64 positions (or 63 and a last colour).
VideoBlock RunFill(std::mt19937& random, bool early) {
  std::vector<FillRun> runs;
  std::uint32_t i = 0;
  const std::uint32_t end = random() & 1 ? 63 : 64;
  while (i < end) {
    std::uint32_t count = std::min<std::uint32_t>(end - i, static_cast<std::uint32_t>(Uniform(random, 1, 16)));
    // Runs stop as soon as 63 positions are filled; a 64-position fill must skip past it.
    if (end == 64 && i + count == 63) count = count < 16 ? count + 1 : count - 1;
    FillRun run{(random() % 4) != 0, count, {}};
    // A fill run carries one colour for its whole length, any other run one colour per position.
    for (std::uint32_t k = 0; k < (run.fill ? 1 : count); ++k) run.colours.push_back(Colour(random, early));
    runs.push_back(run);
    i += count;
  }
  return RunFillBlock(static_cast<unsigned>(Uniform(random, 0, 15)), runs, end == 63 ? Colour(random, early) : -1);
}

std::array<std::uint8_t, 8> PatternRows(std::mt19937& random) {
  std::array<std::uint8_t, 8> rows;
  for (std::uint8_t& r : rows) r = static_cast<std::uint8_t>(random());
  return rows;
}

std::array<std::uint8_t, 64> RawPixels(std::mt19937& random, bool early) {
  std::array<std::uint8_t, 64> pixels;
  for (std::uint8_t& p : pixels) p = Colour(random, early);
  return pixels;
}

struct Motion {
  int dx, dy;
};

// An offset keeping the 8x8 source inside the pitch x rows buffer.
Motion RandomMotion(std::mt19937& random, std::uint32_t x, std::uint32_t y, std::uint32_t pitch, std::uint32_t rows) {
  // Needs x + 8 <= pitch, and likewise for y below, or the range would be empty. At x = 632 with
  // pitch 640, highX is 0 and the source can only move left.
  const int lowX = std::max(-15, -static_cast<int>(x)), highX = std::min(15, static_cast<int>(pitch - 8 - x));
  const int lowY = std::max(-15, -static_cast<int>(y)), highY = std::min(15, static_cast<int>(rows - 8 - y));
  return {Uniform(random, lowX, highX), Uniform(random, lowY, highY)};
}

// The motion of the block before when it fits and the picture is coherent, else a new one.
Motion NextMotion(std::mt19937& random, const BlockMix& mix, Motion& last, std::uint32_t x, std::uint32_t y,
                  std::uint32_t pitch, std::uint32_t rows) {
  const int sx = static_cast<int>(x) + last.dx, sy = static_cast<int>(y) + last.dy;
  const bool fits = sx >= 0 && sy >= 0 && sx <= static_cast<int>(pitch - 8) && sy <= static_cast<int>(rows - 8);
  // The coherence draw happens only when the old offset fits. A new offset is stored through last,
  // so following motion blocks continue from it.
  if (!fits || std::uniform_real_distribution<double>(0, 1)(random) >= mix.coherence) {
    last = RandomMotion(random, x, y, pitch, rows);
  }
  return last;
}

// Type 1 must be handled by the caller: here it would fall to the default and become a plain copy.
// The level count is drawn before the switch, even for types that ignore it.
VideoBlock Block(int type, std::mt19937& random, const BlockMix& mix, std::uint32_t x, std::uint32_t y,
                 std::uint32_t pitch, std::uint32_t rows, bool early, Motion& lastMotion) {
  const unsigned levels = static_cast<unsigned>(Uniform(random, 0, static_cast<int>(mix.maxLevels)));
  switch (type) {
    case 2: {
      const Motion m = NextMotion(random, mix, lastMotion, x, y, pitch, rows);
      return MotionCopyBlock(m.dx, m.dy);
    }
    case 3: return RunFill(random, early);
    case 4: {
      const Motion m = NextMotion(random, mix, lastMotion, x, y, pitch, rows);
      const unsigned c = static_cast<unsigned>(Uniform(random, 0, 6));
      Residue residue{};
      for (int k = Uniform(random, 0, 12); k > 0; --k) {
        // The largest magnitude is 2^(c+1) - 1: 1 for c = 0 and 127 for c = 6, which still fits
        // int8_t.
        const int magnitude = Uniform(random, 1, (2 << c) - 1);
        residue[Uniform(random, 0, 63)] = static_cast<std::int8_t>(random() & 1 ? -magnitude : magnitude);
      }
      return MotionResidueBlock(m.dx, m.dy, 127, c, residue);
    }
    case 5:
      return IntraTransformBlock(static_cast<std::int16_t>(Uniform(random, 0, 2047)),
                                 Coefficients(random, levels, mix.coefficientCount), levels,
                                 static_cast<unsigned>(Uniform(random, 0, 15)));
    case 6: return SolidFillBlock(Colour(random, early));
    case 7: {
      const Motion m = NextMotion(random, mix, lastMotion, x, y, pitch, rows);
      return InterTransformBlock(m.dx, m.dy, static_cast<std::int16_t>(Uniform(random, -1023, 1023)),
                                 Coefficients(random, levels, mix.coefficientCount), levels,
                                 static_cast<unsigned>(Uniform(random, 0, 15)));
    }
    case 8: return PatternBlock(Colour(random, early), Colour(random, early), PatternRows(random));
    case 9: return RawPixelsBlock(RawPixels(random, early));
    default: return CopyPreviousBlock();
  }
}

VideoBlock DoubledSub(std::mt19937& random, const BlockMix& mix, bool early) {
  // Type 4 stands for a sub-type that takes no values, so it is built from the type number alone.
  // The other five use no motion, which is why the dummy position, 8 x 8 buffer and zero motion
  // passed to Block have no effect.
  static constexpr int kSubTypes[] = {3, 5, 6, 8, 9, 4};
  const int sub = kSubTypes[Uniform(random, 0, 5)];
  if (sub == 4) return DoubledBlock(static_cast<std::uint8_t>(4));
  Motion none{0, 0};
  return DoubledBlock(Block(sub, random, mix, 0, 0, 8, 8, early, none));
}

}  // namespace

// The typical mix is an inter frame of a movie at a few hundred KB/s: over half its
// blocks copied, the rest spread over the other types. The intra frames are key
// frames of such a movie at a higher quality.
BlockMix CopyAndMotionMix() { return {{70, 0, 24, 0, 0, 0, 6, 0, 0, 0}, 5, 4, 0.7}; }
// The weights add up to 100, so each reads as a percentage of the fresh picks.
BlockMix TypicalMix() { return {{55, 2, 16, 2, 3, 4, 8, 5, 4, 1}, 5, 5, 0.7}; }
BlockMix IntraTransformMix() { return {{0, 0, 0, 0, 0, 1, 0, 0, 0, 0}, 7, 8, 0.0}; }

std::vector<std::vector<VideoBlock>> MakePlaneRows(std::uint32_t width, std::uint32_t height, std::uint32_t pitch,
                                                   std::uint32_t rows, const BlockMix& mix, bool earlyRevision,
                                                   std::mt19937& random) {
  std::discrete_distribution<int> pick(mix.weights.begin(), mix.weights.end());
  const std::uint32_t columns = width / 8, blockRows = height / 8;
  std::vector<std::vector<VideoBlock>> out(blockRows);
  std::vector<bool> lowerHalf(columns, false);  // columns covered by a Doubled block above
  int lastType = -1;
  Motion lastMotion{0, 0};
  for (std::uint32_t r = 0; r < blockRows; ++r) {
    std::vector<bool> nextLower(columns, false);
    for (std::uint32_t c = 0; c < columns;) {
      // Only the left column of a pair is marked. A Doubled block at columns 4 and 5 of row 2
      // makes row 3 push one lower entry at column 4 and go on at column 6.
      if (lowerHalf[c]) {
        out[r].push_back(DoubledLowerBlock());
        c += 2;
        continue;
      }
      int type = lastType >= 0 && std::uniform_real_distribution<double>(0, 1)(random) < mix.coherence
                     ? lastType
                     : pick(random);
      // Stored before the fallback below, so a Doubled pick that does not fit becomes a copy here
      // while coherence can still repeat type 1 at the next position.
      lastType = type;
      // Starting pairs on even rows alone keeps them from overlapping: the rows holding lower
      // halves are odd and start no pairs of their own.
      const bool doubledFits = r % 2 == 0 && r + 1 < blockRows && c + 1 < columns;
      if (type == 1 && !doubledFits) type = 0;
      if (type == 1) {
        out[r].push_back(DoubledSub(random, mix, earlyRevision));
        nextLower[c] = true;
        c += 2;
        continue;
      }
      out[r].push_back(Block(type, random, mix, 8 * c, 8 * r, pitch, rows, earlyRevision, lastMotion));
      ++c;
    }
    lowerHalf = nextLower;
  }
  return out;
}

BlockMix PreviousPictureMix() {
  BlockMix mix = TypicalMix();
  // The remaining weights need no adjusting, since std::discrete_distribution works with their
  // ratios.
  mix.weights[1] = 0;
  return mix;
}

std::vector<std::uint8_t> MakeVideoFrame(std::uint32_t width, std::uint32_t height, const BlockMix& mix,
                                         bool earlyRevision, bool alpha, bool grayscale, std::mt19937& random) {
  const PlaneGeometry g = PlaneGeometryFor(width, height);
  const std::uint32_t chromaPitch = g.chromaPitch, chromaRows = g.chromaRows;
  const std::uint32_t lumaPitch = g.lumaPitch, lumaRows = g.lumaRows;
  // Rounds up to whole blocks: 321 becomes 328, 320 stays.
  const std::uint32_t lumaWidth = (width + 7) & ~7u, lumaHeight = (height + 7) & ~7u;
  VideoPlaneOptions o;
  o.width = lumaWidth;
  o.w16 = lumaPitch;
  o.earlyRevision = earlyRevision;
  // Drawn once per frame; the chroma options are copied from o and so share it.
  o.chunkPerRow = (random() & 1) != 0;
  // Each call draws new blocks, so alpha and luma share their geometry but not their content.
  auto luma = [&]() {
    return BuildVideoPlane(o, MakePlaneRows(lumaWidth, lumaHeight, lumaPitch, lumaRows, mix, earlyRevision, random));
  };
  const std::vector<std::uint8_t> alphaPlane = alpha ? luma() : std::vector<std::uint8_t>{};
  const std::vector<std::uint8_t> lumaPlane = luma();
  std::vector<std::uint8_t> cr, cb;
  if (!grayscale) {
    VideoPlaneOptions co = o;
    // Chroma blocks cover the full pitch, while w16 keeps the luma pitch that the buffers are
    // sized for.
    co.width = chromaPitch;
    cr = BuildVideoPlane(co, MakePlaneRows(chromaPitch, chromaRows, chromaPitch, chromaRows, mix, earlyRevision, random));
    cb = BuildVideoPlane(co, MakePlaneRows(chromaPitch, chromaRows, chromaPitch, chromaRows, mix, earlyRevision, random));
  }
  return BuildVideoFrame(alphaPlane, !earlyRevision, lumaPlane, cr, cb);
}

}  // namespace zarn::test
