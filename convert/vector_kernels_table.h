// The table of kernels each vector form provides (see vector_kernels.h).
#pragma once
#include <cstdint>

#include "convert/converter_family.h"

namespace zarn {

// Variants of a kernel: even column, odd column, gray; then the same for double width.
inline constexpr int KernelVariants = 6;
using VectorKernel = void (*)(ConversionContext& context, std::uint32_t pixels);
// The same kernel over rowPairs row pairs of a block of cells (see CellsRoutine).
using VectorCellsKernel = void (*)(ConversionContext& context, std::uint32_t pixels, std::uint32_t rowPairs,
                                   const CellSteps& steps);

struct VectorKernelTable {
  std::uint32_t rgbStep;     // pixels per step of the RGB kernels
  std::uint32_t packedStep;  // pixels per step of the packed 4:2:2 kernels
  VectorKernel kernels[FamilyCount][KernelVariants];
  VectorCellsKernel cells[FamilyCount][KernelVariants];
  // Every marked cell of a changed-cell conversion in one call (see CellMapRoutine),
  // where this form converts a cell's 16 pixels alone; null elsewhere.
  CellMapRoutine maps[FamilyCount][KernelVariants];
};

}  // namespace zarn
