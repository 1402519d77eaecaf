#include "encoder/video/plane_encoder.h"

#include <algorithm>
#include <cstring>

#include "video/value_stream_buffers.h"

namespace zarn::encoder {

namespace {

// The streams a row of blocks can give more values than one chunk holds (a chunk's
// length field has 15 bits), and the block types that fill them: raw pixels and run
// fills take up to 64 colours a block, run fills up to 64 runs. Without those types a
// block gives at most two colours and no runs, which always fits.
struct RowStream {
  int stream;
  std::uint32_t types;
};
constexpr RowStream kRowStreams[] = {
    {static_cast<int>(ValueStreamKind::Colours), (1u << kRawPixels) | (1u << kRunFill)},
    {static_cast<int>(ValueStreamKind::Runs), 1u << kRunFill},
};
constexpr std::uint32_t kFewValues = 2;

}  // namespace

PlaneEncoder::PlaneEncoder(std::uint32_t maxColumns, std::uint32_t maxRows, std::uint32_t maxParts)
    : choices_(std::size_t{maxColumns} * maxRows),
      motion_(std::size_t{maxColumns} * maxRows),
      previousMotion_(std::size_t{maxColumns} * maxRows),
      pairStats_((maxRows + 1) / 2),
      writer_(maxColumns, maxRows, maxParts) {}

// The input struct is copied, but settings and costs are kept as pointers, so both must outlive
// the frame's decisions. The shape must fit the limits given to the constructor, as no buffer is
// resized here.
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

// Takes a stored block's counts out of the pair's statistics before it is stored again.
void PlaneEncoder::Unstore(std::uint32_t column, std::uint32_t row) {
  const BlockChoice& b = choices_[row * input_.shape.Columns() + column];
  PlaneStats& stats = pairStats_[row / 2];
  if (b.IsDoubledUpper()) {
    stats.types[kDoubled] -= 2;
    --stats.doubledSubTypes[b.sub & 15];
  } else {
    --stats.types[b.type];
  }
}

// The decoder takes the values of a row of blocks from the chunk of each stream that is
// current at the row's start, so a row may give a stream no more than one chunk holds.
// Only planes some 4000 pixels wide can pass that, with many raw pixel or run fill
// blocks in a row (noise). Such a row's blocks that give the stream more than a few
// values are decided again without the types that fill it, and the ones whose cost
// rises least for each value saved take the new choice until the row fits.
void PlaneEncoder::KeepRowsWithinChunks(std::uint32_t top, std::uint32_t pairRows, PairScratch& scratch) {
  const PlaneShape& shape = input_.shape;
  const std::uint32_t columns = shape.Columns();
  for (const RowStream& limit : kRowStreams) {
    const std::uint32_t most = PlaneWriter::MaxChunk(shape, limit.stream);
    if (std::uint64_t{columns} * 64 <= most) continue;  // no row of this plane can pass it
    for (std::uint32_t row = top; row < top + pairRows; ++row) {
      const BlockChoice* entries = &choices_[row * columns];
      std::uint32_t count = 0;
      for (std::uint32_t c = 0; c < columns; ++c) count += StreamValueCount(entries[c], limit.stream);
      if (count <= most) continue;
      DecisionSettings fewer = *settings_;
      fewer.allowedTypes &= ~limit.types;
      fewer.allowedSubTypes &= ~limit.types;
      BlockDecider decider(fewer, *costs_, input_);
      decider.StartRow();
      CostSums unused;
      std::uint32_t offenders = 0;
      for (std::uint32_t c = 0; c < columns; ++c) {
        const BlockChoice& b = entries[c];
        const std::uint32_t values = StreamValueCount(b, limit.stream);
        if (values <= kFewValues) continue;
        Candidate& again = scratch.trial[c];
        float before = 0;
        if (b.IsDoubledUpper()) {
          before = scratch.doubled[c].cost;
          // A Doubled area that no remaining sub-type can draw takes four single blocks,
          // decided into the singles it replaced (they are not stored).
          if (!decider.DecideDoubled(c * 8, row * 8, 1e30f, again)) {
            again.cost = 0;
            for (std::uint32_t k = 0; k < 4; ++k) {
              const std::uint32_t x = c + (k & 1), y = row + (k >> 1);
              Candidate& single = scratch.singles[(k >> 1) * columns + x];
              MotionVector candidate = motion_[y * columns + x], found;
              decider.Decide(x * 8, y * 8, &candidate, 1, single, found, unused);
              again.cost += single.cost;
            }
            again.choice.type = kCovered;  // marks the four singles
          }
        } else {
          before = scratch.singles[(row - top) * columns + c].cost;
          MotionVector candidate = motion_[row * columns + c], found;
          decider.Decide(c * 8, row * 8, &candidate, 1, again, found, unused);
        }
        const std::uint32_t after = again.choice.type == kCovered ? 0 : StreamValueCount(again.choice, limit.stream);
        scratch.rise[c] = (again.cost - before) / static_cast<float>(values - after);
        scratch.order[offenders++] = c;
      }
      std::sort(scratch.order.begin(), scratch.order.begin() + offenders,
                [&](std::uint32_t a, std::uint32_t b) { return scratch.rise[a] < scratch.rise[b]; });
      for (std::uint32_t i = 0; i < offenders && count > most; ++i) {
        const std::uint32_t c = scratch.order[i];
        const Candidate& again = scratch.trial[c];
        count -= StreamValueCount(entries[c], limit.stream);
        Unstore(c, row);
        if (again.choice.type == kCovered) {
          for (std::uint32_t k = 0; k < 4; ++k) {
            const std::uint32_t x = c + (k & 1), y = row + (k >> 1);
            Store(x, y, scratch.singles[(k >> 1) * columns + x], false);
            if (y == row) count += StreamValueCount(choices_[y * columns + x], limit.stream);
          }
        } else {
          Store(c, row, again, again.choice.IsDoubledUpper());
          count += StreamValueCount(again.choice, limit.stream);
        }
      }
    }
  }
}

// A row whose blocks all move by one offset sends its motion as two fill chunks of a
// few bits, where a symbol per block costs some bits each. When the row's moving
// blocks do not all share an offset, the row is decided again with its most common
// one for every block that moves, its motion bits counted as nothing, and kept so when
// that costs less than the free choice plus the fill chunks.
void PlaneEncoder::UniformMotion(std::uint32_t row, BlockDecider& decider, Candidate* singles, IntraMemo* intra,
                                 std::vector<Candidate>& trial) {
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
  std::uint32_t top = 0, moving = 0;
  for (std::uint32_t k = 0; k < distinct; ++k) {
    top = counts[k] > counts[top] ? k : top;
    moving += counts[k];
  }
  if (settings_->uniformRows == 0 || (settings_->uniformRows == 1 && 2 * counts[top] < moving)) return;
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
      decider.Decide(c * 8, row * 8, &common, 1, trial[c], found, unused, &intra[c], true);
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
      IntraMemo& memo = scratch.intra[k * columns + c];
      memo.known = false;
      decider.Decide(c * 8, row * 8, candidates, n, best, found, pairStats_[pair].costs, &memo);
      motion_[row * columns + c] = found;
      decider.Commit(best.choice);
    }
    if (inter) UniformMotion(row, decider, scratch.singles.data() + k * columns, scratch.intra.data() + k * columns,
                             scratch.trial);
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
  KeepRowsWithinChunks(top, pairRows, scratch);
}


// Call it once all pairs are decided: the entry of a pair not yet decided still holds figures from
// an earlier frame.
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

// motion_ is left with older vectors, which is fine because DecidePair reads an entry of motion_
// only after writing it for the same frame.
void PlaneEncoder::End() { motion_.swap(previousMotion_); }

}  // namespace zarn::encoder
