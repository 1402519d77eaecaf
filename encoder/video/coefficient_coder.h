// The writing side of the coefficient and residue readers: the bit planes of a
// transform block's AC coefficients and of a motion residue, walked through the same
// work list of coefficient groups as the decoder walks it.
//
// A GroupHead at j covers j..j+3 and then, as a Group16 at j+4, the next sixteen; a
// Group16 splits into four Group4s; a Group4 covers four coefficients and a Single one.
// Each entry of the list sends one bit per walk: whether anything it covers becomes
// significant at this level. Coefficients of a group that are not yet significant wait
// as Singles at the front of the list. Both routines are templates over a BitWriter
// (writing) and a BitCounter (costing).
#pragma once
#include <bit>
#include <cstdint>

#include "encoder/video/bit_writer.h"

namespace zarn::encoder {

namespace coefficient_detail {

enum Kind : std::uint8_t { GroupHead = 0, Group16 = 1, Group4 = 2, Single = 3, Empty = 4 };

struct Entry {
  std::uint8_t index;
  std::uint8_t kind;
};

// The list grows downwards (front insertions) and upwards (appends) from its middle.
class WorkList {
 public:
  static constexpr int kMiddle = 72;
  int head = kMiddle, tail = kMiddle;
  Entry slots[kMiddle + 96];

