// The fill types of the block decisions: solid fills, two-colour patterns, raw pixels
// and run fills over the fill scans.
#include <array>
#include <cstring>

#include "encoder/video/block_decider.h"
#include "encoder/video/block_decision_parts.h"
#include "video/fill_scans.h"

namespace zarn::encoder {

using namespace decision;

namespace {

// The fill scans in the order they are tried: column and row serpentines first.
constexpr std::uint8_t kScanOrder[16] = {0, 7, 5, 15, 10, 3, 1, 2, 4, 6, 8, 9, 11, 12, 13, 14};
// A RunFill may take at most this many runs, so a row of them fits the Runs buffer.
constexpr unsigned kMaxRuns = 48;

// The mean of a run by a multiply: (x * kReciprocal[n]) >> 20 is x / n for every sum
// of up to 16 bytes plus the rounding (x < 4096; the error stays below 1/16).
constexpr auto kReciprocal = [] {
  std::array<std::uint32_t, 17> r{};
  for (std::uint32_t n = 1; n <= 16; ++n) r[n] = ((1u << 20) + n - 1) / n;
  return r;
}();
constexpr bool ReciprocalsExact() {
  for (std::uint32_t n = 1; n <= 16; ++n) {
    for (std::uint32_t x = 0; x < 4096; ++x) {
      if (((x * kReciprocal[n]) >> 20) != x / n) return false;
    }
  }
  return true;
}
static_assert(ReciprocalsExact());

// How far above the best block so far the plain runs of a block may cost for the
// run fill search to be tried (measured: 2.5 loses nothing, 1.5 a few hundredths
// of a dB at low rates).
constexpr float kPlainRunsReach = 2.5f;

}  // namespace

float BlockDecider::PlainRunBits(const std::uint8_t target[64], const std::uint8_t* order) const {
  float bits = 0;
  int single = 0;  // single values in the current run of them
  for (int i = 0; i < 64;) {
    const std::uint8_t value = target[order[i]];
    int j = i + 1;
    while (j < 64 && j - i < 16 && target[order[j]] == value) ++j;
    const float colour = costs_.colourAlone[Storable(value)];
    if (j - i >= 2) {
      bits += 1 + costs_.run[j - i - 1] + colour;
      single = 0;
    } else {
      if (single == 0 || single == 16) {
        bits += 1 + costs_.run[0];  // the count is not known yet; the shortest stands for it
        single = 0;
      }
      bits += colour;
      ++single;
    }
    i = j;
  }
  return bits;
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
               lambda_ * (TypeBits(kSolidFill, doubled) + costs_.Colour(context_, c));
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
  int total = 0;
  for (int k = 0; k < 64; ++k) total += target[k];
  const EncoderKernels& kernels = Kernels();
  for (int pass = 0; pass < 4; ++pass) {
    int sum1 = 0, n1 = 0;
    kernels.splitAbove(target, threshold, &n1, &sum1);
    const int sum0 = total - sum1, n0 = 64 - n1;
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
  trial.cost = scale * static_cast<float>(trial.distortion) + lambda_ * bits;
  Keep(trial, best);
}

void BlockDecider::TryRaw(const std::uint8_t target[64], float scale, bool doubled, Candidate& best) {
  if (!Allowed(kRawPixels, doubled)) return;
  float bits = TypeBits(kRawPixels, doubled);
  // No colour costs less than the cheapest: a block already cheaper than 64 of them
  // (with a hair of room for the rounding of the sum) cannot be beaten.
  if (lambda_ * (bits + 64.0f * costs_.cheapestColour) > best.cost * 1.0001f) return;
  std::uint32_t context = context_;
  for (int k = 0; k < 64; ++k) {
    const std::uint8_t c = Storable(target[k]);
    bits += costs_.Colour(context, c);
    context = costs_.contextAfter[c];
  }
  if (lambda_ * bits >= best.cost) return;
  Candidate trial;
  SetType(trial.choice, kRawPixels, doubled);
  trial.choice.colourCount = 64;
  for (int k = 0; k < 64; ++k) trial.choice.colours[k] = trial.recon[k] = Storable(target[k]);
  trial.distortion = Sse64(target, trial.recon);
  trial.cost = scale * static_cast<float>(trial.distortion) + lambda_ * bits;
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
    const float floor = lambda_ * (TypeBits(kRunFill, doubled) + 4 +
                                   static_cast<float>(distinct) * (1 + costs_.cheapestRun + costs_.cheapestAlone));
    if (floor >= best.cost) return;
  }
  const float lambda = lambda_;
  const float typeBits = TypeBits(kRunFill, doubled) + 4;  // and the scan number
  int scans = settings_.runFillScans < 1 ? 1 : (settings_.runFillScans > 16 ? 16 : settings_.runFillScans);
  // A run fill that wins is seldom far cheaper than the plain runs of its equal values
  // (lossless, runs of single values sent as they are): when those cost several times
  // the best block so far on every scan tried, the search is not worth its time.
  float plain = 1e30f;
  for (int s = 0; s < scans; ++s) {
    const float bits = PlainRunBits(target, kFillScans[kScanOrder[s]]);
    plain = bits < plain ? bits : plain;
  }
  if (lambda * (plain + typeBits) > kPlainRunsReach * best.cost) return;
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
        const std::uint32_t rounded = static_cast<std::uint32_t>(s1 + length / 2);
        const std::uint8_t c = Storable(static_cast<int>((rounded * kReciprocal[length]) >> 20));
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


}  // namespace zarn::encoder
