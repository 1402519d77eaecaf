/*
 * Estimates on a half-size luma plane what each block costs alone and predicted from the previous
 * picture, then turns these figures into cut decisions and lambda scales. Pictures must be
 * analysed in order, because the search reads the previous frame's half-size plane and motion.
 * IsCut works from the picture sums, while Propagate walks back over analysed frames to fill the
 * worth that PropagationScales reads. ActivityScales multiplies scales already present, so it has
 * to run after they are set.
 */
#include "encoder/video/lookahead.h"

#include <cmath>
#include <cstring>

#include "encoder/video/encoder_kernels.h"
#include "encoder/video/thread_pool.h"

namespace zarn::encoder {

namespace {

// The half-size search reaches 7 pixels either way: 14 in the picture, inside the
// decoder's 15.
constexpr int kRange = 7;
// What a block's own mean costs, and what choosing it says (type, offset): small
// figures in the units of the Hadamard sums, so that still areas are not free and an
// offset is taken only where it helps.
constexpr std::uint32_t kMeanCost = 32;
// With kMeanCost, a block without detail still costs 32 + 24 = 56 alone. An intra figure is
// therefore not 0, which the divisions and logarithms further down depend on.
constexpr std::uint32_t kIntraBlockCost = 24;
constexpr std::uint32_t kInterBlockCost = 8;

// The half-size plane: each sample the mean of a 2x2 square.
void Downscale(const LookaheadShape& shape, const std::uint8_t* luma, std::uint32_t pitch, std::uint8_t* half,
               std::uint32_t firstRow, std::uint32_t endRow) {
  for (std::uint32_t y = firstRow; y < endRow; ++y) {
    std::uint8_t* out = half + std::size_t{y} * shape.halfWidth;
    const std::uint8_t* a = luma + std::size_t{2 * y} * pitch;
    const std::uint8_t* b = a + pitch;
    for (std::uint32_t x = 0; x < shape.halfWidth; ++x) {
      // The 2 rounds to nearest with halves going up: samples 1, 1, 2, 2 add up to 6, and (6 + 2)
      // >> 2 gives 2.
      out[x] = static_cast<std::uint8_t>((a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1] + 2) >> 2);
    }
  }
}

// Writes only its own row's entries and takes its motion candidates from the previous frame and
// from the left, never from the row above, so rows can run at the same time.
void AnalyseRow(const LookaheadShape& shape, const LookaheadFrame* previous, LookaheadFrame& frame,
                std::uint32_t row) {
  const EncoderKernels& kernels = Kernels();
  const std::uint32_t pitch = shape.halfWidth;
  // These limits keep the whole 8x8 reference inside the half-size plane. Row 0 cannot look up at
  // all, and in a plane 240 high row 29 starts at 232, so its highest offset is 240 - 8 - 232 = 0.
  const int lowY = -static_cast<int>(8 * row) > -kRange ? -static_cast<int>(8 * row) : -kRange;
  const int highY = static_cast<int>(shape.halfHeight) - 8 - static_cast<int>(8 * row) < kRange
                        ? static_cast<int>(shape.halfHeight) - 8 - static_cast<int>(8 * row)
                        : kRange;
  MotionVector left{};
  for (std::uint32_t column = 0; column < shape.columns; ++column) {
    const std::uint32_t b = row * shape.columns + column;
    const std::uint8_t* block = frame.half.data() + std::size_t{8 * row} * pitch + 8 * column;
    std::int32_t dc = 0;
    const std::uint32_t intra = kernels.hadamardDetail8x8(block, pitch, nullptr, 0, &dc) + kMeanCost + kIntraBlockCost;
    frame.intra[b] = intra;
    // With nothing to predict from, inter equals intra and the picture's share comes out as 1; the
    // zero vectors give the next picture a valid candidate.
    if (previous == nullptr) {
      frame.inter[b] = intra;
      frame.motion[b] = {};
      continue;
    }
    const int x = static_cast<int>(8 * column);
    const int lowX = -x > -kRange ? -x : -kRange;
    const int highX = static_cast<int>(pitch) - 8 - x < kRange ? static_cast<int>(pitch) - 8 - x : kRange;
    auto inside = [&](MotionVector v) {
      return v.dx >= lowX && v.dx <= highX && v.dy >= lowY && v.dy <= highY;
    };
    // Does no bounds check, so an offset has to pass `inside` first. The distance term adds 2 per
    // pixel of offset, 10 for (3, -2), so that a longer vector must earn its place.
    auto cost = [&](MotionVector v) {
      const std::uint8_t* ref = previous->half.data() + static_cast<std::ptrdiff_t>(8 * row + v.dy) * pitch + x + v.dx;
      return kernels.sad8x8(block, pitch, ref, pitch) + 2u * static_cast<std::uint32_t>((v.dx < 0 ? -v.dx : v.dx) +
                                                                                   (v.dy < 0 ? -v.dy : v.dy));
    };
    MotionVector best{};
    // The zero offset is inside for every block, so there is always a valid best. Later offsets
    // must be strictly cheaper, which leaves ties with the earlier one.
    std::uint32_t bestCost = cost(best);
    for (MotionVector candidate : {previous->motion[b], left}) {
      if (!inside(candidate)) continue;
      const std::uint32_t c = cost(candidate);
      if (c < bestCost) {
        bestCost = c;
        best = candidate;
      }
    }
    // Every offset near the best candidate, then the small diamond until it settles.
    const MotionVector centre = best;
    // The 25 offsets stay around `centre` even while `best` moves, so the window does not drift.
    for (int dy = -2; dy <= 2; ++dy) {
      for (int dx = -2; dx <= 2; ++dx) {
        const MotionVector v{static_cast<std::int8_t>(centre.dx + dx), static_cast<std::int8_t>(centre.dy + dy)};
        if (!inside(v)) continue;
        const std::uint32_t c = cost(v);
        if (c < bestCost) {
          bestCost = c;
          best = v;
        }
      }
    }
    for (int step = 0; step < 8; ++step) {
      // Held fixed for the four tries, so a step moves to the cheapest neighbour, one pixel away;
      // a step that moves nowhere ends the search.
      const MotionVector from = best;
      for (MotionVector d : {MotionVector{1, 0}, MotionVector{-1, 0}, MotionVector{0, 1}, MotionVector{0, -1}}) {
        const MotionVector v{static_cast<std::int8_t>(from.dx + d.dx), static_cast<std::int8_t>(from.dy + d.dy)};
        if (!inside(v)) continue;
        const std::uint32_t c = cost(v);
        if (c < bestCost) {
          bestCost = c;
          best = v;
        }
      }
      if (best.dx == from.dx && best.dy == from.dy) break;
    }
    // The search compared plain SADs, but the figure kept is the Hadamard sum of the difference,
    // the same measure as `intra`, so that the two can be compared.
    const std::uint8_t* ref = previous->half.data() + static_cast<std::ptrdiff_t>(8 * row + best.dy) * pitch + x + best.dx;
    std::int32_t difference = 0;
    std::uint32_t inter = kernels.hadamardDetail8x8(block, pitch, ref, pitch, &difference) + kInterBlockCost;
    // A mean the difference keeps (a fade) costs as much as a block's own.
    if (difference > 64 || difference < -64) inter += kMeanCost;
    frame.inter[b] = inter < intra ? inter : intra;
    // Kept even where intra was cheaper, as it still serves as a candidate for the next block and
    // the next picture.
    frame.motion[b] = best;
    left = best;
  }
}

}  // namespace

