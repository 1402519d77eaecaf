#include "encoder/video/block_decider.h"

#include <cmath>
#include <cstring>

#include "encoder/video/bit_writer.h"
#include "encoder/video/coefficient_coder.h"
#include "encoder/video/forward_transform.h"
#include "encoder/video/pixel_metrics.h"
#include "video/coefficient_placement.h"
#include "video/fill_scans.h"

namespace zarn::venc {

namespace {

// The fill scans in the order they are tried: column and row serpentines first.
constexpr std::uint8_t kScanOrder[16] = {0, 7, 5, 15, 10, 3, 1, 2, 4, 6, 8, 9, 11, 12, 13, 14};
// A RunFill may take at most this many runs, so a row of them fits the Runs buffer.
constexpr unsigned kMaxRuns = 48;

std::uint32_t Sse64(const std::uint8_t* a, const std::uint8_t* b) { return BlockSse(a, 8, b, 8); }

void LoadBlock(const std::uint8_t* plane, std::uint32_t pitch, std::uint32_t x, std::uint32_t y, std::uint8_t out[64]) {
  const std::uint8_t* p = plane + static_cast<std::size_t>(y) * pitch + x;
  for (int r = 0; r < 8; ++r) std::memcpy(out + 8 * r, p + r * pitch, 8);
}

void Upsample(const std::uint8_t half[64], std::uint8_t full[256]) {
  for (int r = 0; r < 16; ++r) {
    for (int c = 0; c < 16; ++c) full[16 * r + c] = half[8 * (r / 2) + c / 2];
  }
}

std::uint32_t Sse256(const std::uint8_t* a, const std::uint8_t* b) {
  std::uint32_t sum = 0;
  for (int k = 0; k < 4; ++k) {
    const int offset = (k / 2) * 8 * 16 + (k % 2) * 8;
    sum += BlockSse(a + offset, 16, b + offset, 16);
  }
  return sum;
}

}  // namespace

BlockDecider::BlockDecider(const DecisionSettings& settings, const PlaneCosts& costs, const PlaneInput& input)
    : settings_(settings), costs_(costs), input_(input), intraGuess_(QuantizerForLambda(settings.lambda)),
      interGuess_(intraGuess_) {}

void BlockDecider::StartRow() {
  // The context and DC carried from the previous row are not known while rows are
  // decided side by side; a mid-grey start is as good a guess as any.
  context_ = settings_.earlyRevision ? 0 : 8;
  lastType_ = 0xFF;
  intraDc_ = 1024;
  interDc_ = 0;
}

std::uint8_t BlockDecider::Storable(int colour) const {
  const int low = settings_.earlyRevision ? 1 : 0;
  return static_cast<std::uint8_t>(colour < low ? low : (colour > 255 ? 255 : colour));
}

float BlockDecider::DcBits(std::int32_t dc, std::int32_t previous) const {
  const std::int32_t d = dc - previous;
  const std::uint32_t m = static_cast<std::uint32_t>(d < 0 ? -d : d);
  return 0.5f + (m != 0 ? static_cast<float>(BitWidth(m)) + 1.0f : 0.0f);
}

float BlockDecider::MotionBits(MotionVector mv) const {
  return forced_ ? 0.0f : costs_.Motion(mv.dx, mv.dy);
}

void BlockDecider::ForceMotion(const MotionVector* motion) {
  forced_ = motion != nullptr;
  if (forced_) forcedMotion_ = *motion;
}

void BlockDecider::Commit(const BlockChoice& choice) {
  lastType_ = choice.type;
  if (choice.colourCount > 0) context_ = costs_.contextAfter[choice.colours[choice.colourCount - 1]];
  const std::uint8_t t = choice.DrawingType();
  if (t == kIntraTransform && choice.type != kDoubled) intraDc_ = choice.dc;
  if (choice.IsDoubledUpper() && choice.sub == kIntraTransform) intraDc_ = choice.dc;
  if (choice.type == kInterTransform) interDc_ = choice.dc;
}

// A type that repeats the one before it in the stream mostly goes in a run symbol that
// stands for 4 to 32 of them: it costs a fraction of a bit.
constexpr float kRepeatedTypeBits = 0.5f;

float BlockDecider::TypeBits(std::uint8_t type, bool doubled) const {
  if (doubled) return 2 * costs_.type[kDoubled] + costs_.sub[type];
  return type == lastType_ ? kRepeatedTypeBits : costs_.type[type];
}

static void SetType(BlockChoice& choice, std::uint8_t type, bool doubled) {
  choice = BlockChoice{};
  choice.type = doubled ? static_cast<std::uint8_t>(kDoubled) : type;
  choice.sub = doubled ? type : 0;
}

// Keeps a candidate when it costs less than the best so far.
static void Keep(const Candidate& trial, Candidate& best) {
  if (trial.cost < best.cost) best = trial;
}

// Keeps the transform block of the quantizer picked by estimate. Results outside
// 0..255 wrap in the decoder: when the block came out much worse than estimated, every
// quantizer tried is weighed by its real result.
template <typename Build>
static void KeepTransform(Build& build, const Quantized* tried, int pick, int low, int high, Candidate& best) {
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

void BlockDecider::TrySolid(const std::uint8_t target[64], float scale, bool doubled, Candidate& best) {
  if (!Allowed(kSolidFill, doubled)) return;
  std::int32_t sum = 0;
  for (int k = 0; k < 64; ++k) sum += target[k];
  const std::uint8_t c = Storable((sum + 32) / 64);
  Candidate trial;
  SetType(trial.choice, kSolidFill, doubled);
  trial.choice.colourCount = 1;
  trial.choice.colours[0] = c;
  std::memset(trial.recon, c, 64);
  trial.distortion = Sse64(target, trial.recon);
  trial.cost = scale * static_cast<float>(trial.distortion) +
               settings_.lambda * (TypeBits(kSolidFill, doubled) + costs_.Colour(context_, c));
  Keep(trial, best);
}

void BlockDecider::TryPattern(const std::uint8_t target[64], float scale, bool doubled, Candidate& best) {
  if (!Allowed(kTwoColourPattern, doubled)) return;
  int low = 255, high = 0;
  for (int k = 0; k < 64; ++k) {
    low = target[k] < low ? target[k] : low;
    high = target[k] > high ? target[k] : high;
  }
  if (low == high) return;
  // Two-level clustering: split at the midpoint of the two means until it settles.
  int threshold = (low + high) / 2;
  int c0 = low, c1 = high;
  for (int pass = 0; pass < 4; ++pass) {
    int sum0 = 0, sum1 = 0, n0 = 0, n1 = 0;
    for (int k = 0; k < 64; ++k) {
      if (target[k] > threshold) {
        sum1 += target[k];
        ++n1;
      } else {
        sum0 += target[k];
        ++n0;
      }
    }
    if (n0 == 0 || n1 == 0) break;
    c0 = (sum0 + n0 / 2) / n0;
    c1 = (sum1 + n1 / 2) / n1;
    const int next = (c0 + c1) / 2;
    if (next == threshold) break;
    threshold = next;
  }
  Candidate trial;
  SetType(trial.choice, kTwoColourPattern, doubled);
  const std::uint8_t s0 = Storable(c0), s1 = Storable(c1);
  trial.choice.colourCount = 2;
  trial.choice.colours[0] = s0;
  trial.choice.colours[1] = s1;
  float bits = TypeBits(kTwoColourPattern, doubled) + costs_.Colour(context_, s0) +
               costs_.Colour(costs_.contextAfter[s0], s1);
  for (int r = 0; r < 8; ++r) {
    std::uint8_t row = 0;
    for (int k = 0; k < 8; ++k) {
      const int v = target[8 * r + k];
      const int d0 = v - s0, d1 = v - s1;
      const bool second = d1 * d1 < d0 * d0;
      row = static_cast<std::uint8_t>(row | (second ? 1u << k : 0u));
      trial.recon[8 * r + k] = second ? s1 : s0;
    }
    trial.choice.patterns[r] = row;
    bits += costs_.pattern[row];
  }
  trial.distortion = Sse64(target, trial.recon);
  trial.cost = scale * static_cast<float>(trial.distortion) + settings_.lambda * bits;
  Keep(trial, best);
}

void BlockDecider::TryRaw(const std::uint8_t target[64], float scale, bool doubled, Candidate& best) {
  if (!Allowed(kRawPixels, doubled)) return;
  float bits = TypeBits(kRawPixels, doubled);
  std::uint32_t context = context_;
  for (int k = 0; k < 64; ++k) {
    const std::uint8_t c = Storable(target[k]);
    bits += costs_.Colour(context, c);
    context = costs_.contextAfter[c];
  }
  if (settings_.lambda * bits >= best.cost) return;
  Candidate trial;
  SetType(trial.choice, kRawPixels, doubled);
  trial.choice.colourCount = 64;
  for (int k = 0; k < 64; ++k) trial.choice.colours[k] = trial.recon[k] = Storable(target[k]);
  trial.distortion = Sse64(target, trial.recon);
  trial.cost = scale * static_cast<float>(trial.distortion) + settings_.lambda * bits;
  Keep(trial, best);
}

void BlockDecider::TryRunFill(const std::uint8_t target[64], float scale, bool doubled, Candidate& best) {
  if (!Allowed(kRunFill, doubled)) return;
  {
    std::uint32_t seen[8] = {};
    unsigned distinct = 0;
    for (int k = 0; k < 64; ++k) {
      std::uint32_t& word = seen[target[k] >> 5];
      const std::uint32_t bit = 1u << (target[k] & 31);
      distinct += (word & bit) == 0;
      word |= bit;
    }
    if (distinct > settings_.runFillColours) return;
    // Runs pay only where neighbours repeat; and every distinct value takes a run.
    unsigned repeats = 0;
    for (int r = 0; r < 8; ++r) {
      for (int c = 0; c < 8; ++c) {
        const int k = 8 * r + c;
        repeats += (c < 7 && target[k] == target[k + 1]) + (r < 7 && target[k] == target[k + 8]);
      }
    }
    if (repeats < 56) return;  // half of the 112 neighbour pairs
    float cheapestRun = costs_.run[0], cheapestColour = 1e30f;
    for (float bits : costs_.run) cheapestRun = bits < cheapestRun ? bits : cheapestRun;
    for (float bits : costs_.colourAlone) cheapestColour = bits < cheapestColour ? bits : cheapestColour;
    const float floor = settings_.lambda * (TypeBits(kRunFill, doubled) + 4 +
                                            static_cast<float>(distinct) * (1 + cheapestRun + cheapestColour));
    if (floor >= best.cost) return;
  }
  const float lambda = settings_.lambda;
  const float typeBits = TypeBits(kRunFill, doubled) + 4;  // and the scan number
  int scans = settings_.runFillScans < 1 ? 1 : (settings_.runFillScans > 16 ? 16 : settings_.runFillScans);
  for (int s = 0; s < scans; ++s) {
    const std::uint8_t scan = kScanOrder[s];
    const std::uint8_t* order = kFillScans[scan];
    std::uint8_t v[64];
    std::int32_t sum[65], squares[65];
    float colourBits[65];
    sum[0] = squares[0] = 0;
    colourBits[0] = 0;
    for (int i = 0; i < 64; ++i) {
      v[i] = Storable(target[order[i]]);
      sum[i + 1] = sum[i] + target[order[i]];
      squares[i + 1] = squares[i] + target[order[i]] * target[order[i]];
      colourBits[i + 1] = colourBits[i] + costs_.colourAlone[v[i]];
    }
    // cost[i]: the cheapest way to cover the first i positions of the scan.
    float cost[65];
    std::uint8_t from[65], fill[65], runs[65];
    for (int i = 0; i <= 64; ++i) cost[i] = 1e30f;
    cost[0] = 0;
    runs[0] = 0;
    // Runs that already cost more than the best block so far end the search from a
    // position: longer runs only add colours (as they are) or error (filled).
    const float limit = best.cost - lambda * typeBits;
    for (int i = 0; i < 63; ++i) {
      if (cost[i] >= limit) continue;
      const int longest = 64 - i < 16 ? 64 - i : 16;
      bool literalAlive = true, fillAlive = true;
      for (int length = 1; length <= longest && (literalAlive || fillAlive); ++length) {
        const int end = i + length;
        const float runBits = 1 + costs_.run[length - 1];
        // As the values are.
        const float literal = cost[i] + lambda * (runBits + colourBits[end] - colourBits[i]);
        literalAlive = literalAlive && literal < limit;
        if (literalAlive && literal < cost[end]) {
          cost[end] = literal;
          from[end] = static_cast<std::uint8_t>(i);
          fill[end] = 0;
          runs[end] = static_cast<std::uint8_t>(runs[i] + 1);
        }
        if (length == 1 || !fillAlive) continue;
        // One colour for the run: their mean.
        const std::int32_t s1 = sum[end] - sum[i];
        const std::uint8_t c = Storable((s1 + length / 2) / length);
        const std::int32_t d = squares[end] - squares[i] - 2 * c * s1 + length * c * c;
        const float error = cost[i] + scale * static_cast<float>(d);
        fillAlive = error < limit;
        const float filled = error + lambda * (runBits + costs_.colourAlone[c]);
        if (filled < cost[end]) {
          cost[end] = filled;
          from[end] = static_cast<std::uint8_t>(i);
          fill[end] = 1;
          runs[end] = static_cast<std::uint8_t>(runs[i] + 1);
        }
      }
    }
    // Runs that stop at 63 positions leave the last one a colour of its own.
    bool lastAlone = false;
    float total = cost[64];
    if (cost[63] < 1e29f) {
      const float alone = cost[63] + lambda * costs_.colourAlone[v[63]];
      if (alone < total) {
        total = alone;
        lastAlone = true;
      }
    }
    total += lambda * typeBits;
    const int end = lastAlone ? 63 : 64;
    if (total >= best.cost || runs[end] > kMaxRuns) continue;
    Candidate trial;
    SetType(trial.choice, kRunFill, doubled);
    BlockChoice& b = trial.choice;
    b.scan = scan;
    // The runs from the back, then reversed into stream order.
    int ends[64];
    int count = 0;
    for (int at = end; at > 0; at = from[at]) ends[count++] = at;
    b.runCount = static_cast<std::uint8_t>(count);
    unsigned colours = 0;
    for (int k = 0; k < count; ++k) {
      const int stop = ends[count - 1 - k];
      const int start = from[stop];
      const int length = stop - start;
      b.runs[k] = static_cast<std::uint8_t>(length - 1);
      if (fill[stop]) {
        b.runFillBits |= std::uint64_t{1} << k;
        const std::uint8_t c = Storable((sum[stop] - sum[start] + length / 2) / length);
        b.colours[colours++] = c;
        for (int i = start; i < stop; ++i) trial.recon[order[i]] = c;
      } else {
        for (int i = start; i < stop; ++i) trial.recon[order[i]] = b.colours[colours++] = v[i];
      }
    }
    if (lastAlone) trial.recon[order[63]] = b.colours[colours++] = v[63];
    b.colourCount = static_cast<std::uint8_t>(colours);
    trial.distortion = Sse64(target, trial.recon);
    trial.cost = total;
    Keep(trial, best);
  }
}

void BlockDecider::TryIntraTransform(const std::uint8_t target[64], float scale, bool doubled, Candidate& best) {
  if (!Allowed(kIntraTransform, doubled)) return;
  std::int16_t values[64];
  for (int k = 0; k < 64; ++k) values[k] = target[k];
  float transformed[64];
  ForwardTransform(values, transformed);
  const float lambda = settings_.lambda;
  // The distortion is weighed by scale (4 for a doubled block), so its lambda is
  // lambda / scale for the choice of levels.
  const float levelLambda = lambda / scale;
  const int guess = static_cast<int>(doubled ? QuantizerForLambda(levelLambda) : intraGuess_);
  const float typeBits = TypeBits(kIntraTransform, doubled);
  Quantized tried[16];
  float estimate[16];
  int low = guess - settings_.quantizerSpread, high = guess + settings_.quantizerSpread;
  low = low < 0 ? 0 : low;
  high = high > 15 ? 15 : high;
  int pick = -1;
  for (int q = low; q <= high; ++q) {
    QuantizeBlock(transformed, false, static_cast<unsigned>(q), levelLambda, tried[q]);
    estimate[q] = scale * tried[q].distortion +
                  lambda * (typeBits + static_cast<float>(tried[q].acBits) + DcBits(tried[q].dc, intraDc_));
    if (pick < 0 || estimate[q] < estimate[pick]) pick = q;
  }
  auto build = [&](int q, Candidate& trial) {
    SetType(trial.choice, kIntraTransform, doubled);
    BlockChoice& b = trial.choice;
    b.q = static_cast<std::uint8_t>(q);
    b.dc = tried[q].dc;
    b.levels = static_cast<std::uint8_t>(tried[q].levels);
    std::memcpy(b.coded, tried[q].coded, sizeof b.coded);
    ReconstructIntra(tried[q], static_cast<unsigned>(q), trial.recon, 8);
    trial.distortion = Sse64(target, trial.recon);
    trial.cost = estimate[q] - scale * tried[q].distortion + scale * static_cast<float>(trial.distortion);
  };
  KeepTransform(build, tried, pick, low, high, best);
}

void BlockDecider::IntraModes(const std::uint8_t target[64], float scale, bool doubled, Candidate& best) {
  TrySolid(target, scale, doubled, best);
  TryPattern(target, scale, doubled, best);
  TryIntraTransform(target, scale, doubled, best);
  TryRunFill(target, scale, doubled, best);
  TryRaw(target, scale, doubled, best);
}

void BlockDecider::TryInterTransform(const std::uint8_t target[64], const std::uint8_t prediction[64],
                                     MotionVector mv, Candidate& best) {
  if (!Allowed(kInterTransform, false)) return;
  std::int16_t values[64];
  for (int k = 0; k < 64; ++k) values[k] = static_cast<std::int16_t>(target[k] - prediction[k]);
  float transformed[64];
  ForwardTransform(values, transformed);
  const float lambda = settings_.lambda;
  const int guess = static_cast<int>(interGuess_);
  const float headBits = TypeBits(kInterTransform, false) + MotionBits(mv);
  int low = guess - settings_.quantizerSpread, high = guess + settings_.quantizerSpread;
  low = low < 0 ? 0 : low;
  high = high > 15 ? 15 : high;
  Quantized tried[16];
  float estimate[16];
  int pick = -1;
  for (int q = low; q <= high; ++q) {
    QuantizeBlock(transformed, true, static_cast<unsigned>(q), lambda, tried[q]);
    estimate[q] = tried[q].distortion +
                  lambda * (headBits + static_cast<float>(tried[q].acBits) + DcBits(tried[q].dc, interDc_));
    if (pick < 0 || estimate[q] < estimate[pick]) pick = q;
  }
  if (estimate[pick] >= best.cost) return;
  auto build = [&](int q, Candidate& trial) {
    SetType(trial.choice, kInterTransform, false);
    BlockChoice& b = trial.choice;
    b.dx = mv.dx;
    b.dy = mv.dy;
    b.q = static_cast<std::uint8_t>(q);
    b.dc = tried[q].dc;
    b.levels = static_cast<std::uint8_t>(tried[q].levels);
    std::memcpy(b.coded, tried[q].coded, sizeof b.coded);
    ReconstructInter(tried[q], static_cast<unsigned>(q), prediction, trial.recon, 8);
    trial.distortion = Sse64(target, trial.recon);
    trial.cost = estimate[q] - tried[q].distortion + static_cast<float>(trial.distortion);
  };
  KeepTransform(build, tried, pick, low, high, best);
}

void BlockDecider::TryResidue(const std::uint8_t target[64], const std::uint8_t prediction[64], MotionVector mv,
                              Candidate& best) {
  if (!Allowed(kMotionResidue, false)) return;
  // Worth it only for a few changed pixels: a picture-wide difference is the transform's.
  int difference[64];
  unsigned busy = 0;
  for (int k = 0; k < 64; ++k) {
    difference[k] = target[k] - prediction[k];
    busy += (difference[k] > 3 || difference[k] < -3);
  }
  if (busy == 0 || busy > 10) return;
  const float headBits = TypeBits(kMotionResidue, false) + MotionBits(mv) + 7;
  // At least the 3-bit top level, and a sign and a significance bit per changed pixel.
  if (settings_.lambda * (headBits + 3 + 2 * static_cast<float>(busy)) >= best.cost) return;
  for (int shift = 0; shift < 3; ++shift) {
    std::int8_t wanted[64];
    std::uint32_t largest = 0;
    for (int j = 0; j < 64; ++j) {
      const int p = kCoefficientPlacement[j];
      const int step = 1 << shift;
      int t = difference[p] >= 0 ? (difference[p] + step / 2) / step * step : -((-difference[p] + step / 2) / step * step);
      // Keep the pixel inside 0..255 (the decoder's sum wraps) and the value inside 7 bits.
      const int lowest = -prediction[p], highest = 255 - prediction[p];
      t = t < lowest ? lowest : (t > highest ? highest : t);
      t = t < -127 ? -127 : (t > 127 ? 127 : t);
      wanted[j] = static_cast<std::int8_t>(t);
      largest |= static_cast<std::uint32_t>(t < 0 ? -t : t);
    }
    if (largest == 0) continue;
    const unsigned c = BitWidth(largest) - 1;
    const unsigned events = ResidueEvents(wanted);
    const unsigned maxEvents = events < 128 ? events : 128;
    std::int8_t decoded[64];
    BitCounter counter;
    PutResidue(counter, wanted, c, maxEvents, decoded);
    Candidate trial;
    SetType(trial.choice, kMotionResidue, false);
    BlockChoice& b = trial.choice;
    b.dx = mv.dx;
    b.dy = mv.dy;
    b.residueC = static_cast<std::uint8_t>(c);
    b.residueLimit = static_cast<std::uint8_t>(maxEvents - 1);
    for (int j = 0; j < 64; ++j) b.coded[j] = wanted[j];
    std::memcpy(trial.recon, prediction, 64);
    for (int j = 0; j < 64; ++j) {
      std::uint8_t& pixel = trial.recon[kCoefficientPlacement[j]];
      pixel = static_cast<std::uint8_t>(pixel + static_cast<std::uint8_t>(decoded[j]));
    }
    trial.distortion = Sse64(target, trial.recon);
    trial.cost = static_cast<float>(trial.distortion) + settings_.lambda * (headBits + static_cast<float>(counter.Bits()));
    Keep(trial, best);
  }
}

void BlockDecider::Decide(std::uint32_t x, std::uint32_t y, const MotionVector* candidates, int candidateCount,
                          Candidate& best, MotionVector& motion, CostSums& sums) {
  std::uint8_t target[64];
  LoadBlock(input_.source, input_.pitch, x, y, target);
  best.cost = 1e30f;
  const float lambda = settings_.lambda;
  motion = {};
  if (input_.reference != nullptr) {
    const std::uint32_t pitch = input_.pitch;
    if (Allowed(kCopyPrevious, false)) {
      Candidate trial;
      SetType(trial.choice, kCopyPrevious, false);
      LoadBlock(input_.reference, pitch, x, y, trial.recon);
      trial.distortion = Sse64(target, trial.recon);
      trial.cost = static_cast<float>(trial.distortion) + lambda * TypeBits(kCopyPrevious, false);
      Keep(trial, best);
    }
    // A copy that is as good as exact ends the search.
    if (best.cost > lambda * (TypeBits(kCopyPrevious, false) + 1.0f)) {
      bool motionTypes = (settings_.allowedTypes & ((1u << kMotionCopy) | (1u << kMotionResidue) |
                                                    (1u << kInterTransform))) != 0;
      if (forced_) {
        // A forced motion whose source leaves the plane rules the motion types out here.
        const int sx = static_cast<int>(x) + forcedMotion_.dx, sy = static_cast<int>(y) + forcedMotion_.dy;
        motionTypes = motionTypes && sx >= 0 && sy >= 0 && sx + 8 <= static_cast<int>(input_.shape.width) &&
                      sy + 8 <= static_cast<int>(input_.shape.height);
      }
      if (motionTypes) {
        const MotionPlane plane{input_.source, input_.reference, pitch, input_.shape.width, input_.shape.height};
        if (forced_) {
          motion = forcedMotion_;
        } else {
          motion = SearchMotion(plane, x, y, candidates, candidateCount, 0.7f * std::sqrt(lambda), costs_,
                                settings_.exhaustiveMotion, settings_.motionWindow)
                       .vector;
        }
        std::uint8_t prediction[64];
        LoadBlock(input_.reference, pitch, static_cast<std::uint32_t>(static_cast<int>(x) + motion.dx),
                  static_cast<std::uint32_t>(static_cast<int>(y) + motion.dy), prediction);
        if (Allowed(kMotionCopy, false)) {
          Candidate trial;
          SetType(trial.choice, kMotionCopy, false);
          trial.choice.dx = motion.dx;
          trial.choice.dy = motion.dy;
          std::memcpy(trial.recon, prediction, 64);
          trial.distortion = Sse64(target, trial.recon);
          trial.cost = static_cast<float>(trial.distortion) +
                       lambda * (TypeBits(kMotionCopy, false) + MotionBits(motion));
          Keep(trial, best);
        }
        if (best.cost > lambda * settings_.interAfterBits) {
          TryInterTransform(target, prediction, motion, best);
          TryResidue(target, prediction, motion, best);
        }
      }
    }
  }
  if (input_.reference == nullptr || best.cost > lambda * settings_.intraAfterBits) {
    Candidate intra;
    IntraModes(target, 1.0f, false, intra);
    sums.intra += static_cast<double>(intra.cost);
    Keep(intra, best);
  } else {
    sums.intra += static_cast<double>(best.cost + lambda * 8);  // not weighed: taken as somewhat dearer
  }
  sums.inter += static_cast<double>(best.cost);
  // A block that no allowed type can code (only Doubled allowed, or only types that
  // need the reference in a key frame) takes a solid fill.
  if (best.cost >= 1e29f) {
    DecisionSettings fallback = settings_;
    fallback.allowedTypes |= 1u << kSolidFill;
    BlockDecider solid(fallback, costs_, input_);
    solid.context_ = context_;
    solid.TrySolid(target, 1.0f, false, best);
  }
}

bool BlockDecider::DecideDoubled(std::uint32_t x, std::uint32_t y, float limit, Candidate& best) {
  if ((settings_.allowedTypes & (1u << kDoubled)) == 0) return false;
  std::uint8_t full[256], half[64];
  const std::uint8_t* p = input_.source + static_cast<std::size_t>(y) * input_.pitch + x;
  for (int r = 0; r < 16; ++r) std::memcpy(full + 16 * r, p + r * input_.pitch, 16);
  for (int r = 0; r < 8; ++r) {
    for (int c = 0; c < 8; ++c) {
      const int sum = full[32 * r + 2 * c] + full[32 * r + 2 * c + 1] + full[32 * r + 16 + 2 * c] + full[32 * r + 17 + 2 * c];
      half[8 * r + c] = static_cast<std::uint8_t>((sum + 2) / 4);
    }
  }
  std::uint8_t up[256];
  Upsample(half, up);
  const std::uint32_t floor = Sse256(full, up);
  const float lambda = settings_.lambda;
  if (static_cast<float>(floor) + lambda * (2 * costs_.type[kDoubled] + 4) >= limit) return false;
  Candidate sub;
  IntraModes(half, 4.0f, true, sub);
  if (sub.cost >= 1e29f) return false;
  // The real error of the chosen drawing, over the whole area.
  Upsample(sub.recon, up);
  const std::uint32_t distortion = Sse256(full, up);
  best.choice = sub.choice;
  std::memcpy(best.recon, up, 256);
  best.distortion = distortion;
  best.cost = sub.cost - 4.0f * static_cast<float>(sub.distortion) + static_cast<float>(distortion);
  return true;
}

}  // namespace zarn::venc
