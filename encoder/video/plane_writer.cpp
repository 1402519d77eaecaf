#include "encoder/video/plane_writer.h"

#include "encoder/video/coefficient_coder.h"
#include "video/value_stream_buffers.h"

namespace zarn::encoder {

namespace {

using Kind = ValueStreamKind;
constexpr int kStreams = PlaneWriter::kStreams;
static_assert(kStreams == ValueStreamCount, "a lane for every value stream");
constexpr std::uint32_t kPerBlock[kStreams] = {1, 1, 64, 8, 1, 1, 1, 1, 48};
constexpr std::size_t kLongestChunk = (1u << 15) - 1;

// The width of a stream's chunk length field. Sub-block types come one per Doubled
// block, two block columns wide, so theirs is that of a plane half as wide.
std::uint32_t LengthBits(std::uint32_t width, int stream) {
  if (stream == static_cast<int>(Kind::SubBlockTypes)) width /= 2;
  // With a width of 640 and one value per block, n is 512 + 80 = 592 and the field takes 10 bits;
  // with 64 per block, n is 5632 and it takes 13. The cap of 15 matches kLongestChunk.
  const std::uint32_t n = 512 + (width / 8) * kPerBlock[stream];
  const unsigned bits = BitWidth(n - 1);
  return bits > 15 ? 15 : bits;
}

// The values one block gives a stream, in the order the decoder takes them.
template <typename F>
void BlockValues(const BlockChoice& b, int stream, F&& f) {
  if (b.type == kCovered) return;
  const Kind kind = static_cast<Kind>(stream);
  if (kind == Kind::BlockTypes) {
    f(b.type);
    return;
  }
  if (b.type == kDoubled && b.sub == kDoubledLower) return;
  if (kind == Kind::SubBlockTypes) {
    if (b.type == kDoubled) f(b.sub);
    return;
  }
  // From here the drawing type decides, so a Doubled block gives the colours, patterns, runs or
  // intra DC of what it draws. The tests of b.type below keep it out of the motion and inter DC
  // streams.
  const std::uint8_t t = b.DrawingType();
  switch (kind) {
    case Kind::Colours:
      for (unsigned k = 0; k < b.colourCount; ++k) f(b.colours[k]);
      return;
    case Kind::Patterns:
      if (t == kTwoColourPattern) {
        for (std::uint8_t p : b.patterns) f(p);
      }
      return;
    case Kind::MotionX:
      if (b.type != kDoubled && HasMotion(t)) f(b.dx);
      return;
    case Kind::MotionY:
      if (b.type != kDoubled && HasMotion(t)) f(b.dy);
      return;
    case Kind::IntraDc:
      if (t == kIntraTransform) f(b.dc);
      return;
    case Kind::InterDc:
      if (b.type == kInterTransform) f(b.dc);
      return;
    case Kind::Runs:
      if (t == kRunFill) {
        for (unsigned k = 0; k < b.runCount; ++k) f(b.runs[k]);
      }
      return;
    default: return;
  }
}

bool AllEqual(const std::int16_t* v, std::uint32_t n) {
  for (std::uint32_t k = 1; k < n; ++k) {
    if (v[k] != v[0]) return false;
  }
  return true;
}

std::uint32_t Magnitude(std::int32_t v) { return static_cast<std::uint32_t>(v < 0 ? -v : v); }

// Counts the symbols the chunks send, for the choice of trees; bits are not needed.
struct CountingEmitter {
  const PlaneTrees* judge;  // lengths for the type-run decomposition
  std::uint32_t counts[kTreeCount][16] = {};
  void Put(std::uint32_t, unsigned) {}
  void PutBit(std::uint32_t) {}
  void Sym(int tree, unsigned symbol) { ++counts[tree][symbol]; }
  unsigned Length(int tree, unsigned symbol) const { return judge->tree[tree].length[symbol]; }
  // Block fields are not counted.
  static constexpr bool kFields = false;
  BitCounter* fieldSink() { return nullptr; }
};

struct WritingEmitter {
  const PlaneTrees* trees;
  BitWriter* out;
  void Put(std::uint32_t v, unsigned width) { out->Put(v, width); }
  void PutBit(std::uint32_t v) { out->PutBit(v); }
  void Sym(int tree, unsigned symbol) { PutSymbol(*out, trees->tree[tree], symbol); }
  unsigned Length(int tree, unsigned symbol) const { return trees->tree[tree].length[symbol]; }
  static constexpr bool kFields = true;
  BitWriter* fieldSink() { return out; }
};

}  // namespace

std::uint32_t StreamValueCount(const BlockChoice& b, int stream) {
  std::uint32_t n = 0;
  BlockValues(b, stream, [&](std::int32_t) { ++n; });
  return n;
}

PlaneWriter::PlaneWriter(std::uint32_t maxColumns, std::uint32_t maxRows, std::uint32_t maxParts)
    : maxRows_(maxRows),
      counts_(std::size_t{maxRows} * kStreams),
      chunks_(std::size_t{maxRows} * kStreams),
      rowStart_((std::size_t{maxRows} + 1) * kStreams),
      parts_(maxParts > 1 ? maxParts : 0) {
  // A type chunk holds at most the plane's blocks (and what a length field counts).
  const std::size_t blocks = std::size_t{maxColumns} * maxRows;
  for (Part& part : parts_) part.runs.Resize((blocks < kLongestChunk ? blocks : kLongestChunk) + 1);
  for (int k = 0; k < kStreams; ++k) {
    flat_[k].resize(std::size_t{maxColumns} * maxRows * kPerBlock[k]);
    Lane& lane = lanes_[k];
    lane.summary.resize(maxRows);
    lane.cost.resize(std::size_t{maxRows} + 1);
    lane.end.resize(std::size_t{maxRows} + 1);
    if (k == static_cast<int>(Kind::BlockTypes) || k == static_cast<int>(Kind::SubBlockTypes)) {
      // A chunk never holds more values than a 15-bit length field can count.
      lane.runs.Resize(kLongestChunk + 1);
    }
  }
}

std::uint32_t PlaneWriter::MotionLengthBits(const PlaneShape& shape) {
  return LengthBits(shape.width, static_cast<int>(Kind::MotionX));
}

// The limit is in values but the capacities are in bytes, so those of the two DC streams, at two
// bytes a value, are halved. The count has to fit both the buffer and the length field, so the
// smaller limit wins.
std::uint32_t PlaneWriter::MaxChunk(const PlaneShape& shape, int stream) {
  const ValueStreamSizes sizes = ValueStreamCapacities(shape.w16);
  const bool wide = stream == static_cast<int>(Kind::IntraDc) || stream == static_cast<int>(Kind::InterDc);
  const std::uint32_t capacity = wide ? sizes.bytes[stream] / 2 : sizes.bytes[stream];
  const std::uint32_t field = (1u << LengthBits(shape.width, stream)) - 1;
  return capacity < field ? capacity : field;
}

// Bits of one symbol stream sent with given code lengths (for the type-run choice).
struct BitsEmitter {
  const PlaneTrees* judge;
  std::uint64_t bits = 0;
  void Put(std::uint32_t, unsigned width) { bits += width; }
  void PutBit(std::uint32_t) { ++bits; }
  void Sym(int tree, unsigned symbol) { bits += judge->tree[tree].length[symbol]; }
  unsigned Length(int tree, unsigned symbol) const { return judge->tree[tree].length[symbol]; }
};

void PlaneWriter::Prepare(const PlaneShape& shape, const BlockChoice* choices) {
  shape_ = shape;
  choices_ = choices;
  const std::uint32_t rows = shape.Rows(), columns = shape.Columns();
  rowsFit_ = rows <= maxRows_;
  if (!rowsFit_) return;
  // Every stream's values once, in the order the decoder takes them, and where each
  // row's begin.
  std::uint32_t filled[kStreams] = {};
  for (std::uint32_t r = 0; r < rows; ++r) {
    for (int k = 0; k < kStreams; ++k) rowStart_[r * kStreams + k] = filled[k];
    for (std::uint32_t c = 0; c < columns; ++c) {
      const BlockChoice& b = choices[r * columns + c];
      for (int k = 0; k < kStreams; ++k) {
        std::int16_t* to = flat_[k].data();
        std::uint32_t& at = filled[k];
        BlockValues(b, k, [&](std::int32_t v) { to[at++] = static_cast<std::int16_t>(v); });
      }
    }
    for (int k = 0; k < kStreams; ++k) {
      const std::uint32_t n = filled[k] - rowStart_[r * kStreams + k];
      counts_[r * kStreams + k] = n;
      chunks_[r * kStreams + k] = Chunk{};
      // A row takes its values from the chunk current at its start: more than one chunk
      // holds cannot be sent (the plane encoder keeps its rows within it).
      if (n > MaxChunk(shape, k)) rowsFit_ = false;
    }
  }
  for (int k = 0; k < kStreams; ++k) rowStart_[rows * kStreams + k] = filled[k];
}

void PlaneWriter::PlanStream(int k, const PlaneTrees& trees) {
  const PlaneShape& shape = shape_;
  const std::uint32_t rows = shape.Rows();
  Lane& lane = lanes_[k];
  {
    const Kind kind = static_cast<Kind>(k);
    const std::uint32_t maxChunk = MaxChunk(shape, k);
    const float lengthBits = static_cast<float>(LengthBits(shape.width, k));
    // Streams with a fill form choose their chunks so that rows of one value can share
    // a fill chunk; the others take as many rows as fit.
    const bool fills = kind != Kind::Patterns && kind != Kind::IntraDc && kind != Kind::InterDc;
    for (std::uint32_t r = 0; r < rows; ++r) {
      RowSummary& row = lane.summary[r];
      row = RowSummary{};
      row.count = counts_[r * kStreams + k];
      if (!fills || row.count == 0) continue;
      std::uint32_t n = 0;
      const std::int16_t* v = Values(k, r, row.count, &n);
      row.value = v[0];
      row.equal = AllEqual(v, n);
      if (kind == Kind::BlockTypes || kind == Kind::SubBlockTypes) {
        BitsEmitter counter{&trees};
        EmitTypes(counter, kind == Kind::BlockTypes ? kTypeTree : kSubTypeTree, v, n, lane.runs);
        row.bits = static_cast<float>(counter.bits);
      } else {
        std::uint32_t context = 0;
        for (std::uint32_t i = 0; i < n; ++i) {
          const std::uint32_t m = Magnitude(v[i]);
          switch (kind) {
            case Kind::Colours: {
              const std::uint8_t stored = static_cast<std::uint8_t>(v[i]);
              const std::uint32_t code = shape.earlyRevision ? EarlyColourCode(stored) : stored;
              if (i == 0) context = code >> 4;
              row.bits += static_cast<float>(trees.tree[kContextTree0 + static_cast<int>(context)].length[code >> 4] +
                                             trees.tree[kColourTree].length[code & 15]);
              context = code >> 4;
              break;
            }
            case Kind::MotionX:
            case Kind::MotionY:
              row.bits += static_cast<float>(trees.tree[kind == Kind::MotionX ? kMotionXTree : kMotionYTree].length[m] +
                                             (m != 0 ? 1u : 0u));
              break;
            default: row.bits += static_cast<float>(trees.tree[kRunTree].length[m]); break;
          }
        }
      }
    }
    // lane.cost[r]: the fewest bits for rows r.. when the stream is empty at row r.
    lane.cost[rows] = 0;
    for (std::uint32_t r = rows; r-- > 0;) {
      std::uint32_t later = r;
      while (later < rows && counts_[later * kStreams + k] == 0) ++later;
      if (later == rows) {
        lane.cost[r] = lengthBits;  // the stop
        lane.end[r] = rows;
        continue;
      }
      float best = 1e30f;
      std::uint32_t bestEnd = later + 1;
      std::uint32_t total = 0;
      float perValue = 1;  // the fill bit
      bool equal = true;
      bool any = false;
      std::int32_t value = 0;
      for (std::uint32_t s = r; s < rows; ++s) {
        const RowSummary& row = lane.summary[s];
        if (total + counts_[s * kStreams + k] > maxChunk) break;
        total += counts_[s * kStreams + k];
        // A chunk ends with a row that takes from it: the stream runs dry there and the
        // next row reads the next chunk.
        if (s < later || counts_[s * kStreams + k] == 0) continue;
        if (!fills) {
          bestEnd = s + 1;  // as many rows as fit
          continue;
        }
        equal = equal && row.equal && (!any || row.value == value);
        value = any ? value : row.value;
        any = true;
        perValue += row.bits;
        float chunk = perValue;
        if (equal) {
          float fill = 5;
          if (kind == Kind::MotionX || kind == Kind::MotionY) fill += value != 0 ? 1 : 0;
          if (kind == Kind::Colours) fill = 1 + row.bits / static_cast<float>(row.count);
          chunk = fill < chunk ? fill : chunk;
        }
        const float cost = lengthBits + chunk + lane.cost[s + 1];
        if (cost < best) {
          best = cost;
          bestEnd = s + 1;
        }
      }
      lane.cost[r] = best;
      lane.end[r] = bestEnd;
    }
    for (std::uint32_t r = 0; r < rows;) {
      Chunk& chunk = chunks_[r * kStreams + k];
      chunk.present = true;
      const std::uint32_t next = lane.end[r];
      std::uint32_t total = 0;
      for (std::uint32_t s = r; s < next; ++s) total += counts_[s * kStreams + k];
      chunk.values = total;  // 0 for the stop
      if (total == 0) break;
      r = next;
    }
  }
}

const std::int16_t* PlaneWriter::Values(int stream, std::uint32_t firstRow, std::uint32_t values,
                                        std::uint32_t* n) const {
  const std::uint32_t start = rowStart_[firstRow * kStreams + stream];
  const std::uint32_t end = rowStart_[shape_.Rows() * kStreams + stream];
  *n = end - start < values ? end - start : values;
  return flat_[stream].data() + start;
}

// Fill forms of the streams where the per-value form can be shorter (types, motion,
// runs); colours always take the fill form for equal values, patterns and DC values
// have none.
bool PlaneWriter::DecideForms(int k, const PlaneTrees& trees) {
  const Kind kind = static_cast<Kind>(k);
  if (kind == Kind::Patterns || kind == Kind::IntraDc || kind == Kind::InterDc) return false;
  bool changed = false;
  const std::uint32_t rows = shape_.Rows();
  for (std::uint32_t r = 0; r < rows; ++r) {
    Chunk& chunk = chunks_[r * kStreams + k];
    if (!chunk.present || chunk.values == 0) continue;
    std::uint32_t n = 0;
    const std::int16_t* values = Values(k, r, chunk.values, &n);
    bool fill = AllEqual(values, n);
    if (fill && kind != Kind::Colours) {
      // The fill form: 4 bits (and a sign for motion); the other form: one symbol
      // per value (fewer with type runs, so types take the fill form for a handful).
      const std::uint32_t v = Magnitude(values[0]);
      std::uint64_t perValue = 0;
      std::uint32_t fillBits = 4;
      if (kind == Kind::BlockTypes || kind == Kind::SubBlockTypes) {
        const int tree = kind == Kind::BlockTypes ? kTypeTree : kSubTypeTree;
        perValue = n <= 3 ? std::uint64_t{n} * trees.tree[tree].length[v] : 5;
      } else if (kind == Kind::Runs) {
        perValue = std::uint64_t{n} * trees.tree[kRunTree].length[v];
      } else {
        const int tree = kind == Kind::MotionX ? kMotionXTree : kMotionYTree;
        const std::uint32_t sign = v != 0 ? 1 : 0;
        perValue = std::uint64_t{n} * (trees.tree[tree].length[v] + sign);
        fillBits += sign;
      }
      fill = fillBits <= perValue;
    }
    changed |= fill != chunk.fill;
    chunk.fill = fill;
  }
  return changed;
}

template <typename Emitter>
void PlaneWriter::EmitTypes(Emitter& emitter, int tree, const std::int16_t* v, std::uint32_t n, RunScratch& runs) {
  static constexpr std::uint32_t kRuns[4] = {4, 8, 12, 32};
  std::int32_t last = 0;
  for (std::uint32_t i = 0; i < n;) {
    if (v[i] != last) {
      last = v[i++];
      emitter.Sym(tree, static_cast<unsigned>(last));
      continue;
    }
    std::uint32_t copies = 0;
    while (i + copies < n && v[i + copies] == last) ++copies;
    // The cheapest split of the copies into single symbols and runs of 4, 8, 12, 32.
    const unsigned single = emitter.Length(tree, static_cast<unsigned>(last));
    std::uint32_t* runCost = runs.cost.data();
    std::uint8_t* runPick = runs.pick.data();
    runCost[0] = 0;
    for (std::uint32_t t = 1; t <= copies; ++t) {
      std::uint32_t best = runCost[t - 1] + single;
      std::uint8_t pick = 0;
      for (unsigned s = 0; s < 4; ++s) {
        if (kRuns[s] > t) break;
        const std::uint32_t cost = runCost[t - kRuns[s]] + emitter.Length(tree, 12 + s);
        if (cost < best) {
          best = cost;
          pick = static_cast<std::uint8_t>(s + 1);
        }
      }
      runCost[t] = best;
      runPick[t] = pick;
    }
    // Runs and singles commute (a run repeats last, a single is last again), so the
    // order of the pieces does not matter: send them as the backtrack finds them.
    for (std::uint32_t t = copies; t > 0;) {
      const std::uint8_t pick = runPick[t];
      if (pick == 0) {
        emitter.Sym(tree, static_cast<unsigned>(last));
        t -= 1;
      } else {
        emitter.Sym(tree, 11 + pick);
        t -= kRuns[pick - 1];
      }
    }
    i += copies;
  }
}

template <typename Emitter>
void PlaneWriter::EmitChunk(Emitter& emitter, int stream, const Chunk& chunk, std::uint32_t row,
                            std::uint32_t& colourContext, RunScratch& runs) {
  const Kind kind = static_cast<Kind>(stream);
  emitter.Put(chunk.values, LengthBits(shape_.width, stream));
  if (chunk.values == 0) return;
  std::uint32_t n = 0;
  const std::int16_t* v = Values(stream, row, chunk.values, &n);
  switch (kind) {
    case Kind::BlockTypes:
    case Kind::SubBlockTypes: {
      const int tree = kind == Kind::BlockTypes ? kTypeTree : kSubTypeTree;
      emitter.PutBit(chunk.fill ? 1 : 0);
      if (chunk.fill) {
        emitter.Put(static_cast<std::uint32_t>(v[0]), 4);
      } else {
        EmitTypes(emitter, tree, v, n, runs);
      }
      return;
    }
    case Kind::Colours: {
      emitter.PutBit(chunk.fill ? 1 : 0);
      const std::uint32_t count = chunk.fill ? 1 : n;
      for (std::uint32_t k = 0; k < count; ++k) {
        const std::uint8_t stored = static_cast<std::uint8_t>(v[k]);
        const std::uint32_t code = shape_.earlyRevision ? EarlyColourCode(stored) : stored;
        emitter.Sym(kContextTree0 + static_cast<int>(colourContext), code >> 4);
        emitter.Sym(kColourTree, code & 15);
        colourContext = code >> 4;
      }
      return;
    }
    case Kind::Patterns:
      for (std::uint32_t k = 0; k < n; ++k) {
        emitter.Sym(kPatternTree, static_cast<unsigned>(v[k]) & 15);
        emitter.Sym(kPatternTree, (static_cast<unsigned>(v[k]) >> 4) & 15);
      }
      return;
    case Kind::MotionX:
    case Kind::MotionY: {
      const int tree = kind == Kind::MotionX ? kMotionXTree : kMotionYTree;
      emitter.PutBit(chunk.fill ? 1 : 0);
      const std::uint32_t count = chunk.fill ? 1 : n;
      for (std::uint32_t k = 0; k < count; ++k) {
        const std::uint32_t m = Magnitude(v[k]);
        if (chunk.fill) {
          emitter.Put(m, 4);
        } else {
          emitter.Sym(tree, m);
        }
        if (m != 0) emitter.PutBit(v[k] < 0 ? 1 : 0);
      }
      return;
    }
    case Kind::IntraDc:
    case Kind::InterDc: {
      if (kind == Kind::InterDc) {
        emitter.Put(Magnitude(v[0]), 10);
        if (v[0] != 0) emitter.PutBit(v[0] < 0 ? 1 : 0);
      } else {
        emitter.Put(static_cast<std::uint32_t>(v[0]), 11);
      }
      std::int32_t current = v[0];
      for (std::uint32_t k = 1; k < n;) {
        const std::uint32_t group = n - k < 8 ? n - k : 8;
        std::uint32_t widest = 0;
        std::int32_t c = current;
        for (std::uint32_t i = 0; i < group; ++i) {
          widest |= Magnitude(v[k + i] - c);
          c = v[k + i];
        }
        const unsigned width = BitWidth(widest);
        emitter.Put(width, 4);
        for (std::uint32_t i = 0; i < group; ++i, ++k) {
          const std::int32_t delta = v[k] - current;
          if (width != 0) {
            emitter.Put(Magnitude(delta), width);
            if (delta != 0) emitter.PutBit(delta < 0 ? 1 : 0);
          }
          current = v[k];
        }
      }
      return;
    }
    case Kind::Runs:
      emitter.PutBit(chunk.fill ? 1 : 0);
      if (chunk.fill) {
        emitter.Put(static_cast<std::uint32_t>(v[0]), 4);
      } else {
        for (std::uint32_t k = 0; k < n; ++k) emitter.Sym(kRunTree, static_cast<unsigned>(v[k]));
      }
      return;
  }
}

// The fields a block reads from the bit stream itself.
template <typename Sink>
void PutBlockFields(Sink& sink, const BlockChoice& b) {
  if (b.type == kCovered || (b.type == kDoubled && b.sub == kDoubledLower)) return;
  const std::uint8_t t = b.DrawingType();
  switch (t) {
    case kRunFill:
      sink.Put(b.scan, 4);
      for (unsigned k = 0; k < b.runCount; ++k) sink.PutBit((b.runFillBits >> k) & 1);
      return;
    case kMotionResidue: {
      if (b.type == kDoubled) return;
      // The 7 bits hold the limit less one: PutResidue gets residueLimit + 1, so 0 stands for 1
      // and 127 for 128.
      sink.Put(b.residueLimit, 7);
      std::int8_t target[64], decoded[64];
      for (int j = 0; j < 64; ++j) target[j] = static_cast<std::int8_t>(b.coded[j]);
      PutResidue(sink, target, b.residueC, b.residueLimit + 1u, decoded);
      return;
    }
    case kIntraTransform:
    case kInterTransform:
      if (t == kInterTransform && b.type == kDoubled) return;
      PutCoefficients(sink, b.coded, b.levels);
      sink.Put(b.q, 4);
      return;
    default: return;
  }
}

// The trees each stream's symbols go through.
struct StreamTrees {
  int first, count;
};
constexpr StreamTrees kStreamTrees[kStreams] = {
    {kTypeTree, 1}, {kSubTypeTree, 1}, {kContextTree0, 17}, {kPatternTree, 1}, {kMotionXTree, 1},
    {kMotionYTree, 1}, {0, 0},  {0, 0},  {kRunTree, 1}};

void PlaneWriter::ChooseStream(int k, PlaneTrees& trees) {
  if (!rowsFit_) return;
  PlanStream(k, trees);
  DecideForms(k, trees);
  const StreamTrees own = kStreamTrees[k];
  if (own.count == 0) return;
  // Trees for the symbols sent, then the forms again for those trees (and the trees
  // again when a form changed).
  const std::uint32_t rows = shape_.Rows();
  for (int pass = 0; pass < 2; ++pass) {
    CountingEmitter counter;
    counter.judge = &trees;
    std::uint32_t colourContext = 0;
    for (std::uint32_t r = 0; r < rows; ++r) {
      const Chunk& chunk = chunks_[r * kStreams + k];
      if (chunk.present) EmitChunk(counter, k, chunk, r, colourContext, lanes_[k].runs);
    }
    for (int t = own.first; t < own.first + own.count; ++t) trees.tree[t] = ChooseTree(counter.counts[t]);
    if (!DecideForms(k, trees)) break;
  }
}

void PlaneWriter::EmitRows(const PlaneTrees& trees, std::uint32_t first, std::uint32_t end, std::uint32_t context,
                           BitWriter& out, PlaneBits& bits, RunScratch& runs) {
  WritingEmitter writer{&trees, &out};
  const std::uint32_t columns = shape_.Columns();
  for (std::uint32_t r = first; r < end; ++r) {
    for (int k = 0; k < kStreams; ++k) {
      const Chunk& chunk = chunks_[r * kStreams + k];
      if (!chunk.present) continue;
      const std::uint64_t before = out.Bits();
      EmitChunk(writer, k, chunk, r, context, runs);
      bits.stream[k] += out.Bits() - before;
    }
    const std::uint64_t before = out.Bits();
    for (std::uint32_t c = 0; c < columns; ++c) PutBlockFields(out, choices_[r * columns + c]);
    bits.fields += out.Bits() - before;
  }
}

bool PlaneWriter::Emit(const PlaneTrees& trees, BitWriter& out) {
  if (!rowsFit_) return false;
  bits_ = PlaneBits{};
  const std::uint64_t start = out.Bits();
  for (int t = 0; t < kTreeCount; ++t) PutTree(out, trees.tree[t]);
  bits_.trees = out.Bits() - start;
  EmitRows(trees, 0, shape_.Rows(), 0, out, bits_, lanes_[static_cast<int>(Kind::BlockTypes)].runs);
  out.Finish();
  return !out.Overflowed();
}

constexpr std::uint32_t kRowsPerPart = 4;

std::uint32_t PlaneWriter::PlanParts(const PlaneTrees& trees, std::uint32_t* words, std::uint32_t capacity) {
  partCount_ = 1;
  partWords_ = words;
  const std::uint32_t rows = shape_.Rows();
  std::uint32_t count = static_cast<std::uint32_t>(parts_.size());
  if (rows / kRowsPerPart < count) count = rows / kRowsPerPart;
  if (!rowsFit_ || count < 2) return 1;
  BitCounter treeBits;
  for (int t = 0; t < kTreeCount; ++t) PutTree(treeBits, trees.tree[t]);
  // The memory behind the trees is shared by the parts in proportion to their rows (a
  // part that outgrows its share makes JoinParts write the plane in one go). Each
  // stretch begins where the joined bits before it cannot reach, with a word to spare.
  const std::uint64_t first = treeBits.Bits() / 32 + 1;
  if (first + 2 * std::uint64_t{count} > capacity) return 1;
  const std::uint64_t room = capacity - first;
  std::uint32_t context = 0;
  const int colours = static_cast<int>(Kind::Colours);
  std::uint32_t row = 0;
  for (std::uint32_t p = 0; p < count; ++p) {
    Part& part = parts_[p];
    part.first = row;
    part.end = static_cast<std::uint32_t>(std::uint64_t{rows} * (p + 1) / count);
    part.context = context;
    const std::uint64_t from = first + room * part.first / rows, to = first + room * part.end / rows;
    if (to - from < 2) return 1;
    part.offset = static_cast<std::uint32_t>(from);
    part.capacity = static_cast<std::uint32_t>(to - from);
    // The context the part leaves: that of the last colour its chunks send.
    for (; row < part.end; ++row) {
      const Chunk& chunk = chunks_[row * kStreams + colours];
      if (!chunk.present || chunk.values == 0) continue;
      std::uint32_t n = 0;
      const std::int16_t* v = Values(colours, row, chunk.values, &n);
      if (n == 0) continue;
      const std::uint8_t stored = static_cast<std::uint8_t>(v[chunk.fill ? 0 : n - 1]);
      context = (shape_.earlyRevision ? EarlyColourCode(stored) : stored) >> 4;
    }
  }
  partCount_ = count;
  return count;
}

void PlaneWriter::EmitPart(std::uint32_t index, const PlaneTrees& trees) {
  Part& part = parts_[index];
  // The stretch's last word stays free: the joined bits before it never reach its start.
  BitWriter out(partWords_ + part.offset, part.capacity - 1);
  part.written = PlaneBits{};
  EmitRows(trees, part.first, part.end, part.context, out, part.written, part.runs);
  part.bits = out.Bits();
  out.Finish();
  part.overflowed = out.Overflowed();
}

bool PlaneWriter::JoinParts(const PlaneTrees& trees, BitWriter& out) {
  if (partCount_ < 2) return Emit(trees, out);
  for (std::uint32_t p = 0; p < partCount_; ++p) {
    if (parts_[p].overflowed) return Emit(trees, out);
  }
  bits_ = PlaneBits{};
  const std::uint64_t start = out.Bits();
  for (int t = 0; t < kTreeCount; ++t) PutTree(out, trees.tree[t]);
  bits_.trees = out.Bits() - start;
  for (std::uint32_t p = 0; p < partCount_; ++p) {
    const Part& part = parts_[p];
    // Read each word before the writer, which stays behind it, can store over it.
    const std::uint8_t* from = reinterpret_cast<const std::uint8_t*>(partWords_ + part.offset);
    std::uint64_t left = part.bits;
    for (; left > 0; from += 4) {
      const std::uint32_t word = from[0] | (std::uint32_t{from[1]} << 8) | (std::uint32_t{from[2]} << 16) |
                                 (std::uint32_t{from[3]} << 24);
      const unsigned width = left < 32 ? static_cast<unsigned>(left) : 32u;
      out.Put(width < 32 ? word & ((1u << width) - 1) : word, width);
      left -= width;
    }
    for (int k = 0; k < kStreams; ++k) bits_.stream[k] += part.written.stream[k];
    bits_.fields += part.written.fields;
  }
  out.Finish();
  return !out.Overflowed();
}

}  // namespace zarn::encoder
