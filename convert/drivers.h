// The two conversion drivers and the routine selection they share.
#pragma once
#include <cstddef>
#include <cstdint>

#include "convert/conversion_context.h"

namespace zarn {

// Converts the source rectangle sourceX, sourceY, width x height to destination column
// x, row y, two rows at a time, through the family's row routines.
void FrameDriver(ConversionContext& context, std::uint8_t* destination, std::uint32_t x, std::uint32_t y,
                 std::ptrdiff_t pitch, const std::uint8_t* planeSet, std::uint32_t sourceX, std::uint32_t sourceY,
                 std::uint32_t width, std::uint32_t height, std::uint32_t lumaPitch, std::uint32_t lumaRows,
                 std::uint32_t flags, const std::uint8_t* alphaPlane, const ConverterFamily* family);

// Converts the 16x16 cells the map marks, then the right and bottom strips that are not
// whole cells.
void BlockDriver(ConversionContext& context, std::uint8_t* destination, std::uint32_t x, std::uint32_t y,
                 std::ptrdiff_t pitch, const std::uint8_t* changedMap, std::uint32_t mapStride,
                 const std::uint8_t* planeSet, std::uint32_t width, std::uint32_t height, std::uint32_t lumaPitch,
                 std::uint32_t lumaRows, std::uint32_t flags, const std::uint8_t* alphaPlane,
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
