// Test-side writers for video bit streams: the bits, the code shapes, the symbol codes
// and the code trees, each written exactly as the video decoder reads them.
//
// A bit stream is a sequence of 32-bit little-endian words filled from the least
// significant bit up; a field of n bits is written least significant bit first.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace zarn::test {

// One field of a bit stream: width bits of value, least significant first.
struct BitField {
  std::uint32_t value;
  unsigned width;
};
using BitFields = std::vector<BitField>;

class VideoBitWriter {
 public:
  // Appends width (0..32) bits of value.
  void Put(std::uint32_t value, unsigned width);
  void PutBit(bool bit) { Put(bit ? 1 : 0, 1); }
  void Put(const BitFields& fields) {
    for (const BitField& field : fields) Put(field.value, field.width);
  }
  // Zero bits up to the next word boundary.
  void AlignToWord();

  std::uint64_t BitCount() const { return bitCount_; }
  // The stream so far, zero-padded to whole words.
  std::vector<std::uint8_t> Bytes() const;

 private:
  std::vector<std::uint8_t> bytes_;
  std::uint64_t bitCount_ = 0;
};

// A code word of a shape, its bits in read order (first bit read in bit 0).
struct CodeWord {
  std::uint32_t bits;
  unsigned length;
};
// The code word of slot (0..15) in shape (0..15).
CodeWord ShapeCodeWord(int shape, int slot);
// The code length of each slot of a shape.
const std::array<std::uint8_t, 16>& ShapeLengths(int shape);

// A code tree as the encoder chooses it: a shape and the symbol of every slot.
struct VideoCodeTree {
  int shape = 0;
  std::array<std::uint8_t, 16> order = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
};

// Writes the code of symbol (0..15).
void WriteSymbol(VideoBitWriter& writer, const VideoCodeTree& tree, unsigned symbol);
// The code of a symbol as one field.
BitField SymbolField(const VideoCodeTree& tree, unsigned symbol);

// Transmits a tree: shape 0 as its 4 bits alone (its order must be the identity);
// other shapes with the explicit order form, listing as few symbols as possible (1 to
// 8; the symbols after them must be the unlisted ones in increasing order). Throws
// std::invalid_argument for an order the explicit form cannot carry.
void WriteCodeTree(VideoBitWriter& writer, const VideoCodeTree& tree);

}  // namespace zarn::test
