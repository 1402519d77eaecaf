#include "video/value_streams.h"

#include <bit>
#include <cstring>

namespace zarn {

namespace {

// The chunk readers are folded into ReadChunk, whose copy of the reader (and the trees
// each copies) then stays in registers: the values are stored through byte pointers,
// which as far as the compiler knows may point at anything not held locally.
#if defined(__GNUC__)
#define ZARN_CHUNK_INLINE inline __attribute__((always_inline))
#else
#define ZARN_CHUNK_INLINE inline
#endif

// In ValueStreamKind order. These only set the width of the length fields: at plane width 640,
// colours get 13 bits and motion 10.
constexpr std::uint32_t kValuesPerBlock[ValueStreamCount] = {1, 1, 64, 8, 1, 1, 1, 1, 48};

// Block and sub-block types: a fill bit and a 4-bit value, or symbols where 12 to 15
// repeat the last value 4, 8, 12 or 32 times.
ZARN_CHUNK_INLINE bool ReadTypeChunk(ValueStream& s, VideoBitReader& reader, std::uint32_t n) {
  std::uint8_t* out = s.bytes;
  if (reader.ReadBit()) {
    std::memset(out, static_cast<int>(reader.Read(4)), n);
    return true;
  }
  static constexpr std::uint32_t kRunLengths[4] = {4, 8, 12, 32};
  const CodeTree tree = s.tree;
  std::uint8_t last = 0;
  std::uint32_t count = 0;
  // While 32 values are still to come, each symbol writes 32 copies of its value and
  // moves on by what it stands for (one value, or the run): no branch on the symbol.
  static constexpr std::uint8_t kAdvance[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 4, 8, 12, 32};
  // A symbol takes at most 7 bits: one refill serves eight.
  while (count + 32 <= n) {
    reader.Refill();
    for (int i = 0; i < 8 && count + 32 <= n; ++i) {
      const std::uint32_t symbol = DecodeSymbolUnchecked(reader, tree);
      // 12 to 15 keep the last value: chosen by a mask, as a branch here mispredicts.
      const std::uint32_t keep = 0u - ((symbol + 4) >> 4);
      last = static_cast<std::uint8_t>(symbol ^ ((symbol ^ last) & keep));
      const std::uint64_t eight = last * 0x0101010101010101ull;
      for (int k = 0; k < 32; k += 8) std::memcpy(out + count + k, &eight, 8);
      count += kAdvance[symbol];
    }
  }
  while (count < n) {
    reader.Ensure(kLongestCode);
    const std::uint32_t symbol = DecodeSymbolUnchecked(reader, tree);
    if (symbol < 12) {
      last = static_cast<std::uint8_t>(symbol);
      out[count++] = last;
    } else {
      const std::uint32_t run = kRunLengths[symbol - 12];
      if (run > n - count) return false;  // a run passing the chunk
      // Runs are whole 32-bit words of the value.
      const std::uint32_t word = last * 0x01010101u;
      for (std::uint32_t k = 0; k < run; k += 4) std::memcpy(out + count + k, &word, 4);
      count += run;
    }
  }
  return true;
}

ZARN_CHUNK_INLINE std::uint8_t StoredColour(std::uint32_t v, bool earlyRevision) {
  if (!earlyRevision) return static_cast<std::uint8_t>(v);
  // Sign and magnitude around 128.
  return static_cast<std::uint8_t>(v >= 128 ? 256 - v : 128 + v);
}

ZARN_CHUNK_INLINE void ReadColourChunk(PlaneStreams& streams, ValueStream& s, VideoBitReader& reader, std::uint32_t n) {
  const bool fill = reader.ReadBit() != 0;
  const std::uint32_t count = fill ? 1 : n;
  const bool early = streams.earlyRevision;
  std::uint32_t context = streams.colourContext;
  std::uint8_t* out = s.bytes;
  CodeTree trees[16];
  std::memcpy(trees, streams.colourContextTrees, sizeof trees);
  const CodeTree tree = s.tree;
  auto one = [&](std::uint32_t k) {
    const std::uint32_t high = DecodeSymbolUnchecked(reader, trees[context]);
    const std::uint32_t low = DecodeSymbolUnchecked(reader, tree);
    context = high;
    out[k] = StoredColour(16 * high + low, early);
  };
  // A value takes at most 14 bits: one refill serves four.
  std::uint32_t k = 0;
  for (; k + 4 <= count; k += 4) {
    reader.Refill();
    for (std::uint32_t i = 0; i < 4; ++i) one(k + i);
  }
  for (; k < count; ++k) {
    reader.Ensure(2 * kLongestCode);
    one(k);
  }
  streams.colourContext = context;
  if (fill) std::memset(out + 1, out[0], n - 1);
}

ZARN_CHUNK_INLINE void ReadPatternChunk(ValueStream& s, VideoBitReader& reader, std::uint32_t n) {
  std::uint8_t* out = s.bytes;
  const CodeTree tree = s.tree;
  auto one = [&](std::uint32_t k) {
    const std::uint32_t low = DecodeSymbolUnchecked(reader, tree);
    const std::uint32_t high = DecodeSymbolUnchecked(reader, tree);
    out[k] = static_cast<std::uint8_t>(high << 4 | low);
  };
  // A value takes at most 14 bits: one refill serves four.
  std::uint32_t k = 0;
  for (; k + 4 <= n; k += 4) {
    reader.Refill();
    for (std::uint32_t i = 0; i < 4; ++i) one(k + i);
  }
  for (; k < n; ++k) {
    reader.Ensure(2 * kLongestCode);
    one(k);
  }
}

ZARN_CHUNK_INLINE std::uint8_t SignedByte(std::uint32_t magnitude, VideoBitReader& reader) {
  if (magnitude == 0 || !reader.ReadBit()) return static_cast<std::uint8_t>(magnitude);
  return static_cast<std::uint8_t>(0u - magnitude);
}

// The groups of a motion tree from its signed table (PlaneStreams::motionGroups): the
// values that follow one another whole within each 8-bit index, at most six.
void BuildMotionGroups(const std::uint16_t table[256], std::uint32_t longest, std::uint64_t groups[256]) {
  const std::uint32_t mask = (2u << longest) - 1;  // a value takes at most longest + 1 <= 8 bits
  for (std::uint32_t index = 0; index < 256; ++index) {
    std::uint64_t values = 0;
    std::uint32_t used = 0, count = 0;
    for (; count < 6; ++count) {
      const std::uint32_t entry = table[(index >> used) & mask];
      if (used + (entry >> 8) > 8) break;
      values |= std::uint64_t{entry & 0xFF} << (8 * count);
      used += entry >> 8;
    }
    groups[index] = values << 16 | count << 8 | used;
  }
}

// Building the groups (256 entries) pays for itself only over this many values or more.
constexpr std::uint32_t kMotionGroupsFrom = 256;

ZARN_CHUNK_INLINE void StoreGroup(std::uint8_t* out, std::uint64_t values) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, &values, 8);
  } else {
    for (int k = 0; k < 8; ++k) out[k] = static_cast<std::uint8_t>(values >> (8 * k));
  }
}

