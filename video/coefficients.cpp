#include "video/coefficients.h"

#include <array>
#include <cstring>

#include "video/coefficient_placement.h"

namespace zarn {

namespace {

// Work list entries are bytes: index * 4 + kind; 0 is an emptied entry (no entry is
// ever the GroupHead of index 0).
enum Kind : std::uint8_t { GroupHead = 0, Group16 = 1, Group4 = 2, Single = 3 };

constexpr std::uint8_t Entry(std::uint32_t index, Kind kind) {
  return static_cast<std::uint8_t>(index * 4 + kind);
}

// A Group16 hit splits into four Group4s: the first takes its place, the others go to
// the end of the list.
inline void SplitGroup16(std::uint8_t* list, int k, int& tail, std::uint32_t j) {
  list[k] = Entry(j, Group4);
  list[tail++] = Entry(j + 4, Group4);
  list[tail++] = Entry(j + 8, Group4);
  list[tail++] = Entry(j + 12, Group4);
}

// The list grows downwards (front insertions, at most one per coefficient) and upwards
// (the initial entries and at most nine Group4s split off) from its middle.
constexpr int kListMiddle = 64;
constexpr int kListSize = 80 + kListMiddle;

// A coefficient first significant at level i: i more bits v give the magnitude v + 2^i,
// then a sign bit; at level 0 only the sign. The magnitude bits and the sign are read
// as one field.
inline std::int16_t ReadValue(VideoBitReader& reader, std::uint32_t level) {
  const std::uint32_t field = reader.ReadUnchecked(level + 1);  // after Ensure(16)
  const std::uint32_t magnitude = (field & ((1u << level) - 1)) + (1u << level);
  return static_cast<std::int16_t>((field >> level) ? 0u - magnitude : magnitude);
}

// Drops the emptied entries from first on, keeping the order of the others; returns
// the new tail. Done before every walk, it leaves no empty entry ahead of the walk
// (entries are only emptied where the walk stands), so a run of 0 bits skips as many
// entries at once.
inline int Compact(std::uint8_t* list, int first, int tail) {
  int out = first;
  for (int k = first; k < tail; ++k) {
    const std::uint8_t entry = list[k];
    list[out] = entry;  // out <= k: never an entry still to be moved
    out += entry != 0;
  }
  return out;
}

constexpr std::array<std::uint16_t, 64> BuildFlags() {
  std::array<std::uint16_t, 64> flags{};
  for (int j = 1; j < 64; ++j) flags[j] = CoefficientFlag(j);
  return flags;
}
constexpr std::array<std::uint16_t, 64> kFlags = BuildFlags();

// One coefficient of a group, after an Ensure covering its level + 2 bits: a 1 bit makes it wait as a Single at the front of the list, a 0 bit is followed
// by its value. Taken without a branch on the bits: the Single is always written below
// the head, which moves only for a 1 (the list holds a slot for every coefficient), and
// a waiting coefficient stores the 0 it already has.
inline void GroupCoefficient(VideoBitReader& reader, std::uint32_t level, std::uint32_t c, std::uint8_t* list,
                             int& head, std::int16_t coef[64], std::uint32_t& flags) {
  const std::uint32_t bits = reader.PeekUnchecked();
  const std::uint32_t waits = bits & 1;
  const std::uint32_t given = waits - 1;  // all ones when the value follows
  list[head - 1] = Entry(c, Single);
  head -= static_cast<int>(waits);
  const std::uint32_t field = bits >> 1;
  const std::uint32_t magnitude = (field & ((1u << level) - 1)) + (1u << level);
  const std::uint32_t value = ((field >> level) & 1) ? 0u - magnitude : magnitude;
  coef[kCoefficientPlacement[c]] = static_cast<std::int16_t>(value & given);
  flags |= kFlags[c] & given;
  reader.Skip(1 + ((level + 1) & given));
}

// A group of four read in the last walk (level 0), decoded from its next 8 bits at
// once: each coefficient is a 1 (it waits, for a walk that never comes) or a 0 and a
// sign bit (-1 for 1, else +1). The four coded indexes of a group are a 2x2 square of
// the block, so the values come as its two rows of two.
struct LastGroup {
  std::uint32_t top, bottom;  // the square's rows, two 16-bit values each
  std::uint8_t bits;          // taken from the stream
  std::uint8_t given;         // bit i: coefficient i of the group has its value
};

constexpr std::array<LastGroup, 256> BuildLastGroups() {
  std::array<LastGroup, 256> groups{};
  for (std::uint32_t index = 0; index < 256; ++index) {
    std::uint32_t at = 0, given = 0, values[4] = {};
    for (std::uint32_t c = 0; c < 4; ++c) {
      if ((index >> at++) & 1) continue;
      values[c] = ((index >> at++) & 1) ? 0xFFFFu : 1u;
      given |= 1u << c;
    }
    groups[index] = {values[0] | values[1] << 16, values[2] | values[3] << 16, static_cast<std::uint8_t>(at),
                     static_cast<std::uint8_t>(given)};
  }
  return groups;
}
constexpr std::array<LastGroup, 256> kLastGroups = BuildLastGroups();

// The CoefficientFlag bits of the given coefficients of the group at 4 * g.
constexpr std::array<std::array<std::uint16_t, 16>, 16> BuildGroupFlags() {
  std::array<std::array<std::uint16_t, 16>, 16> flags{};
  for (int g = 1; g < 16; ++g) {
    for (int given = 0; given < 16; ++given) {
      for (int c = 0; c < 4; ++c) {
        if ((given >> c) & 1) flags[g][given] = static_cast<std::uint16_t>(flags[g][given] | CoefficientFlag(4 * g + c));
      }
    }
  }
  return flags;
}
constexpr std::array<std::array<std::uint16_t, 16>, 16> kGroupFlags = BuildGroupFlags();

// The last walk: values are a sign bit alone, and a coefficient that waits is never
// examined again, so it is not put on the list.
inline void LastWalk(VideoBitReader& reader, std::uint8_t* list, int head, int tail, std::int16_t coef[64],
                     std::uint32_t& flags) {
  // A hit takes at most 9 bits (its 1 and a group's eight): a refill after each keeps
  // enough for the next zeros too, so that no test of the count mispredicts.
  reader.Refill();
  for (int k = head;;) {
    k += static_cast<int>(reader.SkipZeros(static_cast<std::uint32_t>(tail - k)));
    if (k >= tail) break;
    reader.Refill();
    reader.Skip(1);  // the 1 bit
    const std::uint32_t entry = list[k];
    const std::uint32_t j = entry >> 2;
    switch (entry & 3) {
      case Group16:  // the same entry is examined again
        SplitGroup16(list, k, tail, j);
        continue;
      case Single:
        coef[kCoefficientPlacement[j]] = static_cast<std::int16_t>(reader.ReadBitUnchecked() ? -1 : 1);
        flags |= kFlags[j];
        ++k;
        continue;
      default: {  // GroupHead (becomes a Group16 examined again) or Group4
        const bool groupHead = (entry & 3) == GroupHead;
        list[k] = Entry(j + 4, Group16);  // what a GroupHead becomes; a Group4 is passed
        k += groupHead ? 0 : 1;
        const LastGroup& g = kLastGroups[reader.PeekUnchecked() & 0xFF];
        reader.Skip(g.bits);
        std::int16_t* square = coef + kCoefficientPlacement[j];
        std::memcpy(square, &g.top, 4);
        std::memcpy(square + 8, &g.bottom, 4);
        flags |= kGroupFlags[j >> 2][g.given];
        continue;
      }
    }
  }
}

}  // namespace

std::uint32_t ReadTransformCoefficients(VideoBitReader& source, std::int16_t coef[64]) {
  VideoBitReader reader = source;
  // Cleared as a copy of zeros: a memset of the block less its DC is turned into a
  // string store, which costs much more than eight vector stores on many processors.
  const std::int16_t dc = coef[0];
  static constexpr std::uint64_t kZeros[16] = {};
  std::memcpy(coef, kZeros, sizeof kZeros);
  coef[0] = dc;
  std::uint8_t list[kListSize];
  int head = kListMiddle, tail = kListMiddle;
  list[tail++] = Entry(4, GroupHead);
  list[tail++] = Entry(24, GroupHead);
  list[tail++] = Entry(44, GroupHead);
  list[tail++] = Entry(1, Single);
  list[tail++] = Entry(2, Single);
  list[tail++] = Entry(3, Single);
  std::uint32_t flags = 0;
  int emptied = tail;  // the first entry emptied in the last walk
  const std::uint32_t levels = reader.Read(4);
  for (std::uint32_t level = levels; level-- > 1;) {
    tail = Compact(list, emptied, tail);
    emptied = tail;
    // Each entry reads one bit: 0 goes on to the next entry.
    for (int k = head;;) {
      k += static_cast<int>(reader.SkipZeros(static_cast<std::uint32_t>(tail - k)));
      if (k >= tail) break;
      reader.Skip(1);  // the 1 bit
      const std::uint32_t entry = list[k];
      const std::uint32_t j = entry >> 2;
      switch (entry & 3) {
        case Group16:  // the same entry is examined again
          SplitGroup16(list, k, tail, j);
          continue;
        case Single:
          reader.Ensure(16);
          coef[kCoefficientPlacement[j]] = ReadValue(reader, level);
          flags |= kFlags[j];
          emptied = k < emptied ? k : emptied;
          list[k++] = 0;
          continue;
        default:  // GroupHead (becomes a Group16 examined again) or Group4 (emptied)
          if ((entry & 3) == GroupHead) {
            list[k] = Entry(j + 4, Group16);
          } else {
            emptied = k < emptied ? k : emptied;
            list[k++] = 0;
          }
          // Each of the four takes at most level + 2 bits: up to level 6 one refill
          // check serves all four.
          if (level < 7) {
            reader.Ensure(32);
            for (std::uint32_t c = j; c < j + 4; ++c) GroupCoefficient(reader, level, c, list, head, coef, flags);
            continue;
          }
          for (std::uint32_t c = j; c < j + 4; ++c) {
            reader.Ensure(17);
            GroupCoefficient(reader, level, c, list, head, coef, flags);
          }
          continue;
      }
    }
  }
  if (levels != 0) LastWalk(reader, list, head, Compact(list, emptied, tail), coef, flags);
  source.ContinueFrom(reader);
  return flags;
}

void ReadResidue(VideoBitReader& source, std::uint32_t limit, std::int8_t residue[64]) {
  VideoBitReader reader = source;
  std::memset(residue, 0, 64);
  std::uint8_t list[kListSize];
  std::uint8_t significant[64];
  int head = kListMiddle, tail = kListMiddle, significantCount = 0;
  list[tail++] = Entry(4, GroupHead);
  list[tail++] = Entry(24, GroupHead);
  list[tail++] = Entry(44, GroupHead);
  list[tail++] = Entry(0, Group4);
  std::uint32_t events = 0;
  int emptied = tail;
  const std::uint32_t c = reader.Read(3);
  std::int8_t step = static_cast<std::int8_t>(static_cast<std::uint8_t>(1u << c));

  // Gives coefficient j its first value, +step or -step by the sign bit; false when the
  // event limit ends the residue.
  auto setValue = [&](std::uint32_t j) {
    const std::uint8_t magnitude = static_cast<std::uint8_t>(step);
    residue[j] = static_cast<std::int8_t>(reader.ReadBit() ? static_cast<std::uint8_t>(0u - magnitude) : magnitude);
    significant[significantCount++] = static_cast<std::uint8_t>(j);
    return events++ != limit;
  };

  for (std::uint32_t level = 0; level <= c; ++level) {
    // Refinement: one bit per value significant at the level's start; 1 moves the
    // value one step away from zero.
    const int refined = significantCount;
    for (int s = 0;;) {
      s += static_cast<int>(reader.SkipZeros(static_cast<std::uint32_t>(refined - s)));
      if (s >= refined) break;
      reader.Skip(1);
      std::int8_t& value = residue[significant[s++]];
      const std::uint32_t v = static_cast<std::uint8_t>(value), d = static_cast<std::uint8_t>(step);
      value = static_cast<std::int8_t>(static_cast<std::uint8_t>(value >= 0 ? v + d : v - d));
      if (events++ == limit) goto done;
    }
    tail = Compact(list, emptied, tail);
    emptied = tail;
    for (int k = head;;) {
      k += static_cast<int>(reader.SkipZeros(static_cast<std::uint32_t>(tail - k)));
      if (k >= tail) break;
      reader.Skip(1);
      const std::uint32_t entry = list[k];
      const std::uint32_t j = entry >> 2;
      switch (entry & 3) {
        case Group16:  // the same entry is examined again
          SplitGroup16(list, k, tail, j);
          continue;
        case Single:
          emptied = k < emptied ? k : emptied;
          list[k++] = 0;
          if (!setValue(j)) goto done;
          continue;
        default:
          if ((entry & 3) == GroupHead) {
            list[k] = Entry(j + 4, Group16);
          } else {
            emptied = k < emptied ? k : emptied;
            list[k++] = 0;
          }
          for (std::uint32_t i = j; i < j + 4; ++i) {
            if (reader.ReadBit()) {
              list[--head] = Entry(i, Single);
            } else if (!setValue(i)) {
              goto done;
            }
          }
          continue;
      }
    }
    step = static_cast<std::int8_t>(step >> 1);
  }
done:
  source.ContinueFrom(reader);
}

}  // namespace zarn
