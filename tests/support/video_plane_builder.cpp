/*
 * Turns lists of blocks into the bytes of a plane, and planes into a frame. The block functions
 * sort each block's data into values for the shared streams and bits of its own. BuildVideoPlane
 * writes the code trees, then for each row the chunks that have run out, followed by the row's own
 * bits; PlaneWriter codes the chunks. Coefficients and residues go through a work list that must
 * change step by step as the reader's does, since later bits have meaning only by their place in
 * it. Input that cannot be coded throws std::invalid_argument.
 */
#include "tests/support/video_plane_builder.h"

#include <algorithm>
#include <stdexcept>

namespace zarn::test {

namespace {

using Kind = ValueStreamKind;

constexpr int Index(Kind kind) { return static_cast<int>(kind); }

// Gives 0 for 0, 1 for 1 and 3 for 5. Values must stay below 2^31, or the shift would reach the
// full width of the type.
unsigned BitWidth(std::uint32_t v) {
  unsigned width = 0;
  while (v >> width) ++width;
  return width;
}

std::uint32_t Magnitude(std::int32_t v) { return static_cast<std::uint32_t>(v < 0 ? -v : v); }

// The level at which a coefficient becomes significant (-1 for zero).
int CoefficientLevel(std::int32_t v) { return static_cast<int>(BitWidth(Magnitude(v))) - 1; }

// The work list of the coefficient and residue readers, simulated on the writing side.
enum EntryKind { GroupHead, Group16, Group4, Single, Empty };
// The index is the first position covered: a GroupHead spans 20 positions, a Group16 16, a Group4
// 4 and a Single one. An Empty entry is used up and writes no bit.
struct Entry {
  int index;
  EntryKind kind;
};

// Starts in the middle of a fixed array to grow both ways. Each position is put in front at most
// once, so 64 places suffice there; at the back, three Group16 entries add at most 9. Nothing
// moves, so references to entries survive a push.
class WorkList {
 public:
  explicit WorkList(std::initializer_list<Entry> entries) {
    for (const Entry& e : entries) slots_[tail_++] = e;
  }
  int head() const { return head_; }
  int tail() const { return tail_; }
  Entry& at(int k) { return slots_[k]; }
  void PushFront(Entry e) { slots_[--head_] = e; }
  void PushBack(Entry e) { slots_[tail_++] = e; }

