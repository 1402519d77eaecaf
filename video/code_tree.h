// CodeTree: one of a plane's prefix codes, a code shape with a transmitted symbol order.
#pragma once
#include <cstdint>

#include "video/bit_reader.h"
#include "video/code_shapes.h"
#include "video/video_checks.h"

namespace zarn {

struct CodeTree {
  const std::uint8_t* table;  // the shape's lookup table (code_shapes.h)
  std::uint32_t mask;         // 2^longest - 1: the bits that index the table
  std::uint8_t longest;       // the shape's longest code length
  std::uint8_t shape;
  std::uint8_t order[16];     // the symbol delivered for each slot
};

// A tree of shape (0..15) with the identity order.
CodeTree ShapeTree(unsigned shape);

// Reads a tree: a 4-bit shape number, then (for shapes 1 to 15) its symbol order,
// either explicit (the first n + 1 symbols, the rest in increasing order) or shuffled
// (eight pair bits and up to three merges of neighbouring lists). An explicit order
// that lists a symbol twice counts in checks->repeatedSymbol.
CodeTree ReadCodeTree(VideoBitReader& reader, VideoChecks* checks = nullptr);

// Decodes one symbol (0..15) with a tree, after reader.Ensure of at least the tree's
// longest code (7 bits covers every tree).
inline std::uint32_t DecodeSymbolUnchecked(VideoBitReader& reader, const CodeTree& tree) {
  const std::uint32_t entry = tree.table[reader.PeekUnchecked() & tree.mask];
  reader.Skip(entry >> 4);
  return tree.order[entry & 15];
}

// Decodes one symbol (0..15) with a tree.
inline std::uint32_t DecodeSymbol(VideoBitReader& reader, const CodeTree& tree) {
  reader.Ensure(tree.longest);
  return DecodeSymbolUnchecked(reader, tree);
}

// The longest code of any shape: Ensure(kLongestCode) covers one symbol of any tree.
inline constexpr unsigned kLongestCode = 7;

}  // namespace zarn
