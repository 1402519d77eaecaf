// The two ways of writing each converted row pair twice (ScaleDoubleHeight and
// ScaleDouble), and the DoublingVote that picks the faster one.
#pragma once
#include <cstdint>

namespace zarn {

struct ConversionContext;

// Makes sure both scratch lines hold at least bytes (rounded up to 32); false when they
// cannot be had.
bool EnsureScratchLines(ConversionContext& context, std::uint32_t bytes);

// Settles the method from the vote word in use (the cursors' doublingVote) and
// installs the pair routines as the selected group routines. height is the rows of
// this call, for the vote's age.
void SettleDoubling(ConversionContext& context, std::uint32_t height, bool scratchReady);

}  // namespace zarn