 private:
  std::array<Entry, 200> slots_{};
  int head_ = 100, tail_ = 100;
};

// Only the bits below the top one are written, as the level already tells it: -5 at level 2 gives
// 5 - 4 = 1 in two bits, then the sign 1. At level 0 the sign alone remains.
void PutValue(BitFields& out, std::int32_t v, int level) {
  if (level > 0) out.push_back({Magnitude(v) - (1u << level), static_cast<unsigned>(level)});
  out.push_back({v < 0 ? 1u : 0u, 1});
}

}  // namespace

// Codes positions 1 to 63; coded[0] is not looked at, since the DC value has its own stream. Each
// coefficient is written whole at the level of its top bit, so there is no later refinement as in
// ResidueBits.
BitFields TransformCoefficientBits(const CodedCoefficients& coded, unsigned levels) {
  if (levels > 15) throw std::invalid_argument("at most 15 levels");
  for (int j = 1; j < 64; ++j) {
    // With 3 levels the largest magnitude is 7; 8 has level 3 and is refused.
    if (CoefficientLevel(coded[j]) >= static_cast<int>(levels)) throw std::invalid_argument("coefficient too large");
  }
  BitFields out{{levels, 4}};
  auto any = [&](int from, int count, int level) {
    for (int j = from; j < from + count && j < 64; ++j) {
      if (CoefficientLevel(coded[j]) >= level) return true;
    }
    return false;
  };
  // Together these cover 1 to 63 once each: the heads take 4 to 23, 24 to 43 and 44 to 63.
  WorkList list{{4, GroupHead}, {24, GroupHead}, {44, GroupHead}, {1, Single}, {2, Single}, {3, Single}};
  auto group = [&](int j, int level) {
    for (int c = j; c < j + 4; ++c) {
      // Entries still in the list hold nothing above the current level, as an earlier pass would
      // have split them. So this finds exactly the coefficients of this level, which PutValue
      // relies on.
      const bool now = CoefficientLevel(coded[c]) >= level;
      // The sense is the reverse of the list's own bits: 0 means significant now, 1 means put off
      // as a Single.
      out.push_back({now ? 0u : 1u, 1});
      if (now) {
        PutValue(out, coded[c], level);
      } else {
        list.PushFront({c, Single});
      }
    }
  };
  for (int level = static_cast<int>(levels) - 1; level >= 0; --level) {
    // The start is read once and the end each time round. Entries pushed in front therefore wait
    // for the next level, while those pushed at the back are still visited in this one.
    for (int k = list.head(); k < list.tail(); ++k) {
      // Looks at the same slot again after its kind has changed: a GroupHead turned into a Group16
      // is tested at once, at the same level.
      for (;;) {
        Entry& e = list.at(k);
        const int j = e.index;
        bool bit = false;
        switch (e.kind) {
          case Empty: break;
          case Single: bit = CoefficientLevel(coded[j]) >= level; break;
          case GroupHead: bit = any(j, 20, level); break;
          case Group16: bit = any(j, 16, level); break;
          case Group4: bit = any(j, 4, level); break;
        }
        if (e.kind == Empty) break;
        out.push_back({bit ? 1u : 0u, 1});
        if (!bit) break;
        if (e.kind == Single) {
          PutValue(out, coded[j], level);
          e.kind = Empty;
          break;
        }
        if (e.kind == Group16) {
          // A Group16 at 8 becomes a Group4 at 8, with more at 12, 16 and 20 added to the back for
          // this same pass.
          e.kind = Group4;
          list.PushBack({j + 4, Group4});
          list.PushBack({j + 8, Group4});
          list.PushBack({j + 12, Group4});
          continue;
        }
        const bool head = e.kind == GroupHead;
        // A head at 4 shrinks to the Group16 at 8 while group handles 4 to 7. The index was copied
        // to j first, because this overwrites it.
        e = head ? Entry{j + 4, Group16} : Entry{j, Empty};
        group(j, level);
        if (!head) break;
      }
    }
  }
  return out;
}

// Writes the residue bit plane by bit plane, from bit c down to bit 0. A value first shows with
// its sign alone, and its lower bits follow one per level. The output may end early once the limit
// on one-bits is passed.
BitFields ResidueBits(const Residue& residue, unsigned c, unsigned limit) {
  if (c > 6) throw std::invalid_argument("c above 6 is not written by value");
  for (std::int8_t r : residue) {
    // For c = 2 the largest magnitude is 7. At c = 6 this also turns away -128.
    if (Magnitude(r) >= (2u << c)) throw std::invalid_argument("residue too large for c");
  }
  BitFields out{{c, 3}};
  // Level at which a value becomes significant: its top bit's distance below bit c.
  auto significantBy = [&](int j, int level) {
    // With c = 3 a residue of 5 has its top bit at 2, so it becomes significant at level 1.
    return residue[j] != 0 && static_cast<int>(c) - CoefficientLevel(residue[j]) <= level;
  };
  std::vector<int> significant;
  std::uint32_t events = 0;
  bool stopped = false;
  auto event = [&]() {
    // Tested before counting, so limit + 1 events are written: with a limit of 2 the third one
    // ends the block, its own bits included.
    if (events == limit) stopped = true;
    ++events;
    return !stopped;
  };
  auto setValue = [&](int j) {
    // The top bit needs no writing, since becoming significant at this level implies it.
    out.push_back({residue[j] < 0 ? 1u : 0u, 1});
    significant.push_back(j);
    return event();
  };
  // Position 0 is coded here too, so the first four form a group where the coefficient list has
  // three singles.
  WorkList list{{4, GroupHead}, {24, GroupHead}, {44, GroupHead}, {0, Group4}};
  auto any = [&](int from, int count, int level) {
    for (int j = from; j < from + count && j < 64; ++j) {
      if (significantBy(j, level)) return true;
    }
    return false;
  };
  for (int level = 0; level <= static_cast<int>(c); ++level) {
    const unsigned bitPosition = c - static_cast<unsigned>(level);
    // Holds only values from earlier levels, because the new ones of this level are added by the
    // list pass below. Their first refinement comes one level later.
    const std::size_t refined = significant.size();
    for (std::size_t s = 0; s < refined; ++s) {
      // For 5 with c = 3, level 2 writes bit 1 as 0 and level 3 writes bit 0 as 1. Only a 1 counts
      // as an event.
      const bool bit = (Magnitude(residue[significant[s]]) >> bitPosition) & 1;
      out.push_back({bit ? 1u : 0u, 1});
      if (bit && !event()) return out;
    }
    for (int k = list.head(); k < list.tail(); ++k) {
      for (;;) {
        Entry& e = list.at(k);
        const int j = e.index;
        if (e.kind == Empty) break;
        bool bit = false;
        switch (e.kind) {
          case Single: bit = significantBy(j, level); break;
          case GroupHead: bit = any(j, 20, level); break;
          case Group16: bit = any(j, 16, level); break;
          default: bit = any(j, 4, level); break;
        }
        out.push_back({bit ? 1u : 0u, 1});
        if (!bit) break;
        if (e.kind == Single) {
          // Set before setValue, so the position is not offered again at later levels.
          e.kind = Empty;
          if (!setValue(j)) return out;
          break;
        }
        if (e.kind == Group16) {
          e.kind = Group4;
          list.PushBack({j + 4, Group4});
          list.PushBack({j + 8, Group4});
          list.PushBack({j + 12, Group4});
          continue;
        }
        const bool head = e.kind == GroupHead;
        e = head ? Entry{j + 4, Group16} : Entry{j, Empty};
        // The same four flags as for coefficients, 0 for significant and 1 for later, but with
        // just a sign after a 0.
        for (int i = j; i < j + 4; ++i) {
          if (significantBy(i, level)) {
            out.push_back({0, 1});
            if (!setValue(i)) return out;
          } else {
            out.push_back({1, 1});
            list.PushFront({i, Single});
          }
        }
        if (!head) break;
      }
    }
  }
  return out;
}

VideoBlock CopyPreviousBlock() { return BareBlock(0); }

VideoBlock BareBlock(std::uint8_t type) {
  VideoBlock block;
  block.type = type;
  return block;
}

// The offsets are not checked here; PlaneWriter throws for one beyond 15 either way.
VideoBlock MotionCopyBlock(int dx, int dy) {
  VideoBlock block = BareBlock(2);
  block[Kind::MotionX] = {dx};
  block[Kind::MotionY] = {dy};
  return block;
}

VideoBlock SolidFillBlock(std::uint8_t colour) {
  VideoBlock block = BareBlock(6);
  block[Kind::Colours] = {colour};
  return block;
}

VideoBlock PatternBlock(std::uint8_t c0, std::uint8_t c1, const std::array<std::uint8_t, 8>& rows) {
  VideoBlock block = BareBlock(8);
  block[Kind::Colours] = {c0, c1};
  block[Kind::Patterns].assign(rows.begin(), rows.end());
  return block;
}

VideoBlock RawPixelsBlock(const std::array<std::uint8_t, 64>& pixels) {
  VideoBlock block = BareBlock(9);
  block[Kind::Colours].assign(pixels.begin(), pixels.end());
  return block;
}

// Splits the runs over three places: the fill flags go to the block's own bits, the lengths and
// colours to their streams. The caller must keep the sum within 64, as only the start of each run
// is checked.
VideoBlock RunFillBlock(unsigned scan, const std::vector<FillRun>& runs, int lastColour) {
  VideoBlock block = BareBlock(3);
  block.bits.push_back({scan, 4});
  std::uint32_t total = 0;
  for (const FillRun& run : runs) {
    if (run.count < 1 || run.count > 16) throw std::invalid_argument("runs are 1 to 16 long");
    if (run.colours.size() != (run.fill ? 1u : run.count)) throw std::invalid_argument("run colours");
    if (total >= 63) throw std::invalid_argument("the block's runs end once 63 positions are filled");
    block.bits.push_back({run.fill ? 1u : 0u, 1});
    // Stored one less, so lengths 1 to 16 fit the 16 symbols of a code tree.
    block[Kind::Runs].push_back(static_cast<std::int32_t>(run.count - 1));
    for (std::uint8_t c : run.colours) block[Kind::Colours].push_back(c);
    total += run.count;
  }
  // Position 64 needs a colour of its own only when the runs stop at 63; a negative lastColour
  // leaves it out.
  if (total == 63 && lastColour >= 0) block[Kind::Colours].push_back(lastColour);
  return block;
}

VideoBlock IntraTransformBlock(std::int16_t dc, const CodedCoefficients& coded, unsigned levels, unsigned q) {
  VideoBlock block = BareBlock(5);
  block[Kind::IntraDc] = {dc};
  block.bits = TransformCoefficientBits(coded, levels);
  // The q field must follow the coefficient bits, while the DC value goes to a stream and not into
  // these bits.
  block.bits.push_back({q, 4});
  return block;
}

VideoBlock InterTransformBlock(int dx, int dy, std::int16_t dc, const CodedCoefficients& coded, unsigned levels,
                               unsigned q) {
  VideoBlock block = BareBlock(7);
  block[Kind::MotionX] = {dx};
  block[Kind::MotionY] = {dy};
  block[Kind::InterDc] = {dc};
  block.bits = TransformCoefficientBits(coded, levels);
  block.bits.push_back({q, 4});
  return block;
}

VideoBlock MotionResidueBlock(int dx, int dy, unsigned limit, unsigned c, const Residue& residue) {
  VideoBlock block = BareBlock(4);
  block[Kind::MotionX] = {dx};
  block[Kind::MotionY] = {dy};
  // The same limit goes to ResidueBits, so the written number and the point where the bits stop
  // agree. It must be at most 127, as only 7 bits are kept.
  block.bits.push_back({limit, 7});
  const BitFields bits = ResidueBits(residue, c, limit);
  block.bits.insert(block.bits.end(), bits.begin(), bits.end());
  return block;
}

// Keeps the sub-block's values and bits and moves its type to the sub-type stream, since the block
// itself now counts as type 1. Use one DoubledLowerBlock below it in the next row.
VideoBlock DoubledBlock(const VideoBlock& sub) {
  VideoBlock block = sub;
  block.type = 1;
  block.width = 16;
  block[Kind::SubBlockTypes].insert(block[Kind::SubBlockTypes].begin(), sub.type);
  return block;
}

VideoBlock DoubledBlock(std::uint8_t subType) { return DoubledBlock(BareBlock(subType)); }

// Adds a type 1 to the block types and takes nothing from other streams, not even a sub-type.
VideoBlock DoubledLowerBlock() {
  VideoBlock block = BareBlock(1);
  block.width = 16;
  return block;
}

std::vector<std::vector<VideoBlock>> UniformRows(std::uint32_t columns, std::uint32_t rows, const VideoBlock& block) {
  return std::vector<std::vector<VideoBlock>>(rows, std::vector<VideoBlock>(columns, block));
}

namespace {

// Values one block can take from each stream, indexed by ValueStreamKind, so the order must follow
// that enum.
constexpr std::uint32_t kPerBlock[ValueStreamCount] = {1, 1, 64, 8, 1, 1, 1, 1, 48};

// The chunk length width of a stream in a plane of the given width; sub-block types use
// half the plane's width.
std::uint32_t LengthBits(std::uint32_t width, Kind kind) {
  const std::uint32_t perBlock = kPerBlock[Index(kind)];
  // At width 640 block types give 512 + 80 = 592 and a 10-bit length; colours give 512 + 80 * 64 =
  // 5632 and 13 bits.
  const std::uint32_t n = 512 + ((kind == Kind::SubBlockTypes ? width / 2 : width) / 8) * perBlock;
  const unsigned bits = BitWidth(n - 1);
  return bits > 15 ? 15 : bits;
}

// The buffer capacity in values for a stream, as the movie sizes its buffers.
std::uint32_t CapacityValues(Kind kind, std::uint32_t w16) {
  const std::uint32_t b = w16 / 8;
  // Rounds up to a multiple of 4, so 593 becomes 596.
  auto up4 = [](std::uint32_t n) { return (n + 3) & ~3u; };
  switch (kind) {
    case Kind::BlockTypes:
    case Kind::MotionX:
    case Kind::MotionY: return up4(b + 512);
    case Kind::SubBlockTypes: return up4(w16 / 16 + 512);
    case Kind::Colours: return 64 * b + 512;
    case Kind::Patterns: return 8 * b + 512;
    case Kind::IntraDc:
    case Kind::InterDc: return up4(2 * b + 1024) / 2;
    case Kind::Runs: return 48 * b + 512;
  }
  return 0;
}

bool AllEqual(const std::vector<std::int32_t>& v) {
  for (std::int32_t x : v) {
    if (x != v[0]) return false;
  }
  return true;
}

// Codes chunks into one bit stream. The colour context carries over from chunk to chunk, so chunks
// must be written in stream order. The options are held by reference and must outlive the writer.
class PlaneWriter {
 public:
  explicit PlaneWriter(const VideoPlaneOptions& options) : o_(options) {}