// A motion value is a magnitude symbol and, after one other than 0, a sign bit: both
// come from one lookup of the tree's signed table, or several values at once from its
// groups once a long chunk had them built.
ZARN_CHUNK_INLINE void ReadMotionChunk(PlaneStreams& streams, int axis, ValueStream& s, VideoBitReader& reader,
                                       std::uint32_t n) {
  std::uint8_t* out = s.bytes;
  if (reader.ReadBit()) {
    const std::uint8_t value = SignedByte(reader.Read(4), reader);
    std::memset(out, value, n);
    return;
  }
  const std::uint16_t* table = streams.signedMotion[axis];
  const std::uint64_t* groups = streams.motionGroups[axis];
  if (n >= kMotionGroupsFrom && !streams.motionGroupsBuilt[axis]) {
    BuildMotionGroups(table, s.tree.longest, streams.motionGroups[axis]);
    streams.motionGroupsBuilt[axis] = true;
  }
  const std::uint32_t mask = (2u << s.tree.longest) - 1;
  auto one = [&](std::uint32_t k) {
    const std::uint32_t entry = table[reader.PeekUnchecked() & mask];
    reader.Skip(entry >> 8);
    out[k] = static_cast<std::uint8_t>(entry);
  };
  // A group takes at most 8 bits (one refill serves seven) and is stored as eight
  // bytes, of which the values past its own are overwritten by the next.
  auto group = [&](std::uint32_t& k) {
    const std::uint64_t entry = groups[reader.PeekUnchecked() & 0xFF];
    reader.Skip(static_cast<std::uint32_t>(entry) & 0xFF);
    StoreGroup(out + k, entry >> 16);
    k += static_cast<std::uint32_t>(entry >> 8) & 0xFF;
  };
  std::uint32_t k = 0;
  if (streams.motionGroupsBuilt[axis]) {
    // Seven groups of up to six values, the last stored at most 36 values on.
    while (k + 44 <= n) {
      reader.Refill();
      for (std::uint32_t i = 0; i < 7; ++i) group(k);
    }
    while (k + 8 <= n) {
      reader.Ensure(8);
      group(k);
    }
  } else {
    // A value takes at most 8 bits: one refill serves seven.
    for (; k + 7 <= n; k += 7) {
      reader.Refill();
      for (std::uint32_t i = 0; i < 7; ++i) one(k + i);
    }
  }
  for (; k < n; ++k) {
    reader.Ensure(kLongestCode + 1);
    one(k);
  }
}