  void PushFront(std::uint32_t index, Kind kind) { slots[--head] = {static_cast<std::uint8_t>(index), kind}; }
  void PushBack(std::uint32_t index, Kind kind) { slots[tail++] = {static_cast<std::uint8_t>(index), kind}; }
};

// Highest level of any coefficient in [from, from + count) given the levels of the
// groups of four (level = bit width - 1, -1 for zero).
inline int GroupLevel(const std::int8_t* level4, std::uint32_t from, std::uint32_t count) {
  int best = -1;
  for (std::uint32_t g = from / 4; g < (from + count) / 4; ++g) best = level4[g & 15] > best ? level4[g & 15] : best;
  return best;
}

inline std::uint32_t Magnitude(std::int32_t v) { return static_cast<std::uint32_t>(v < 0 ? -v : v); }

// A Group16 whose bit is 1 becomes a Group4 and appends the other three.
inline void SplitGroup16(WorkList& list, Entry& e) {
  const std::uint32_t j = e.index;
  e.kind = Group4;
  list.PushBack(j + 4, Group4);
  list.PushBack(j + 8, Group4);
  list.PushBack(j + 12, Group4);
}

// A GroupHead or Group4 whose bit is 1, before its four coefficients are processed:
// the head becomes the Group16 after them (and is examined again: true), a Group4 is
// emptied.
inline bool OpenGroup(Entry& e) {
  if (e.kind == GroupHead) {
    e = {static_cast<std::uint8_t>(e.index + 4), Group16};
    return true;
  }
  e.kind = Empty;
  return false;
}

}  // namespace coefficient_detail

// The level count of a block: the bit width of its largest AC magnitude (coded order,
// entry 0 unused), at most 15.
inline unsigned CoefficientLevels(const std::int16_t coded[64]) {
  std::uint32_t largest = 0;
  for (int j = 1; j < 64; ++j) largest |= coefficient_detail::Magnitude(coded[j]);
  return BitWidth(largest);
}

// Writes the AC coefficients coded[1..63] (coded order; magnitudes below 2^15) with
// the given level count (CoefficientLevels).
template <typename Sink>
void PutCoefficients(Sink& sink, const std::int16_t coded[64], unsigned levels) {
  using namespace coefficient_detail;
  std::int8_t level[64];
  std::int8_t level4[16] = {};
  for (int j = 0; j < 64; ++j) level[j] = static_cast<std::int8_t>(static_cast<int>(BitWidth(Magnitude(coded[j]))) - 1);
  level[0] = -1;
  for (int g = 0; g < 16; ++g) {
    std::int8_t m = level[4 * g];
    for (int k = 1; k < 4; ++k) m = level[4 * g + k] > m ? level[4 * g + k] : m;
    level4[g] = m;
  }
  sink.Put(levels, 4);
  WorkList list;
  list.PushBack(4, GroupHead);
  list.PushBack(24, GroupHead);
  list.PushBack(44, GroupHead);
  list.PushBack(1, Single);
  list.PushBack(2, Single);
  list.PushBack(3, Single);
  auto putValue = [&](std::uint32_t j, int at) {
    const std::uint32_t magnitude = Magnitude(coded[j]);
    const std::uint32_t sign = coded[j] < 0 ? 1u : 0u;
    if (at > 0) {
      sink.Put((magnitude - (1u << at)) | sign << at, static_cast<unsigned>(at) + 1);
    } else {
      sink.PutBit(sign);
    }
  };
  auto group = [&](std::uint32_t j, int at) {
    for (std::uint32_t c = j; c < j + 4; ++c) {
      const bool now = level[c] >= at;
      sink.PutBit(now ? 0u : 1u);
      if (now) {
        putValue(c, at);
      } else {
        list.PushFront(c, Single);
      }
    }
  };
  for (int at = static_cast<int>(levels) - 1; at >= 0; --at) {
    for (int k = list.head; k < list.tail; ++k) {
      for (;;) {
        Entry& e = list.slots[k];
        const std::uint32_t j = e.index;
        int top = -1;
        switch (e.kind) {
          case Empty: break;
          case Single: top = level[j]; break;
          case GroupHead: top = GroupLevel(level4, j, 20); break;
          case Group16: top = GroupLevel(level4, j, 16); break;
          default: top = level4[(j / 4) & 15]; break;
        }
        if (e.kind == Empty) break;
        const bool bit = top >= at;
        sink.PutBit(bit ? 1u : 0u);
        if (!bit) break;
        if (e.kind == Single) {
          putValue(j, at);
          e.kind = Empty;
          break;
        }
        if (e.kind == Group16) {
          SplitGroup16(list, e);
          continue;
        }
        const bool head = OpenGroup(e);
        group(j, at);
        if (!head) break;
      }
    }
  }
}

// The bits PutCoefficients writes, worked out from the coefficients' levels without
// walking the list: every entry sends one bit a level from the level it is first
// examined at until it opens (a 1) or the last level (all 0s); a group that opens
// sends one bit for each of its coefficients, and those not yet significant go on as
// Singles from the next level; a coefficient takes its level plus one bits of value
// and sign when it becomes significant. level[j] is the bit width of coded[j] less one
// (-1 for zero), level[0] = -1.
inline std::uint32_t CoefficientBitsOfLevels(const std::int8_t level[64], unsigned levels) {
  if (levels == 0) return 4;
  const int n = static_cast<int>(levels);
  // The top level of each group of four; the value bits on the way.
  int level4[16];
  std::uint32_t bits = 4;
  for (int g = 0; g < 16; ++g) {
    int top = -1;
    for (int j = 4 * g; j < 4 * g + 4; ++j) {
      bits += static_cast<std::uint32_t>(level[j] + 1);
      top = level[j] > top ? level[j] : top;
    }
    level4[g] = top;
  }
  // A Single first examined at level `born`: until it is significant, or to the end.
  auto single = [&](int lv, int born) { return static_cast<std::uint32_t>(lv >= 0 ? born - lv + 1 : born + 1); };
  // A group of four opening at `at`: a bit each, then Singles from the level below.
  auto opened = [&](int g, int at) {
    std::uint32_t b = 4;
    for (int k = 4 * g; k < 4 * g + 4; ++k) {
      if (level[k] < at) b += single(level[k], at - 1);
    }
    return b;
  };
  for (int j = 1; j < 4; ++j) bits += single(level[j], n - 1);
  // The heads at 4, 24 and 44: their own group, then a Group16 of the next four.
  for (int head = 1; head < 16; head += 5) {
    int t16 = -1;
    for (int g = head + 1; g < head + 5; ++g) t16 = level4[g] > t16 ? level4[g] : t16;
    const int t = level4[head] > t16 ? level4[head] : t16;
    if (t < 0) {
      bits += static_cast<std::uint32_t>(n);
      continue;
    }
    bits += static_cast<std::uint32_t>(n - t) + opened(head, t);
    if (t16 < 0) {
      bits += static_cast<std::uint32_t>(t + 1);
      continue;
    }
    bits += static_cast<std::uint32_t>(t - t16 + 1);
    for (int g = head + 1; g < head + 5; ++g) {
      const int t4 = level4[g];
      bits += t4 < 0 ? static_cast<std::uint32_t>(t16 + 1) : static_cast<std::uint32_t>(t16 - t4 + 1) + opened(g, t4);
    }
  }
  return bits;
}

// The same from the coefficients themselves (CoefficientLevels giving `levels`).
inline std::uint32_t CoefficientBits(const std::int16_t coded[64], unsigned levels) {
  std::int8_t level[64];
  level[0] = -1;
  for (int j = 1; j < 64; ++j) {
    level[j] = static_cast<std::int8_t>(static_cast<int>(BitWidth(coefficient_detail::Magnitude(coded[j]))) - 1);
  }
  return CoefficientBitsOfLevels(level, levels);
}

// Writes a residue: target[0..63] (coded order, magnitudes below 2^(c+1), c 0..6),
// stopping after maxEvents events (1..128; the decoder's event limit is then
// maxEvents - 1) or at the end of the last level. decoded[] receives the residue the
// decoder ends with. Returns the number of events written.
template <typename Sink>
unsigned PutResidue(Sink& sink, const std::int8_t target[64], unsigned c, unsigned maxEvents, std::int8_t decoded[64]) {
  using namespace coefficient_detail;
  // A value becomes significant at the level of its top bit: level c - (bit width - 1).
  std::int8_t first[64];  // level of first significance, 8 for zero
  std::int8_t first4[16] = {};
  for (int j = 0; j < 64; ++j) {
    decoded[j] = 0;
    const unsigned width = BitWidth(Magnitude(target[j]));
    first[j] = static_cast<std::int8_t>(width == 0 ? 8 : static_cast<int>(c) - static_cast<int>(width) + 1);
  }
  for (int g = 0; g < 16; ++g) {
    std::int8_t m = first[4 * g];
    for (int k = 1; k < 4; ++k) m = first[4 * g + k] < m ? first[4 * g + k] : m;
    first4[g] = m;
  }
  auto earliest = [&](std::uint32_t from, std::uint32_t count) {
    int best = 8;
    for (std::uint32_t g = from / 4; g < (from + count) / 4; ++g) best = first4[g & 15] < best ? first4[g & 15] : best;
    return best;
  };
  sink.Put(c, 3);
  WorkList list;
  list.PushBack(4, GroupHead);
  list.PushBack(24, GroupHead);
  list.PushBack(44, GroupHead);
  list.PushBack(0, Group4);
  std::uint8_t significant[64];
  unsigned significantCount = 0, events = 0;
  for (unsigned at = 0; at <= c; ++at) {
    const unsigned step = 1u << (c - at);
    const unsigned refined = significantCount;
    for (unsigned s = 0; s < refined; ++s) {
      const std::uint32_t j = significant[s];
      const bool bit = (Magnitude(target[j]) & step) != 0;
      sink.PutBit(bit ? 1u : 0u);
      if (bit) {
        decoded[j] = static_cast<std::int8_t>(decoded[j] < 0 ? decoded[j] - static_cast<int>(step) : decoded[j] + static_cast<int>(step));
        if (++events == maxEvents) return events;
      }
    }
    // Gives j its first value; false when that event was the last one.
    auto setValue = [&](std::uint32_t j) {
      sink.PutBit(target[j] < 0 ? 1u : 0u);
      decoded[j] = static_cast<std::int8_t>(target[j] < 0 ? -static_cast<int>(step) : static_cast<int>(step));
      significant[significantCount++] = static_cast<std::uint8_t>(j);
      return ++events != maxEvents;
    };
    const int level = static_cast<int>(at);
    for (int k = list.head; k < list.tail; ++k) {
      for (;;) {
        Entry& e = list.slots[k];
        const std::uint32_t j = e.index;
        if (e.kind == Empty) break;
        int when = 8;
        switch (e.kind) {
          case Single: when = first[j]; break;
          case GroupHead: when = earliest(j, 20); break;
          case Group16: when = earliest(j, 16); break;
          default: when = first4[(j / 4) & 15]; break;
        }
        const bool bit = when <= level;
        sink.PutBit(bit ? 1u : 0u);
        if (!bit) break;
        if (e.kind == Single) {
          e.kind = Empty;
          if (!setValue(j)) return events;
          break;
        }
        if (e.kind == Group16) {
          SplitGroup16(list, e);
          continue;
        }
        const bool head = OpenGroup(e);
        for (std::uint32_t i = j; i < j + 4; ++i) {
          if (first[i] <= level) {
            sink.PutBit(0);
            if (!setValue(i)) return events;
          } else {
            sink.PutBit(1);
            list.PushFront(i, Single);
          }
        }
        if (!head) break;
      }
    }
  }
  return events;
}

// Events a full residue takes: one per value set and one per 1 bit below its top bit.
inline unsigned ResidueEvents(const std::int8_t target[64]) {
  unsigned events = 0;
  for (int j = 0; j < 64; ++j) events += static_cast<unsigned>(std::popcount(coefficient_detail::Magnitude(target[j])));
  return events;
}

}  // namespace zarn::encoder
