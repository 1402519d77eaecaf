// The two conversion drivers and the routine selection they share.
#pragma once
#include <cstddef>
#include <cstdint>

#include "convert/conversion_context.h"
#include "convert/converter_family.h"

namespace zarn {

// Converts the source rectangle to the target's column x, row y, two rows at a time,
// through the family's row routines.
void FrameDriver(ConversionContext& context, const ConversionTarget& target, const ConversionSource& source,
                 std::uint32_t flags, const ConverterFamily* family);

// Converts the 16x16 cells the map marks, then the right and bottom strips that are not
// whole cells (the source is the whole picture).
void BlockDriver(ConversionContext& context, const ConversionTarget& target, const ConversionSource& source,
                 const std::uint8_t* changedMap, std::uint32_t mapStride, std::uint32_t flags,
                 const ConverterFamily* family);

// Chooses the routines, tuning words and doubling method for the scaling mode, gray bit
// and code path; applies the chroma exchange. pitch is doubled for the row-doubling
// modes; destinationAdvance is what moves a destination cursor from the end of a row
// pair's lower row to the start of the next pair.
void SelectRowRoutines(ConversionContext& context, std::uint32_t flags, std::ptrdiff_t* pitch, std::uint32_t width,
                       std::uint32_t height, const ConverterFamily* family, std::ptrdiff_t* destinationAdvance);

// Leaves the vector unit's state clean so that floating-point code can run again.
void ClearVectorState(ConversionContext& context);

}  // namespace zarn
