// CodeTree: one of a plane's prefix codes, a code shape with a transmitted symbol order.
#pragma once
#include <cstdint>

#include "video/bit_reader.h"
#include "video/code_shapes.h"

namespace zarn {

struct CodeTree {
  const std::uint8_t* table;  // the shape's lookup table (code_shapes.h)
  std::uint8_t longest;       // the shape's longest code length
  std::uint8_t shape;
  std::uint8_t order[16];     // the symbol delivered for each slot
};

// Reads a tree: a 4-bit shape number, then (for shapes 1 to 15) its symbol order,
// either explicit (the first n + 1 symbols, the rest in increasing order) or shuffled
// (eight pair bits and up to three merges of neighbouring lists).
CodeTree ReadCodeTree(VideoBitReader& reader);

// Decodes one symbol (0..15) with a tree.
inline std::uint32_t DecodeSymbol(VideoBitReader& reader, const CodeTree& tree) {
  const std::uint32_t entry = tree.table[reader.Peek(tree.longest)];
  reader.Skip(entry >> 4);
  return tree.order[entry & 15];
}

}  // namespace zarn