// DC values: a first value (11 bits unsigned for intra, 10 bits and a sign for inter),
// then groups of up to eight deltas of a common width (0: repeats). The running value is
// 32-bit; each stored value keeps its low 16 bits.
ZARN_CHUNK_INLINE void ReadDcChunk(ValueStream& s, VideoBitReader& reader, std::uint32_t n, bool signedFirst) {
  std::int16_t* out = s.Values16();
  std::uint32_t current;
  if (signedFirst) {
    const std::uint32_t magnitude = reader.Read(10);
    current = (magnitude != 0 && reader.ReadBit()) ? 0u - magnitude : magnitude;
  } else {
    current = reader.Read(11);
  }
  out[0] = static_cast<std::int16_t>(current);
  std::uint32_t count = 1;
  while (count < n) {
    const std::uint32_t group = n - count < 8 ? n - count : 8;
    const std::uint32_t width = reader.Read(4);
    if (width == 0) {
      for (std::uint32_t k = 0; k < group; ++k) out[count++] = static_cast<std::int16_t>(current);
      continue;
    }
    // A delta other than 0 is followed by its sign bit (taken without a branch).
    const std::uint32_t mask = (1u << width) - 1;
    for (std::uint32_t k = 0; k < group; ++k) {
      reader.Ensure(16);
      const std::uint32_t bits = reader.PeekUnchecked();
      const std::uint32_t delta = bits & mask;
      const std::uint32_t signed_ = delta != 0 ? 1u : 0u;
      const std::uint32_t negative = 0u - ((bits >> width) & signed_);
      reader.Skip(width + signed_);
      current += (delta ^ negative) - negative;
      out[count++] = static_cast<std::int16_t>(current);
    }
  }
}

