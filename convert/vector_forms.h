// The tables of vector kernels each vector form's file provides, and the cascade that
// runs a group of pixels through the widest form first.
#pragma once
#include <cstdint>

#include "convert/converter_family.h"

namespace zarn {

struct VectorKernelTable;

// Null on processors without the form's file content (other than x86).
const VectorKernelTable* VectorKernels64();
const VectorKernelTable* VectorKernels128();
const VectorKernelTable* VectorKernels256();

// Leaves the 64-bit vector unit's state clean (no-op elsewhere).
void EmptyVectorUnit();

}  // namespace zarn