  void Chunk(Kind kind, const std::vector<std::int32_t>& values) {
    w_.Put(static_cast<std::uint32_t>(values.size()), LengthBits(o_.width, kind));
    // An empty chunk is its zero length alone, with no fill bit; BuildVideoPlane uses it to end a
    // stream.
    if (values.empty()) return;
    const VideoCodeTree& tree = o_.trees[Index(kind)];
    // A chunk of one value counts as all equal and takes the fill form too.
    const bool fill = o_.fillForms && AllEqual(values);
    switch (kind) {
      case Kind::BlockTypes:
      case Kind::SubBlockTypes: TypeChunk(tree, values, fill); break;
      case Kind::Colours:
        w_.PutBit(fill);
        for (std::size_t k = 0; k < (fill ? 1 : values.size()); ++k) Colour(values[k]);
        break;
      case Kind::Patterns:
        for (std::int32_t v : values) {
          // Patterns have no fill bit. The low half goes first: 0xA3 is written as 3, then 10.
          WriteSymbol(w_, tree, static_cast<unsigned>(v) & 15);
          WriteSymbol(w_, tree, (static_cast<unsigned>(v) >> 4) & 15);
        }
        break;
      case Kind::MotionX:
      case Kind::MotionY:
        w_.PutBit(fill);
        for (std::size_t k = 0; k < (fill ? 1 : values.size()); ++k) {
          const std::uint32_t m = Magnitude(values[k]);
          if (m > 15) throw std::invalid_argument("motion beyond 15");
          if (fill) {
            w_.Put(m, 4);
          } else {
            WriteSymbol(w_, tree, m);
          }
          // A zero has no sign bit, in the fill form as well.
          if (m != 0) w_.PutBit(values[k] < 0);
        }
        break;
      case Kind::IntraDc:
      case Kind::InterDc: DcChunk(values, kind == Kind::InterDc); break;
      case Kind::Runs:
        w_.PutBit(fill);
        if (fill) {
          w_.Put(static_cast<std::uint32_t>(values[0]), 4);
        } else {
          for (std::int32_t v : values) WriteSymbol(w_, tree, static_cast<unsigned>(v));
        }
        break;
    }
  }