ZARN_CHUNK_INLINE void ReadRunChunk(ValueStream& s, VideoBitReader& reader, std::uint32_t n) {
  std::uint8_t* out = s.bytes;
  if (reader.ReadBit()) {
    std::memset(out, static_cast<int>(reader.Read(4)), n);
    return;
  }
  const CodeTree tree = s.tree;
  // A symbol takes at most 7 bits: one refill serves eight.
  std::uint32_t k = 0;
  for (; k + 8 <= n; k += 8) {
    reader.Refill();
    for (std::uint32_t i = 0; i < 8; ++i) out[k + i] = static_cast<std::uint8_t>(DecodeSymbolUnchecked(reader, tree));
  }
  for (; k < n; ++k) {
    reader.Ensure(kLongestCode);
    out[k] = static_cast<std::uint8_t>(DecodeSymbolUnchecked(reader, tree));
  }
}

#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline bool ReadChunkWith(PlaneStreams& streams, ValueStreamKind kind, VideoBitReader& reader) {
  ValueStream& s = streams[kind];
  const std::uint32_t n = reader.Read(s.lengthBits);
  if (n == 0) {
    s.stopped = true;
    return true;
  }
  if (n > s.capacity) {
    CountCheck(streams.checks, &VideoChecks::chunkOverCapacity);
    return false;
  }
  s.read = 0;
  s.end = n;
  switch (kind) {
    case ValueStreamKind::BlockTypes:
    case ValueStreamKind::SubBlockTypes:
      if (!ReadTypeChunk(s, reader, n)) {
        CountCheck(streams.checks, &VideoChecks::typeRunPastChunk);
        s.end = 0;
        return false;
      }
      break;
    case ValueStreamKind::Colours: ReadColourChunk(streams, s, reader, n); break;
    case ValueStreamKind::Patterns: ReadPatternChunk(s, reader, n); break;
    case ValueStreamKind::MotionX: ReadMotionChunk(streams, 0, s, reader, n); break;
    case ValueStreamKind::MotionY: ReadMotionChunk(streams, 1, s, reader, n); break;
    case ValueStreamKind::IntraDc: ReadDcChunk(s, reader, n, false); break;
    case ValueStreamKind::InterDc: ReadDcChunk(s, reader, n, true); break;
    case ValueStreamKind::Runs: ReadRunChunk(s, reader, n); break;
  }
  return true;
}

}  // namespace

// Finds the smallest width, up to 15, that holds n - 1: width 640 with one value per block gives n
// = 592 and 10 bits.
std::uint32_t ChunkLengthBits(std::uint32_t planeWidth, std::uint32_t perBlock) {
  const std::uint64_t n = 512 + std::uint64_t{planeWidth / 8} * perBlock;
  std::uint32_t bits = 0;
  while (bits < 15 && ((n - 1) >> bits) != 0) ++bits;
  return bits;
}

void SetUpPlaneStreams(PlaneStreams& streams, const ValueStreamBuffers& buffers,
                       std::uint32_t planeWidth, bool earlyRevision, VideoChecks* checks) {
  for (int k = 0; k < ValueStreamCount; ++k) {
    ValueStream& s = streams.stream[k];
    s.bytes = buffers.data[k];
    const bool wide = k == static_cast<int>(ValueStreamKind::IntraDc) ||
                      k == static_cast<int>(ValueStreamKind::InterDc);
    // A missing or badly aligned buffer holds nothing: any chunk for it is too long.
    const bool usable = s.bytes != nullptr && (reinterpret_cast<std::uintptr_t>(s.bytes) & 3) == 0;
    s.capacity = usable ? (wide ? buffers.capacity[k] / 2 : buffers.capacity[k]) : 0;
    s.read = 0;
    s.end = 0;
    s.stopped = false;
    // Sub-block types come one per Doubled block, two block columns wide: their length
    // width is that of a plane half as wide (9 bits, not 10, for one block column).
    const bool subTypes = k == static_cast<int>(ValueStreamKind::SubBlockTypes);
    s.lengthBits = ChunkLengthBits(subTypes ? planeWidth / 2 : planeWidth, kValuesPerBlock[k]);
  }
  streams.motionGroupsBuilt[0] = streams.motionGroupsBuilt[1] = false;
  streams.colourContext = 0;
  streams.earlyRevision = earlyRevision;
  streams.checks = checks;
}

