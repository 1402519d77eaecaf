// The vector forms of the group routines (x86/ and wasm/, each built for its
// instruction set) and the table that picks them for this processor. Every form gives
// the same bytes; the wider ones take more pixels per step.
#pragma once
#include <cstdint>

#include "base/cpu_features.h"

namespace zarn {

struct VectorKernelTable;

// In WebAssembly the two narrower forms, both on its 128-bit vectors.
enum VectorForm : int {
  VectorForm64 = 0,   // the 64-bit vector unit
  VectorForm128 = 1,  // 128-bit integer vectors
  VectorForm256 = 2,  // 256-bit integer vectors
  VectorForm512 = 3,  // 512-bit integer vectors with masks and byte permutes
};
inline constexpr int VectorFormCount = 4;

struct VectorFormRoutines {
  // The kernels of each form, null where the processor (or the feature mask) does not
  // allow it; a group runs through the widest form first.
  const VectorKernelTable* forms[VectorFormCount];
  // Leaves the 64-bit vector unit's state clean; null when it was not used.
  void (*emptyVectorUnit)();
};

// The forms for CpuFeatures(), filled once (and again after a mask change).
extern constinit RoutineTable<VectorFormRoutines> convertVectorRoutines;
inline const VectorFormRoutines& ConvertVectorRoutines() { return convertVectorRoutines.Get(); }

// The feature mask that allows the forms up to widest (for comparisons and tests).
std::uint32_t VectorFormMask(VectorForm widest);

#if defined(ZARN_WASM_FORMS)
const VectorKernelTable* VectorKernelsWasm64();
const VectorKernelTable* VectorKernelsWasm128();
#endif

#if defined(ZARN_X86_FORMS)
const VectorKernelTable* VectorKernels64();
const VectorKernelTable* VectorKernels128();
const VectorKernelTable* VectorKernels256();
const VectorKernelTable* VectorKernels512();
void EmptyVectorUnit();
#endif

}  // namespace zarn
