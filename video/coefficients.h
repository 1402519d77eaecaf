// The coefficient and residue readers of the transform and residue blocks.
//
// Both read bit planes from the top level down, walking a work list of coefficient
// groups: a GroupHead at j covers j..j+3 and then (as a Group16 at j+4) the next
// sixteen, a Group16 splits into four Group4s, a Group4 covers four coefficients and a
// Single one. Significance bits split groups; a coefficient still insignificant when
// its group is processed waits as a Single inserted at the front of the list, so it is
// first examined in the next walk.
#pragma once
#include <cstdint>

#include "video/bit_reader.h"

namespace zarn {

// Reads the AC coefficients of a transform block: a 4-bit level count n, then n walks
// of the list. Coded index j goes to coef[kCoefficientPlacement[j]] (raster order);
// coef[0], the DC value, is left alone and every other entry is written. Returns the
// CoefficientFlag bits of the nonzero coefficients (0: the block has only its DC).
std::uint32_t ReadTransformCoefficients(VideoBitReader& reader, std::int16_t coef[64]);

// Reads a residue block into residue[0..63] (coded order): a 3-bit c, then c + 1 levels
// with an 8-bit step starting at 1 << c and halved (arithmetically, as a signed byte)
// after each level. Reading ends at once at the event (a value set or refined) that
// follows limit earlier ones.
void ReadResidue(VideoBitReader& reader, std::uint32_t limit, std::int8_t residue[64]);

}  // namespace zarn