  VideoBitWriter& writer() { return w_; }

 private:
  void TypeChunk(const VideoCodeTree& tree, const std::vector<std::int32_t>& values, bool fill) {
    w_.PutBit(fill);
    if (fill) {
      w_.Put(static_cast<std::uint32_t>(values[0]), 4);
      return;
    }
    // Starts at 0 in every chunk, so leading blocks of type 0 can use a run without being written
    // out first.
    std::int32_t last = 0;
    for (std::size_t i = 0; i < values.size();) {
      if (o_.typeRuns && values[i] == last) {
        std::size_t copies = 0;
        while (i + copies < values.size() && values[i + copies] == last) ++copies;
        // Longest first, so 47 copies become 32 and 12, and the 3 left over are written one by
        // one.
        static constexpr std::pair<unsigned, std::size_t> kRuns[] = {{15, 32}, {14, 12}, {13, 8}, {12, 4}};
        bool ran = false;
        for (const auto& [symbol, length] : kRuns) {
          while (copies >= length) {
            WriteSymbol(w_, tree, symbol);
            copies -= length;
            i += length;
            ran = true;
          }
        }
        if (ran) continue;
      }
      // Symbols 12 to 15 stand for runs in this form, so a type with such a number has no code
      // here.
      if (values[i] >= 12) throw std::invalid_argument("types 12 to 15 only in a fill chunk");
      WriteSymbol(w_, tree, static_cast<unsigned>(values[i]));
      last = values[i++];
    }
  }

