/*
 * Turns the code lengths of a plane's trees into lookup tables of bit costs, so that weighing a
 * block needs no tree access. The per-symbol tables are filled first, since the minima are taken
 * from them afterwards.
 */
#include "encoder/video/plane_costs.h"

#include <algorithm>

namespace zarn::encoder {

void DefaultTrees(PlaneTrees& trees) {
  for (TreeCode& tree : trees.tree) tree = TreeCode{};
}

void CostsFromTrees(const PlaneTrees& trees, bool earlyRevision, PlaneCosts& costs) {
  for (unsigned s = 0; s < 16; ++s) {
    costs.type[s] = trees.tree[kTypeTree].length[s];
    costs.sub[s] = trees.tree[kSubTypeTree].length[s];
    costs.run[s] = trees.tree[kRunTree].length[s];
  }
  for (unsigned stored = 0; stored < 256; ++stored) {
    // Stored 0 has no early-revision code; it is never sent there, so its cost only
    // needs to be large.
    const std::uint32_t code = earlyRevision ? (stored == 0 ? 0 : EarlyColourCode(static_cast<std::uint8_t>(stored))) : stored;
    // The high four bits are coded by the tree of the preceding colour's context and become the
    // next context; the low four share one tree. Stored 0x5A without early codes after context 3
    // costs length 5 of context tree 3 plus length 10 of the colour tree.
    const unsigned high = code >> 4, low = code & 15;
    costs.contextAfter[stored] = static_cast<std::uint8_t>(high);
    for (unsigned context = 0; context < 16; ++context) {
      costs.colour[context][stored] =
          earlyRevision && stored == 0 ? 1000.0f
                                       : static_cast<float>(trees.tree[kContextTree0 + context].length[high] +
                                                            trees.tree[kColourTree].length[low]);
    }
    // Reads the entry the loop above has just filled, so it must come after it.
    costs.colourAlone[stored] = costs.colour[high][stored];
    costs.pattern[stored] = static_cast<float>(trees.tree[kPatternTree].length[stored & 15] +
                                               trees.tree[kPatternTree].length[stored >> 4]);
  }
  costs.cheapestColour = *std::min_element(&costs.colour[0][0], &costs.colour[0][0] + 16 * 256);
  costs.cheapestAlone = *std::min_element(costs.colourAlone, costs.colourAlone + 256);
  costs.cheapestRun = *std::min_element(costs.run, costs.run + 16);
  for (int v = -15; v <= 15; ++v) {
    const unsigned m = static_cast<unsigned>(v < 0 ? -v : v);
    // A nonzero offset costs one more bit for its sign: -3 lands at index 12 with the length of
    // symbol 3 plus 1.
    const float sign = m != 0 ? 1.0f : 0.0f;
    costs.motion[0][v + 15] = static_cast<float>(trees.tree[kMotionXTree].length[m]) + sign;
    costs.motion[1][v + 15] = static_cast<float>(trees.tree[kMotionYTree].length[m]) + sign;
  }
}

}  // namespace zarn::encoder
