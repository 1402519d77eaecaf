#include "encoder/video/plane_encoder.h"

#include <cstring>

namespace zarn::encoder {

PlaneEncoder::PlaneEncoder(std::uint32_t maxColumns, std::uint32_t maxRows)
    : maxColumns_(maxColumns),
      maxRows_(maxRows),
      choices_(std::size_t{maxColumns} * maxRows),
      motion_(std::size_t{maxColumns} * maxRows),
      previousMotion_(std::size_t{maxColumns} * maxRows),
      pairStats_((maxRows + 1) / 2),
      writer_(maxColumns, maxRows) {}

void PlaneEncoder::Begin(const PlaneInput& input, std::uint8_t* recon, const DecisionSettings& settings,
                         const PlaneCosts& costs) {
  input_ = input;
  recon_ = recon;
  settings_ = &settings;
  costs_ = &costs;
}

void PlaneEncoder::Store(std::uint32_t column, std::uint32_t row, const Candidate& candidate, bool doubled) {
  const std::uint32_t columns = input_.shape.Columns();
  const std::uint32_t pitch = input_.pitch;
  PlaneStats& stats = pairStats_[row / 2];
  std::uint8_t* dst = recon_ + std::size_t{row} * 8 * pitch + column * 8;
  if (!doubled) {
    choices_[row * columns + column] = candidate.choice;
    for (int r = 0; r < 8; ++r) std::memcpy(dst + r * pitch, candidate.recon + 8 * r, 8);
    ++stats.types[candidate.choice.type];
    return;
  }
  // The upper entry carries the drawing; the lower row has an entry of its own, and
  // the columns to their right none.
  choices_[row * columns + column] = candidate.choice;
  BlockChoice lower;
  lower.type = kDoubled;
  lower.sub = kDoubledLower;
  choices_[(row + 1) * columns + column] = lower;
  BlockChoice covered;
  covered.type = kCovered;
  choices_[row * columns + column + 1] = covered;
  choices_[(row + 1) * columns + column + 1] = covered;
  for (int r = 0; r < 16; ++r) std::memcpy(dst + r * pitch, candidate.recon + 16 * r, 16);
  stats.types[kDoubled] += 2;
  ++stats.doubledSubTypes[candidate.choice.sub & 15];
}

// A row whose blocks all move by one offset sends its motion as two fill chunks of a
// few bits, where a symbol per block costs some bits each. When the row's moving
// blocks do not all share an offset, the row is decided again with its most common
// one for every block that moves, its motion bits counted as nothing, and kept so when
// that costs less than the free choice plus the fill chunks.
void PlaneEncoder::UniformMotion(std::uint32_t row, BlockDecider& decider, Candidate* singles, std::vector<Candidate>& trial) {
  const std::uint32_t columns = input_.shape.Columns();
  MotionVector seen[64];
  std::uint32_t counts[64] = {};
  std::uint32_t distinct = 0;
  for (std::uint32_t c = 0; c < columns; ++c) {
    const BlockChoice& b = singles[c].choice;
    if (!HasMotion(b.type)) continue;
    std::uint32_t k = 0;
    while (k < distinct && (seen[k].dx != b.dx || seen[k].dy != b.dy)) ++k;
    if (k == distinct) {
      if (distinct == 64) continue;
      seen[distinct++] = {b.dx, b.dy};
    }
    ++counts[k];
  }
  if (distinct < 2) return;  // none moves, or all move alike already
  std::uint32_t top = 0;
  for (std::uint32_t k = 1; k < distinct; ++k) top = counts[k] > counts[top] ? k : top;
  const MotionVector common = seen[top];
  float free = 0, uniform = decider.LambdaAt(0, row * 8) * 2 * (static_cast<float>(PlaneWriter::MotionLengthBits(input_.shape)) + 6);
  decider.StartRow();
  decider.ForceMotion(&common);
  CostSums unused;
  for (std::uint32_t c = 0; c < columns; ++c) {
    const BlockChoice& b = singles[c].choice;
    free += singles[c].cost;
    if (HasMotion(b.type) && b.dx == common.dx && b.dy == common.dy) {
      trial[c] = singles[c];
      trial[c].cost -= decider.LambdaAt(c * 8, row * 8) * costs_->Motion(common.dx, common.dy);
    } else {
      MotionVector found;
      decider.Decide(c * 8, row * 8, &common, 1, trial[c], found, unused);
    }
    uniform += trial[c].cost;
    decider.Commit(trial[c].choice);
  }
  decider.ForceMotion(nullptr);
  if (uniform >= free) return;
  for (std::uint32_t c = 0; c < columns; ++c) {
    singles[c] = trial[c];
    if (HasMotion(singles[c].choice.type)) motion_[row * columns + c] = common;
  }
}

void PlaneEncoder::DecidePair(std::uint32_t pair, PairScratch& scratch) {
  const std::uint32_t columns = input_.shape.Columns(), rows = input_.shape.Rows();
  const std::uint32_t top = 2 * pair;
  const std::uint32_t pairRows = top + 1 < rows ? 2 : 1;
  pairStats_[pair] = PlaneStats{};
  BlockDecider decider(*settings_, *costs_, input_);
  const bool inter = input_.reference != nullptr;
  for (std::uint32_t k = 0; k < pairRows; ++k) {
    const std::uint32_t row = top + k;
    decider.StartRow();
    for (std::uint32_t c = 0; c < columns; ++c) {
      MotionVector candidates[6];
      int n = 0;
      if (inter) {
        if (c > 0) candidates[n++] = motion_[row * columns + c - 1];
        if (k == 1) {
          candidates[n++] = motion_[(row - 1) * columns + c];
          if (c + 1 < columns) candidates[n++] = motion_[(row - 1) * columns + c + 1];
        }
        candidates[n++] = previousMotion_[row * columns + c];
        if (c + 1 < columns) candidates[n++] = previousMotion_[row * columns + c + 1];
        if (row + 1 < rows) candidates[n++] = previousMotion_[(row + 1) * columns + c];
      }
      Candidate& best = scratch.singles[k * columns + c];
      MotionVector found;
      decider.Decide(c * 8, row * 8, candidates, n, best, found, pairStats_[pair].costs);
      motion_[row * columns + c] = found;
      decider.Commit(best.choice);
    }
    if (inter) UniformMotion(row, decider, scratch.singles.data() + k * columns, scratch.trial);
  }
  // Doubled areas, then the cheapest mix along the pair.
  const bool doubledPossible = pairRows == 2 && columns >= 2 && (settings_->allowedTypes & (1u << kDoubled)) != 0;
  for (std::uint32_t c = 0; c + 1 < columns; ++c) {
    scratch.hasDoubled[c] = 0;
    if (!doubledPossible) continue;
    const float singles = scratch.singles[c].cost + scratch.singles[c + 1].cost + scratch.singles[columns + c].cost +
                          scratch.singles[columns + c + 1].cost;
    scratch.hasDoubled[c] = decider.DecideDoubled(c * 8, top * 8, singles, scratch.doubled[c]) ? 1 : 0;
  }
  scratch.path[0] = 0;
  for (std::uint32_t c = 1; c <= columns; ++c) {
    float cost = scratch.path[c - 1] + scratch.singles[c - 1].cost;
    if (pairRows == 2) cost += scratch.singles[columns + c - 1].cost;
    scratch.step[c] = 1;
    if (c >= 2 && scratch.hasDoubled[c - 2] && c - 2 + 1 < columns) {
      const float viaDoubled = scratch.path[c - 2] + scratch.doubled[c - 2].cost;
      if (viaDoubled < cost) {
        cost = viaDoubled;
        scratch.step[c] = 2;
      }
    }
    scratch.path[c] = cost;
  }
  for (std::uint32_t c = columns; c > 0;) {
    if (scratch.step[c] == 2) {
      Store(c - 2, top, scratch.doubled[c - 2], true);
      c -= 2;
    } else {
      for (std::uint32_t k = 0; k < pairRows; ++k) Store(c - 1, top + k, scratch.singles[k * columns + c - 1], false);
      c -= 1;
    }
  }
}

bool PlaneEncoder::Write(PlaneTrees& trees, BitWriter& out) {
  return writer_.Write(input_.shape, choices_.data(), trees, out);
}

void PlaneEncoder::ChooseTrees(PlaneTrees& trees) { writer_.ChooseTrees(input_.shape, choices_.data(), trees); }

PlaneStats PlaneEncoder::Stats() const {
  PlaneStats total;
  for (std::uint32_t p = 0; p < PairCount(); ++p) {
    const PlaneStats& s = pairStats_[p];
    for (int t = 0; t < kBlockTypeCount; ++t) total.types[t] += s.types[t];
    for (int t = 0; t < 16; ++t) total.doubledSubTypes[t] += s.doubledSubTypes[t];
    total.costs.inter += s.costs.inter;
    total.costs.intra += s.costs.intra;
  }
  return total;
}

void PlaneEncoder::End() { motion_.swap(previousMotion_); }

}  // namespace zarn::encoder