LookaheadShape LookaheadShape::For(std::uint32_t pitch, std::uint32_t rows) {
  // Divisions round down, so any remainder narrower than a block is left out. A 640x480 buffer
  // gives a 320x240 plane of 40x30 blocks.
  LookaheadShape s;
  s.halfWidth = pitch / 2;
  s.halfHeight = rows / 2;
  s.columns = s.halfWidth / 8;
  s.rows = s.halfHeight / 8;
  return s;
}

LookaheadFrame::LookaheadFrame(const LookaheadShape& shape)
    : half(std::size_t{shape.halfWidth} * shape.halfHeight),
      intra(shape.Blocks()),
      inter(shape.Blocks()),
      motion(shape.Blocks()),
      propagated(shape.Blocks()) {}

double LookaheadFrame::PredictedShare() const {
  return intraSum != 0 ? static_cast<double>(interSum) / static_cast<double>(intraSum) : 1.0;
}

void AnalysePicture(const LookaheadShape& shape, const std::uint8_t* luma, std::uint32_t pitch,
                    const LookaheadFrame* previous, LookaheadFrame& frame, ThreadPool& pool) {
  pool.Run(shape.rows, [&](std::uint32_t row, std::uint32_t) {
    Downscale(shape, luma, pitch, frame.half.data(), 8 * row, 8 * row + 8);
  });
  pool.Run(shape.rows, [&](std::uint32_t row, std::uint32_t) { AnalyseRow(shape, previous, frame, row); });
  // Summed after the rows are done instead of inside them, so they share no counter. This needs
  // Run to return only when every row has finished.
  frame.intraSum = frame.interSum = 0;
  for (std::uint32_t b = 0; b < shape.Blocks(); ++b) {
    frame.intraSum += frame.intra[b];
    frame.interSum += frame.inter[b];
  }
  frame.hasPrevious = previous != nullptr;
}

