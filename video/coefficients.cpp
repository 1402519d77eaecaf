#include "video/coefficients.h"

#include <cstring>

namespace zarn {

namespace {

// Work list entries are bytes: index * 4 + kind; 0 is an emptied entry (no entry is
// ever the GroupHead of index 0).
enum Kind : std::uint8_t { GroupHead = 0, Group16 = 1, Group4 = 2, Single = 3 };

constexpr std::uint8_t Entry(std::uint32_t index, Kind kind) {
  return static_cast<std::uint8_t>(index * 4 + kind);
}

// The list grows downwards (front insertions, at most one per coefficient) and upwards
// (the initial entries and at most nine Group4s split off) from its middle.
constexpr int kListMiddle = 64;
constexpr int kListSize = 80 + kListMiddle;

// A coefficient first significant at level i: i more bits v give the magnitude v + 2^i,
// then a sign bit; at level 0 only the sign.
inline std::int16_t ReadValue(VideoBitReader& reader, std::uint32_t level) {
  std::uint32_t magnitude = 1;
  if (level != 0) magnitude = reader.Read(level) + (1u << level);
  return static_cast<std::int16_t>(reader.ReadBit() ? 0u - magnitude : magnitude);
}

}  // namespace

bool ReadTransformCoefficients(VideoBitReader& source, std::int16_t coded[64]) {
  VideoBitReader reader = source;
  std::memset(coded + 1, 0, 63 * sizeof(std::int16_t));
  std::uint8_t list[kListSize];
  int head = kListMiddle, tail = kListMiddle;
  list[tail++] = Entry(4, GroupHead);
  list[tail++] = Entry(24, GroupHead);
  list[tail++] = Entry(44, GroupHead);
  list[tail++] = Entry(1, Single);
  list[tail++] = Entry(2, Single);
  list[tail++] = Entry(3, Single);
  bool any = false;
  const std::uint32_t levels = reader.Read(4);
  for (std::uint32_t level = levels; level-- > 0;) {
    for (int k = head; k < tail; ++k) {
      std::uint32_t entry = list[k];
      while (entry != 0 && reader.ReadBit()) {
        const std::uint32_t j = entry >> 2;
        switch (entry & 3) {
          case Group16:
            entry = Entry(j, Group4);
            list[tail++] = Entry(j + 4, Group4);
            list[tail++] = Entry(j + 8, Group4);
            list[tail++] = Entry(j + 12, Group4);
            break;  // examined again
          case Single:
            coded[j] = ReadValue(reader, level);
            any = true;
            entry = 0;
            break;
          case GroupHead:
          case Group4:
            entry = (entry & 3) == GroupHead ? Entry(j + 4, Group16) : 0;
            for (std::uint32_t c = j; c < j + 4; ++c) {
              if (reader.ReadBit()) {
                list[--head] = Entry(c, Single);
              } else {
                coded[c] = ReadValue(reader, level);
                any = true;
              }
            }
            break;  // a GroupHead, now a Group16, is examined again
        }
        list[k] = static_cast<std::uint8_t>(entry);
      }
    }
  }
  source = reader;
  return any;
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
    const int refined = significantCount;
    for (int s = 0; s < refined; ++s) {
      if (!reader.ReadBit()) continue;
      std::int8_t& value = residue[significant[s]];
      const std::uint32_t v = static_cast<std::uint8_t>(value), d = static_cast<std::uint8_t>(step);
      value = static_cast<std::int8_t>(static_cast<std::uint8_t>(value >= 0 ? v + d : v - d));
      if (events++ == limit) goto done;
    }
    for (int k = head; k < tail; ++k) {
      std::uint32_t entry = list[k];
      while (entry != 0 && reader.ReadBit()) {
        const std::uint32_t j = entry >> 2;
        switch (entry & 3) {
          case Group16:
            entry = Entry(j, Group4);
            list[tail++] = Entry(j + 4, Group4);
            list[tail++] = Entry(j + 8, Group4);
            list[tail++] = Entry(j + 12, Group4);
            break;
          case Single:
            entry = 0;
            list[k] = 0;
            if (!setValue(j)) goto done;
            break;
          case GroupHead:
          case Group4:
            entry = (entry & 3) == GroupHead ? Entry(j + 4, Group16) : 0;
            list[k] = static_cast<std::uint8_t>(entry);
            for (std::uint32_t i = j; i < j + 4; ++i) {
              if (reader.ReadBit()) {
                list[--head] = Entry(i, Single);
              } else if (!setValue(i)) {
                goto done;
              }
            }
            break;
        }
        list[k] = static_cast<std::uint8_t>(entry);
      }
    }
    step = static_cast<std::int8_t>(step >> 1);
  }
done:
  source = reader;
}

}  // namespace zarn
