// The sixteen fixed code shapes from which a plane's prefix codes are made.
//
// A shape is a complete prefix code of 16 code words, one per slot. Shapes 2 to 15 are
// canonical codes (slots sorted by length then number, each word the previous plus one
// shifted to its length, most significant bit read first). Shape 0 reads four bits as
// the slot number, least significant bit first. Shape 1 reads a 0 as slot 0; after a 1
// it reads three bits a: a = 0 is slot 1, otherwise one more bit b gives a + 1 + 7b.
//
// Each shape has a lookup table of 2^m bytes (m = its longest code), indexed by the next
// m bits of the stream taken least significant bit first; an entry holds the code
// length in its high nibble and the slot in its low nibble.
#pragma once
#include <array>
#include <cstdint>

namespace zarn {

inline constexpr int CodeShapeCount = 16;

inline constexpr std::uint8_t kCodeShapeLengths[CodeShapeCount][16] = {
    {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4},
    {1, 4, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5},
    {2, 2, 4, 4, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5},
    {2, 3, 3, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5},
    {3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5, 5},
    {3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5},
    {2, 4, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5, 5},
    {1, 3, 3, 5, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6},
    {1, 2, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6},
    {1, 3, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6},
    {2, 2, 3, 4, 4, 5, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6},
    {1, 4, 4, 4, 4, 5, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6},
    {2, 2, 2, 5, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6},
    {1, 3, 3, 3, 6, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7},
    {1, 3, 3, 3, 5, 6, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7},
    {2, 2, 3, 3, 3, 6, 6, 6, 6, 6, 7, 7, 7, 7, 7, 7},
};

constexpr std::uint8_t CodeShapeLongest(int shape) {
  std::uint8_t longest = 0;
  for (std::uint8_t length : kCodeShapeLengths[shape]) longest = length > longest ? length : longest;
  return longest;
}

// All sixteen lookup tables in one block; offset[s] is where shape s's table starts.
struct CodeShapeTables {
  std::array<std::uint16_t, CodeShapeCount> offset;
  std::array<std::uint8_t, CodeShapeCount> longest;
  std::array<std::uint8_t, 1024> entries;
};

constexpr CodeShapeTables BuildCodeShapeTables() {
  CodeShapeTables tables{};
  std::uint32_t offset = 0;
  for (int shape = 0; shape < CodeShapeCount; ++shape) {
    const unsigned m = CodeShapeLongest(shape);
    tables.offset[shape] = static_cast<std::uint16_t>(offset);
    tables.longest[shape] = static_cast<std::uint8_t>(m);
    std::uint8_t* table = tables.entries.data() + offset;
    const std::uint32_t size = 1u << m;
    if (shape == 0) {
      for (std::uint32_t index = 0; index < size; ++index) {
        table[index] = static_cast<std::uint8_t>(0x40 | index);
      }
    } else if (shape == 1) {
      for (std::uint32_t index = 0; index < size; ++index) {
        std::uint32_t length = 1, slot = 0;
        if (index & 1) {
          const std::uint32_t a = (index >> 1) & 7;
          if (a == 0) {
            length = 4;
            slot = 1;
          } else {
            length = 5;
            slot = a + 1 + 7 * ((index >> 4) & 1);
          }
        }
        table[index] = static_cast<std::uint8_t>(length << 4 | slot);
      }
    } else {
      // Canonical code: visit slots by (length, slot number).
      std::uint32_t code = 0, previousLength = 0;
      bool first = true;
      for (std::uint32_t length = 1; length <= m; ++length) {
        for (std::uint32_t slot = 0; slot < 16; ++slot) {
          if (kCodeShapeLengths[shape][slot] != length) continue;
          if (first) {
            code = 0;
            first = false;
          } else {
            code = (code + 1) << (length - previousLength);
          }
          previousLength = length;
          // The first bit read is the code's most significant bit; the table index
          // holds the first bit read in bit 0.
          std::uint32_t reversed = 0;
          for (std::uint32_t bit = 0; bit < length; ++bit) {
            reversed |= ((code >> (length - 1 - bit)) & 1) << bit;
          }
          for (std::uint32_t high = 0; high < (size >> length); ++high) {
            table[reversed | (high << length)] = static_cast<std::uint8_t>(length << 4 | slot);
          }
        }
      }
    }
    offset += size;
  }
  return tables;
}

inline constexpr CodeShapeTables kCodeShapeTables = BuildCodeShapeTables();

// The code word of every slot of a shape, its first bit read in bit 0, and its length.
struct CodeShapeWords {
  std::array<std::uint8_t, 16> code;
  std::array<std::uint8_t, 16> length;
};

constexpr std::array<CodeShapeWords, CodeShapeCount> BuildCodeShapeWords() {
  std::array<CodeShapeWords, CodeShapeCount> words{};
  for (int shape = 0; shape < CodeShapeCount; ++shape) {
    const std::uint8_t* table = kCodeShapeTables.entries.data() + kCodeShapeTables.offset[shape];
    for (std::uint32_t index = 0; index < (1u << kCodeShapeTables.longest[shape]); ++index) {
      const std::uint32_t length = table[index] >> 4, slot = table[index] & 15;
      words[shape].code[slot] = static_cast<std::uint8_t>(index & ((1u << length) - 1));
      words[shape].length[slot] = static_cast<std::uint8_t>(length);
    }
  }
  return words;
}

inline constexpr std::array<CodeShapeWords, CodeShapeCount> kCodeShapeWords = BuildCodeShapeWords();

}  // namespace zarn