bool IsCut(const LookaheadFrame* previous, const LookaheadFrame* const* frames, std::uint32_t count) {
  if (count == 0 || !frames[0]->hasPrevious) return false;
  // The way back from a flash: the picture before was itself one its own previous
  // picture hardly predicted.
  if (previous != nullptr && previous->hasPrevious && previous->PredictedShare() >= 0.8) return false;
  const double share = frames[0]->PredictedShare();
  // With no following frame to tell a cut from a fade, the share alone decides and has to be
  // higher.
  if (count < 2) return share >= 0.9;
  const double next = frames[1]->PredictedShare();
  // A share of 0.85 followed by 0.6 is a cut; followed by 0.8, as in a steady fade, it is not.
  return share >= 0.8 && next <= 0.75 && share - next >= 0.15;
}

void Propagate(const LookaheadShape& shape, LookaheadFrame* const* frames, const bool* keys, std::uint32_t count) {
  for (std::uint32_t k = 0; k < count; ++k) {
    std::fill(frames[k]->propagated.begin(), frames[k]->propagated.end(), 0.0f);
  }
  const int columns = static_cast<int>(shape.columns), rows = static_cast<int>(shape.rows);
  // Goes from count - 1 down to 1, so a frame has received everything from later frames before it
  // passes its own worth back.
  for (std::uint32_t k = count; k-- > 1;) {
    if (keys[k]) continue;
    const LookaheadFrame& frame = *frames[k];
    LookaheadFrame& before = *frames[k - 1];
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < columns; ++c) {
        const std::size_t b = static_cast<std::size_t>(r * columns + c);
        const float intra = static_cast<float>(frame.intra[b]), inter = static_cast<float>(frame.inter[b]);
        if (inter >= intra) continue;
        // With intra 200, inter 50 and 100 already propagated, the copy saves three quarters, so
        // 300 x 150 / 200 = 225 passes back.
        const float amount = (frame.propagated[b] + intra) * (intra - inter) / intra;
        // The source block at 8 x (c, r) + motion overlaps up to four blocks.
        const int x = 8 * c + frame.motion[b].dx, y = 8 * r + frame.motion[b].dy;
        // For column 1 and a motion of -3, x is 5: the source covers pixels 5 to 12, three in
        // column 0 and five in column 1, matching 8 - fx = 3 and fx = 5.
        const int bx = x >> 3, by = y >> 3, fx = x & 7, fy = y & 7;
        const float weights[4] = {static_cast<float>((8 - fx) * (8 - fy)), static_cast<float>(fx * (8 - fy)),
                                  static_cast<float>((8 - fx) * fy), static_cast<float>(fx * fy)};
        for (int k2 = 0; k2 < 4; ++k2) {
          const int tx = bx + (k2 & 1), ty = by + (k2 >> 1);
          // A source aligned with the last column has bx + 1 equal to `columns`, which is no valid
          // index; its weight is 0 and it is skipped.
          if (weights[k2] == 0 || tx < 0 || ty < 0 || tx >= columns || ty >= rows) continue;
          // The four weights add up to 64, so the shares together make up the whole amount.
          before.propagated[static_cast<std::size_t>(ty * columns + tx)] += amount * weights[k2] / 64.0f;
        }
      }
    }
  }
}

void PropagationScales(const LookaheadFrame& frame, float strength, float lowest, float* scales) {
  for (std::size_t b = 0; b < frame.intra.size(); ++b) {
    const float ratio = frame.propagated[b] / static_cast<float>(frame.intra[b]);
    // At strength 0.5, a block whose propagated worth is three times its intra cost gets 4^-0.5 =
    // 0.5.
    const float scale = std::pow(1.0f + ratio, -strength);
    scales[b] = scale < lowest ? lowest : scale;
  }
}

void ActivityScales(const LookaheadFrame& frame, float strength, float* scales) {
  const std::size_t blocks = frame.intra.size();
  if (blocks == 0) return;
  double logs = 0;
  for (std::uint32_t cost : frame.intra) logs += std::log(static_cast<double>(cost));
  // The mean of the logarithms is the logarithm of the geometric mean, so a few very detailed
  // blocks pull it less than they would a plain average.
  const double typical = logs / static_cast<double>(blocks);
  for (std::size_t b = 0; b < blocks; ++b) {
    // Equals (cost / typical)^strength. Costs of 100 and 400 have a typical cost of 200, so
    // strength 0.5 gives factors of about 0.71 and 1.41.
    const double factor = std::exp(static_cast<double>(strength) * (std::log(static_cast<double>(frame.intra[b])) - typical));
    scales[b] *= static_cast<float>(factor < 0.25 ? 0.25 : (factor > 4 ? 4 : factor));
  }
}

}  // namespace zarn::encoder