  void Colour(std::int32_t stored) {
    std::uint32_t v = static_cast<std::uint32_t>(stored);
    if (o_.earlyRevision) {
      if (stored == 0) throw std::invalid_argument("0 cannot be stored in an early revision");
      // Moves 128..255 to 0..127 and 1..127 to 255..129: 200 becomes 72 and 1 becomes 255. A 0
      // would give 256, which does not fit a byte.
      v = stored >= 128 ? static_cast<std::uint32_t>(stored - 128) : static_cast<std::uint32_t>(256 - stored);
    }
    // The tree for the high half depends on the high half of the colour before, so context_ may
    // change only after this symbol.
    WriteSymbol(w_, o_.colourContextTrees[context_], v >> 4);
    WriteSymbol(w_, o_.trees[Index(Kind::Colours)], v & 15);
    context_ = v >> 4;
  }

  void DcChunk(const std::vector<std::int32_t>& values, bool inter) {
    const std::int32_t first = values[0];
    if (inter) {
      if (Magnitude(first) > 1023) throw std::invalid_argument("inter DC first value beyond 1023");
      // The first value stands in full and the rest as differences from the one before. Inter
      // values have 10 bits and a sign unless zero; intra values have 11 bits and no sign.
      w_.Put(Magnitude(first), 10);
      if (first != 0) w_.PutBit(first < 0);
    } else {
      if (first < 0 || first > 2047) throw std::invalid_argument("intra DC first value beyond 0..2047");
      w_.Put(static_cast<std::uint32_t>(first), 11);
    }
    std::int32_t current = first;
    for (std::size_t k = 1; k < values.size();) {
      const std::size_t group = std::min<std::size_t>(8, values.size() - k);
      std::uint32_t widest = 0;
      // A copy for the measuring pass; current must still hold the value before the group when the
      // deltas are written.
      std::int32_t c = current;
      for (std::size_t i = 0; i < group; ++i) {
        widest = std::max(widest, Magnitude(values[k + i] - c));
        c = values[k + i];
      }
      // For 100, 103, 99 the deltas are 3 and -4, so the group shares a width of 3 bits.
      const unsigned width = BitWidth(widest);
      if (width > 15) throw std::invalid_argument("DC delta too large");
      w_.Put(width, 4);
      for (std::size_t i = 0; i < group; ++i, ++k) {
        const std::int32_t delta = values[k] - current;
        // Width 0 means the whole group repeats the value before, and nothing follows the width.
        if (width != 0) {
          w_.Put(Magnitude(delta), width);
          if (delta != 0) w_.PutBit(delta < 0);
        }
        current = values[k];
      }
    }
  }