namespace {

// The table of a motion tree: for every value of its longest code and one bit more,
// the symbol there, negated when it is not 0 and the bit after its code is 1, and the
// bits both take. Filled slot by slot: the entries of a code word of length L are every
// 2^L-th one from the word (and, with a sign, every 2^(L+1)-th one for each sign).
void BuildSignedTable(const CodeTree& tree, std::uint16_t table[256]) {
  const CodeShapeWords& words = kCodeShapeWords[tree.shape];
  const std::uint32_t size = 2u << tree.longest;
  for (std::uint32_t slot = 0; slot < 16; ++slot) {
    const std::uint32_t length = words.length[slot], magnitude = tree.order[slot];
    if (magnitude == 0) {
      const std::uint16_t entry = static_cast<std::uint16_t>(length << 8);
      for (std::uint32_t index = words.code[slot]; index < size; index += 1u << length) table[index] = entry;
      continue;
    }
    const std::uint32_t step = 2u << length;
    const std::uint16_t positive = static_cast<std::uint16_t>((length + 1) << 8 | magnitude);
    const std::uint16_t negative = static_cast<std::uint16_t>((length + 1) << 8 | ((0u - magnitude) & 0xFF));
    for (std::uint32_t index = words.code[slot]; index < size; index += step) {
      table[index] = positive;
      table[index + (1u << length)] = negative;
    }
  }
}

}  // namespace

void SetStreamTree(PlaneStreams& streams, ValueStreamKind kind, const CodeTree& tree) {
  streams[kind].tree = tree;
  for (int axis = 0; axis < 2; ++axis) {
    if (kind != (axis == 0 ? ValueStreamKind::MotionX : ValueStreamKind::MotionY)) continue;
    BuildSignedTable(tree, streams.signedMotion[axis]);
    streams.motionGroupsBuilt[axis] = false;
  }
}

void ReadPlaneTrees(PlaneStreams& streams, VideoBitReader& reader) {
  VideoChecks* const checks = streams.checks;
  SetStreamTree(streams, ValueStreamKind::BlockTypes, ReadCodeTree(reader, checks));
  SetStreamTree(streams, ValueStreamKind::SubBlockTypes, ReadCodeTree(reader, checks));
  for (CodeTree& tree : streams.colourContextTrees) tree = ReadCodeTree(reader, checks);
  SetStreamTree(streams, ValueStreamKind::Colours, ReadCodeTree(reader, checks));
  SetStreamTree(streams, ValueStreamKind::Patterns, ReadCodeTree(reader, checks));
  SetStreamTree(streams, ValueStreamKind::MotionX, ReadCodeTree(reader, checks));
  SetStreamTree(streams, ValueStreamKind::MotionY, ReadCodeTree(reader, checks));
  SetStreamTree(streams, ValueStreamKind::Runs, ReadCodeTree(reader, checks));
  streams.colourContext = 0;
}

bool ReadChunk(PlaneStreams& streams, ValueStreamKind kind, VideoBitReader& source) {
  // The reader's fields stay in registers only in a copy of its own: the values are
  // stored through byte pointers, which may point anywhere as far as the compiler knows.
  VideoBitReader reader = source;
  const bool ok = ReadChunkWith(streams, kind, reader);
  source.ContinueFrom(reader);
  return ok;
}

bool RefillPlaneStreams(PlaneStreams& streams, VideoBitReader& reader) {
  for (int k = 0; k < ValueStreamCount; ++k) {
    const ValueStream& s = streams.stream[k];
    // A stream with values left consumes no bits here, so how far each one has been read decides
    // which chunk comes next.
    if (s.stopped || s.read != s.end) continue;
    if (!ReadChunk(streams, static_cast<ValueStreamKind>(k), reader)) return false;
  }
  return true;
}

}  // namespace zarn
