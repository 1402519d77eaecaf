#include "video/code_tree.h"

namespace zarn {

namespace {

// Merges two neighbouring lists of equal length: one bit per output entry while both
// lists still have entries (0 takes the left list's next entry, 1 the right's), then
// the rest of the other list.
void MergeLists(VideoBitReader& reader, const std::uint8_t* left, const std::uint8_t* right,
                int length, std::uint8_t* out) {
  int l = 0, r = 0, o = 0;
  while (l < length && r < length) out[o++] = reader.ReadBit() ? right[r++] : left[l++];
  while (l < length) out[o++] = left[l++];
  while (r < length) out[o++] = right[r++];
}

void ReadExplicitOrder(VideoBitReader& reader, std::uint8_t* order, VideoChecks* checks) {
  const std::uint32_t listed = reader.Read(3) + 1;
  bool seen[16] = {};
  for (std::uint32_t k = 0; k < listed; ++k) {
    order[k] = static_cast<std::uint8_t>(reader.Read(4));
    if (seen[order[k]]) CountCheck(checks, &VideoChecks::repeatedSymbol);
    seen[order[k]] = true;
  }
  // The symbols not listed follow in increasing order. A damaged order that lists a
  // symbol twice leaves more symbols unlisted than places; the first ones fill them.
  std::uint32_t k = listed;
  for (std::uint8_t symbol = 0; symbol < 16 && k < 16; ++symbol) {
    if (!seen[symbol]) order[k++] = symbol;
  }
}

void ReadShuffledOrder(VideoBitReader& reader, std::uint8_t* order) {
  const std::uint32_t depth = reader.Read(2);
  std::uint8_t lists[16], merged[16];
  for (std::uint8_t i = 0; i < 16; i += 2) {
    const bool swapped = reader.ReadBit() != 0;
    lists[i] = swapped ? static_cast<std::uint8_t>(i + 1) : i;
    lists[i + 1] = swapped ? i : static_cast<std::uint8_t>(i + 1);
  }
  for (std::uint32_t level = 0, length = 2; level < depth; ++level, length *= 2) {
    for (std::uint32_t start = 0; start < 16; start += 2 * length) {
      MergeLists(reader, lists + start, lists + start + length, static_cast<int>(length), merged + start);
    }
    for (int k = 0; k < 16; ++k) lists[k] = merged[k];
  }
  for (int k = 0; k < 16; ++k) order[k] = lists[k];
}

}  // namespace

CodeTree ShapeTree(unsigned shape) {
  CodeTree tree{};
  shape &= 15;
  tree.shape = static_cast<std::uint8_t>(shape);
  tree.longest = kCodeShapeTables.longest[shape];
  tree.mask = (1u << tree.longest) - 1;
  tree.table = kCodeShapeTables.entries.data() + kCodeShapeTables.offset[shape];
  for (std::uint8_t k = 0; k < 16; ++k) tree.order[k] = k;
  return tree;
}

CodeTree ReadCodeTree(VideoBitReader& reader, VideoChecks* checks) {
  const std::uint32_t shape = reader.Read(4);
  CodeTree tree = ShapeTree(shape);
  if (shape == 0) {
    // the identity order
  } else if (reader.ReadBit()) {
    ReadExplicitOrder(reader, tree.order, checks);
  } else {
    ReadShuffledOrder(reader, tree.order);
  }
  return tree;
}

}  // namespace zarn
