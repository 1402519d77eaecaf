/*
 * Builds bit streams in memory, from single bits up to the codes of symbols and whole code trees.
 * A symbol is looked up in a tree's order to find its slot, the slot and shape give a code word,
 * and VideoBitWriter::Put appends its bits. ShapeCodeWord returns words already turned into read
 * order, because Put sends the lowest bit first.
 */
#include "tests/support/video_bit_writer.h"

#include <stdexcept>

namespace zarn::test {

namespace {

// One row per shape, one column per slot. Lengths do not fall along a row and each row uses up the
// code space exactly: shape 1 gives 1/2 + 1/16 + 14/32 = 1.
constexpr std::array<std::array<std::uint8_t, 16>, 16> kLengths = {{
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
}};

}  // namespace

void VideoBitWriter::Put(std::uint32_t value, unsigned width) {
  for (unsigned k = 0; k < width; ++k) {
    // Starting a word adds four zero bytes, so only 1 bits need storing and Bytes returns whole
    // words.
    if (bitCount_ % 32 == 0) bytes_.insert(bytes_.end(), 4, 0);
    if ((value >> k) & 1) bytes_[bitCount_ / 8] |= static_cast<std::uint8_t>(1u << (bitCount_ % 8));
    ++bitCount_;
  }
}

void VideoBitWriter::AlignToWord() {
  // 33 becomes 64 and 32 stays 32. No bytes are added, since the open word already exists as
  // zeros.
  bitCount_ = (bitCount_ + 31) / 32 * 32;
}

std::vector<std::uint8_t> VideoBitWriter::Bytes() const { return bytes_; }

const std::array<std::uint8_t, 16>& ShapeLengths(int shape) { return kLengths.at(shape); }

CodeWord ShapeCodeWord(int shape, int slot) {
  if (shape == 0) return {static_cast<std::uint32_t>(slot), 4};
  if (shape == 1) {
    if (slot == 0) return {0, 1};
    if (slot == 1) return {1, 4};  // 1 then a = 0
    const int b = slot >= 9 ? 1 : 0;
    // Here a runs from 1 to 7, as 0 belongs to slot 1. Slot 10 gives b = 1, a = 2 and the bits 1 +
    // 4 + 16 = 21.
    const int a = slot - 1 - 7 * b;
    return {static_cast<std::uint32_t>(1 | a << 1 | b << 4), 5};
  }
  // Canonical: slots by (length, number), each word the previous plus one, shifted.
  std::uint32_t code = 0;
  unsigned previous = 0;
  bool first = true;
  for (unsigned length = 1; length <= 7; ++length) {
    for (int s = 0; s < 16; ++s) {
      if (kLengths[shape][s] != length) continue;
      // In shape 2 the lengths 2, 2, 4 give 00, 01 and then (1 + 1) << 2 = 1000.
      code = first ? 0 : (code + 1) << (length - previous);
      first = false;
      previous = length;
      if (s == slot) {
        std::uint32_t readOrder = 0;  // most significant bit first
        // Mirrors the word for Put: 1000 becomes the value 1 with length 4.
        for (unsigned k = 0; k < length; ++k) readOrder |= ((code >> (length - 1 - k)) & 1) << k;
        return {readOrder, length};
      }
    }
  }
  throw std::invalid_argument("no such slot");
}

BitField SymbolField(const VideoCodeTree& tree, unsigned symbol) {
  for (int slot = 0; slot < 16; ++slot) {
    if (tree.order[slot] == symbol) {
      const CodeWord word = ShapeCodeWord(tree.shape, slot);
      return {word.bits, word.length};
    }
  }
  throw std::invalid_argument("symbol missing from the tree's order");
}

void WriteSymbol(VideoBitWriter& writer, const VideoCodeTree& tree, unsigned symbol) {
  const BitField field = SymbolField(tree, symbol);
  writer.Put(field.value, field.width);
}

void WriteCodeTree(VideoBitWriter& writer, const VideoCodeTree& tree) {
  writer.Put(static_cast<std::uint32_t>(tree.shape), 4);
  if (tree.shape == 0) {
    for (int k = 0; k < 16; ++k) {
      // The shape is already written when this throws, so the writer should then be dropped.
      if (tree.order[k] != k) throw std::invalid_argument("shape 0 carries no order");
    }
    return;
  }
  // The fewest listed symbols after which the rest is the unlisted ones in order.
  for (int listed = 1; listed <= 8; ++listed) {
    // For the order 3, 0, 1, 2, 4 and on, listing the 3 alone is enough.
    bool used[16] = {};
    for (int k = 0; k < listed; ++k) used[tree.order[k]] = true;
    int k = listed;
    bool matches = true;
    for (int symbol = 0; symbol < 16 && matches; ++symbol) {
      if (!used[symbol]) matches = tree.order[k++] == symbol;
    }
    if (!matches) continue;
    writer.PutBit(true);
    writer.Put(static_cast<std::uint32_t>(listed - 1), 3);
    for (int j = 0; j < listed; ++j) writer.Put(tree.order[j], 4);
    return;
  }
  throw std::invalid_argument("order not expressible in the explicit form");
}

}  // namespace zarn::test
