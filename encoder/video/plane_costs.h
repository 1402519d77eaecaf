// Bit costs of the values a block sends through the value streams, from a plane's
// trees: what the block decisions weigh against distortion. The costs of the previous
// frame's trees (or of a first pass over the same frame) stand for the trees the plane
// will be written with.
#pragma once
#include <cstdint>

#include "encoder/video/plane_writer.h"

namespace zarn::encoder {

struct PlaneCosts {
  float type[16];
  float sub[16];
  float colour[16][256];          // [context][stored byte]: the colour after a colour of that context
  std::uint8_t contextAfter[256]; // the context a stored byte leaves
  float colourAlone[256];         // a colour after one of its own context
  float cheapestColour;           // the least of colour[][]
  float cheapestAlone;            // the least of colourAlone[]
  float pattern[256];             // one pattern row byte
  float motion[2][31];            // [x or y][value + 15], sign included
  float run[16];
  float cheapestRun;              // the least of run[]

  float Colour(std::uint32_t context, std::uint8_t stored) const { return colour[context][stored]; }
  float Motion(int dx, int dy) const { return motion[0][dx + 15] + motion[1][dy + 15]; }
};

// Costs of the trees of a plane (for the early revisions' colour codes when early).
void CostsFromTrees(const PlaneTrees& trees, bool earlyRevision, PlaneCosts& costs);

// Trees for a plane nothing is known of yet: every symbol takes 4 bits.
void DefaultTrees(PlaneTrees& trees);

}  // namespace zarn::encoder
