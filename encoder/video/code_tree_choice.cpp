#include "encoder/video/code_tree_choice.h"

#include "encoder/video/bit_writer.h"
#include "video/code_shapes.h"

namespace zarn::encoder {

namespace {

struct ShapeCodes {
  std::uint16_t code[CodeShapeCount][16];
};

constexpr ShapeCodes BuildShapeCodes() {
  ShapeCodes codes{};
  for (unsigned shape = 0; shape < CodeShapeCount; ++shape) {
    for (unsigned slot = 0; slot < 16; ++slot) {
      std::uint16_t word = 0;
      if (shape == 0) {
        word = static_cast<std::uint16_t>(slot);  // four bits, least significant first
      } else if (shape == 1) {
        if (slot == 0) {
          word = 0;
        } else if (slot == 1) {
          word = 1;  // 1, then a = 0
        } else {
          const unsigned b = slot >= 9 ? 1 : 0;
          const unsigned a = slot - 1 - 7 * b;
          word = static_cast<std::uint16_t>(1 | a << 1 | b << 4);
        }
      } else {
        // Canonical: slots by (length, number); the first bit read is the most
        // significant bit of the code.
        std::uint32_t code = 0, previous = 0;
        bool first = true;
        for (unsigned length = 1; length <= 7; ++length) {
          for (unsigned s = 0; s < 16; ++s) {
            if (kCodeShapeLengths[shape][s] != length) continue;
            code = first ? 0 : (code + 1) << (length - previous);
            first = false;
            previous = length;
            if (s == slot) {
              for (unsigned k = 0; k < length; ++k) word |= static_cast<std::uint16_t>(((code >> (length - 1 - k)) & 1) << k);
            }
          }
        }
      }
      codes.code[shape][slot] = word;
    }
  }
  return codes;
}

constexpr ShapeCodes kShapeCodes = BuildShapeCodes();

// Sorts a few bytes in place (keys given, ties keep their order).
template <typename Less>
void SmallSort(std::uint8_t* v, unsigned n, Less less) {
  for (unsigned i = 1; i < n; ++i) {
    const std::uint8_t x = v[i];
    unsigned k = i;
    for (; k > 0 && less(x, v[k - 1]); --k) v[k] = v[k - 1];
    v[k] = x;
  }
}
auto Ascending = [](std::uint8_t a, std::uint8_t b) { return a < b; };

// Listed symbols of the explicit form: the fewest (1..8) after which the order is the
// unlisted symbols in increasing order; 0 when more than 8 would be needed.
unsigned ExplicitListed(const std::uint8_t order[16]) {
  // The slots after the listed ones hold the unlisted symbols in increasing order: find
  // the shortest prefix whose complement, sorted, is the rest of the order.
  for (unsigned listed = 1; listed <= 8; ++listed) {
    bool used[16] = {};
    for (unsigned k = 0; k < listed; ++k) used[order[k]] = true;
    unsigned k = listed;
    bool matches = true;
    for (unsigned symbol = 0; symbol < 16 && matches; ++symbol) {
      if (!used[symbol]) matches = order[k++] == symbol;
    }
    if (matches) return listed;
  }
  return 0;
}

// The smallest depth whose lists can hold the order: with depth d every aligned group
// of 2^(d+1) slots holds the same group of symbols.
unsigned ShuffledDepth(const std::uint8_t order[16]) {
  for (unsigned depth = 0; depth < 3; ++depth) {
    bool fits = true;
    for (unsigned k = 0; k < 16 && fits; ++k) fits = (static_cast<unsigned>(order[k]) >> (depth + 1)) == (k >> (depth + 1));
    if (fits) return depth;
  }
  return 3;
}

}  // namespace

std::uint16_t ShapeCode(unsigned shape, unsigned slot) { return kShapeCodes.code[shape & 15][slot & 15]; }

TreeCode MakeTree(unsigned shape, const std::uint8_t order[16]) {
  TreeCode tree;
  tree.shape = static_cast<std::uint8_t>(shape);
  for (unsigned k = 0; k < 16; ++k) {
    tree.order[k] = shape == 0 ? static_cast<std::uint8_t>(k) : order[k];
    tree.length[tree.order[k]] = kCodeShapeLengths[shape][k];
    tree.code[tree.order[k]] = kShapeCodes.code[shape][k];
  }
  if (shape == 0) {
    tree.treeBits = 4;
    return tree;
  }
  const unsigned listed = ExplicitListed(tree.order);
  tree.depth = static_cast<std::uint8_t>(ShuffledDepth(tree.order));
  BitCounter shuffled;
  tree_detail::PutShuffled(shuffled, tree.order, tree.depth);
  const std::uint32_t shuffledBits = 4 + 1 + 2 + static_cast<std::uint32_t>(shuffled.Bits());
  const std::uint32_t explicitBits = 4 + 1 + 3 + 4 * listed;
  if (listed > 0 && explicitBits <= shuffledBits) {
    tree.listed = static_cast<std::uint8_t>(listed);
    tree.treeBits = explicitBits;
  } else {
    tree.listed = 0;
    tree.treeBits = shuffledBits;
  }
  return tree;
}

std::uint64_t SymbolBits(const TreeCode& tree, const std::uint32_t counts[16]) {
  std::uint64_t bits = 0;
  for (unsigned s = 0; s < 16; ++s) bits += std::uint64_t{counts[s]} * tree.length[s];
  return bits;
}

TreeCode ChooseTree(const std::uint32_t counts[16]) {
  const std::uint8_t identity[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  TreeCode best = MakeTree(0, identity);
  std::uint64_t bestBits = SymbolBits(best, counts) + best.treeBits;
  std::uint32_t used = 0;
  for (unsigned s = 0; s < 16; ++s) used += counts[s] != 0;
  if (used == 0) return best;

  // Symbols by falling count, ties by symbol.
  std::uint8_t byCount[16];
  for (unsigned s = 0; s < 16; ++s) byCount[s] = static_cast<std::uint8_t>(s);
  SmallSort(byCount, 16, [&](std::uint8_t a, std::uint8_t b) { return counts[a] > counts[b]; });

  auto consider = [&](unsigned shape, const std::uint8_t order[16]) {
    const TreeCode tree = MakeTree(shape, order);
    const std::uint64_t bits = SymbolBits(tree, counts) + tree.treeBits;
    if (bits < bestBits) {
      bestBits = bits;
      best = tree;
    }
  };

  for (unsigned shape = 1; shape < CodeShapeCount; ++shape) {
    // The best order: the most frequent symbols in the shortest slots; within a group of
    // slots of equal length the symbols are free to move, so they go in increasing
    // order, which the explicit and shuffled forms carry most cheaply.
    std::uint8_t order[16];
    for (unsigned k = 0; k < 16; ++k) order[k] = byCount[k];
    for (unsigned k = 0; k < 16;) {
      unsigned end = k;
      while (end < 16 && kCodeShapeLengths[shape][end] == kCodeShapeLengths[shape][k]) ++end;
      SmallSort(order + k, end - k, Ascending);
      k = end;
    }
    // The symbols that never occur may take any of the slots they were given: put them
    // in increasing order too, so that long unused tails cost no listing.
    {
      std::uint8_t unusedSlots[16], unusedSymbols[16];
      unsigned n = 0;
      for (unsigned k = 0; k < 16; ++k) {
        if (counts[order[k]] == 0) unusedSlots[n++] = static_cast<std::uint8_t>(k);
      }
      for (unsigned k = 0; k < n; ++k) unusedSymbols[k] = order[unusedSlots[k]];
      SmallSort(unusedSymbols, n, Ascending);
      for (unsigned k = 0; k < n; ++k) order[unusedSlots[k]] = unusedSymbols[k];
    }
    consider(shape, order);
    // Shorter trees: the m most frequent symbols first, the rest in increasing order.
    for (unsigned listed = 1; listed <= 8 && listed <= used; ++listed) {
      bool taken[16] = {};
      std::uint8_t prefix[16];
      for (unsigned k = 0; k < listed; ++k) {
        prefix[k] = byCount[k];
        taken[byCount[k]] = true;
      }
      unsigned k = listed;
      for (unsigned symbol = 0; symbol < 16; ++symbol) {
        if (!taken[symbol]) prefix[k++] = static_cast<std::uint8_t>(symbol);
      }
      consider(shape, prefix);
    }
  }
  return best;
}

}  // namespace zarn::encoder
