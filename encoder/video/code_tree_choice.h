// The choice of a plane's prefix codes: for a histogram of the symbols a tree will
// code, the code shape and symbol order that make the symbols plus the tree itself
// shortest, and the transmission of the chosen tree in the form the decoder reads.
//
// A tree is sent as a 4-bit shape; shape 0 has the identity order and nothing more.
// Other shapes send their order either explicitly (the first 1 to 8 symbols, the rest
// following in increasing order) or shuffled (eight pair bits, then up to three rounds
// of merging neighbouring lists, one bit per merged entry while both lists last).
// A full merge sort can put the symbols in any order, so every order has a shuffled
// form; the explicit one is shorter for orders that only move a few symbols forward.
#pragma once
#include <cstdint>

namespace zarn::encoder {

struct TreeCode {
  std::uint8_t shape = 0;
  std::uint8_t order[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};  // slot -> symbol
  std::uint8_t length[16] = {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4};      // symbol -> bits
  std::uint16_t code[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};  // symbol -> word, read order
  // How the order is sent: listed > 0 for the explicit form with that many symbols,
  // otherwise the shuffled form with depth (shape 0 sends neither).
  std::uint8_t listed = 0;
  std::uint8_t depth = 0;
  std::uint32_t treeBits = 4;  // bits of the tree's own transmission
};

// The code word of slot (0..15) of shape (0..15), first bit read in bit 0.
std::uint16_t ShapeCode(unsigned shape, unsigned slot);

// The tree of a shape with a given order (slot -> symbol) sent in its shortest form.
TreeCode MakeTree(unsigned shape, const std::uint8_t order[16]);

// The shortest tree for symbols with these counts (symbols and tree together).
TreeCode ChooseTree(const std::uint32_t counts[16]);

// Bits the symbols of counts cost with the tree.
std::uint64_t SymbolBits(const TreeCode& tree, const std::uint32_t counts[16]);

// Writes one symbol with the tree.
template <typename Sink>
inline void PutSymbol(Sink& sink, const TreeCode& tree, unsigned symbol) {
  sink.Put(tree.code[symbol], tree.length[symbol]);
}

// Writes the tree: its shape, then its order in the chosen form.
template <typename Sink>
void PutTree(Sink& sink, const TreeCode& tree);


namespace tree_detail {

// The bits of the shuffled form of an order: the pair bits and the merge bits that
// a merge sort by target position reads, for the given depth. Sink receives them in
// stream order.
template <typename Sink>
void PutShuffled(Sink& sink, const std::uint8_t order[16], unsigned depth) {
  std::uint8_t position[16];  // symbol -> target slot
  for (unsigned k = 0; k < 16; ++k) position[order[k]] = static_cast<std::uint8_t>(k);
  std::uint8_t lists[16], merged[16];
  for (unsigned i = 0; i < 16; i += 2) {
    const bool swapped = position[i + 1] < position[i];
    sink.PutBit(swapped ? 1u : 0u);
    lists[i] = static_cast<std::uint8_t>(swapped ? i + 1 : i);
    lists[i + 1] = static_cast<std::uint8_t>(swapped ? i : i + 1);
  }
  for (unsigned level = 0, length = 2; level < depth; ++level, length *= 2) {
    for (unsigned start = 0; start < 16; start += 2 * length) {
      const std::uint8_t* left = lists + start;
      const std::uint8_t* right = lists + start + length;
      unsigned l = 0, r = 0, o = start;
      while (l < length && r < length && o < 16) {
        const bool takeRight = position[right[r]] < position[left[l]];
        sink.PutBit(takeRight ? 1u : 0u);
        merged[o++] = takeRight ? right[r++] : left[l++];
      }
      while (l < length && o < 16) merged[o++] = left[l++];
      while (r < length && o < 16) merged[o++] = right[r++];
    }
    for (unsigned k = 0; k < 16; ++k) lists[k] = merged[k];
  }
}

}  // namespace tree_detail

template <typename Sink>
void PutTree(Sink& sink, const TreeCode& tree) {
  sink.Put(tree.shape, 4);
  if (tree.shape == 0) return;
  if (tree.listed > 0) {
    sink.PutBit(1);
    sink.Put(tree.listed - 1u, 3);
    for (unsigned k = 0; k < tree.listed; ++k) sink.Put(tree.order[k], 4);
    return;
  }
  sink.PutBit(0);
  sink.Put(tree.depth, 2);
  tree_detail::PutShuffled(sink, tree.order, tree.depth);
}

}  // namespace zarn::encoder