  const VideoPlaneOptions& o_;
  VideoBitWriter w_;
  std::uint32_t context_ = 0;
};

}  // namespace

std::vector<std::uint8_t> BuildVideoPlane(const VideoPlaneOptions& options,
                                          const std::vector<std::vector<VideoBlock>>& rows) {
  // Only the buffer capacity uses this; the length fields go by the plain width. A width of 650
  // rounds up to 656.
  const std::uint32_t w16 = options.w16 != 0 ? options.w16 : (options.width + 15) & ~15u;
  PlaneWriter plane(options);
  VideoBitWriter& w = plane.writer();
  auto tree = [&](Kind kind) { WriteCodeTree(w, options.trees[Index(kind)]); };
  // The trees stand first and in this fixed order. The two DC streams have none, as their values
  // are written in plain bits.
  tree(Kind::BlockTypes);
  tree(Kind::SubBlockTypes);
  for (const VideoCodeTree& t : options.colourContextTrees) WriteCodeTree(w, t);
  tree(Kind::Colours);
  tree(Kind::Patterns);
  tree(Kind::MotionX);
  tree(Kind::MotionY);
  tree(Kind::Runs);

  // What each row takes from each stream; the block types are part of it.
  const std::size_t rowCount = rows.size();
  std::vector<std::array<std::vector<std::int32_t>, ValueStreamCount>> needs(rowCount);
  for (std::size_t r = 0; r < rowCount; ++r) {
    for (const VideoBlock& block : rows[r]) {
      needs[r][Index(Kind::BlockTypes)].push_back(block.type);
      for (int k = 0; k < ValueStreamCount; ++k) {
        needs[r][k].insert(needs[r][k].end(), block.values[k].begin(), block.values[k].end());
      }
    }
  }

  std::array<std::size_t, ValueStreamCount> left{};
  std::array<bool, ValueStreamCount> stopped{};
  for (std::size_t r = 0; r < rowCount; ++r) {
    for (int k = 0; k < ValueStreamCount; ++k) {
      const Kind kind = static_cast<Kind>(k);
      // A chunk holds whole rows, so it runs out at a row's start and the next one is due here,
      // even if this row needs nothing from it.
      if (!stopped[k] && left[k] == 0) {
        // A chunk must fit both its length field and the buffer for its stream.
        const std::size_t maxValues = std::min<std::size_t>(
            (1u << LengthBits(options.width, kind)) - 1, CapacityValues(kind, w16));
        std::vector<std::int32_t> chunk;
        std::size_t s = r;
        while (s < rowCount && needs[s][k].empty()) ++s;
        // No later row needs this stream, so one empty chunk ends it and no more are written.
        if (s == rowCount) {
          stopped[k] = true;
        } else {
          // The rows before s need nothing, so in effect this takes the values of row s.
          for (std::size_t t = r; t <= s; ++t) chunk.insert(chunk.end(), needs[t][k].begin(), needs[t][k].end());
          if (chunk.size() > maxValues) throw std::invalid_argument("a row needs more values than a chunk holds");
          for (std::size_t t = s + 1; !options.chunkPerRow && t < rowCount; ++t) {
            // A row is not split: if it does not fit whole, it waits for the next chunk.
            if (chunk.size() + needs[t][k].size() > maxValues) break;
            chunk.insert(chunk.end(), needs[t][k].begin(), needs[t][k].end());
          }
        }
        plane.Chunk(kind, chunk);
        left[k] = chunk.size();
      }
      if (needs[r][k].size() > left[k]) throw std::invalid_argument("stream stopped before its last use");
      left[k] -= needs[r][k].size();
    }
    // The blocks' own bits come after all the chunks of their row, block by block.
    for (const VideoBlock& block : rows[r]) w.Put(block.bits);
  }
  w.AlignToWord();
  return w.Bytes();
}

std::vector<std::uint8_t> BuildVideoFrame(const std::vector<std::uint8_t>& alpha, bool lumaLengthWord,
                                          const std::vector<std::uint8_t>& luma, const std::vector<std::uint8_t>& cr,
                                          const std::vector<std::uint8_t>& cb) {
  // Leaves room for two length words; the resize at the end cuts off what was not used.
  std::vector<std::uint8_t> out(alpha.size() + luma.size() + cr.size() + cb.size() + 8);
  std::size_t at = 0;
  auto putWord = [&](std::size_t v) {
    for (int k = 0; k < 4; ++k) out[at++] = static_cast<std::uint8_t>(v >> (8 * k));
  };
  auto putBytes = [&](const std::vector<std::uint8_t>& bytes) {
    for (std::uint8_t b : bytes) out[at++] = b;
  };
  if (!alpha.empty()) {
    // The length counts its own four bytes, so 100 bytes of alpha are announced as 104.
    putWord(alpha.size() + 4);
    putBytes(alpha);
  }
  if (lumaLengthWord) putWord(luma.size() + 4);
  putBytes(luma);
  putBytes(cr);
  putBytes(cb);
  out.resize(at);
  return out;
}

}  // namespace zarn::test
