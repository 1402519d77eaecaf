/*
 * Fills the table of vector kernels from the processor's feature flags, and gives the reverse
 * mapping, from a widest form to the flags that allow it.
 */
#include "convert/vector_forms.h"

namespace zarn {

namespace {

void FillVectorForms(VectorFormRoutines& t, CpuFlags flags) {
  // Clearing first keeps a refill with fewer features from leaving a wider form behind.
  t = VectorFormRoutines{};
#if defined(ZARN_X86_FORMS)
  // Each test builds on the ones before, so the first missing feature also rules out the wider
  // forms.
  if (!(flags & CpuVectorUnit)) return;
  t.forms[VectorForm64] = VectorKernels64();
  t.emptyVectorUnit = &EmptyVectorUnit;
  if (!(flags & CpuSse2)) return;
  t.forms[VectorForm128] = VectorKernels128();
  if (!(flags & CpuAvx2)) return;
  t.forms[VectorForm256] = VectorKernels256();
  if (!(flags & CpuAvx512)) return;
  t.forms[VectorForm512] = VectorKernels512();
#elif defined(ZARN_WASM_FORMS)
  if (!(flags & CpuVectorUnit)) return;
  t.forms[VectorForm64] = VectorKernelsWasm64();
  if (!(flags & CpuSse2)) return;
  t.forms[VectorForm128] = VectorKernelsWasm128();
#else
  (void)flags;
#endif
}

}  // namespace

constinit RoutineTable<VectorFormRoutines> convertVectorRoutines(&FillVectorForms);

std::uint32_t VectorFormMask(VectorForm widest) {
  switch (widest) {
    case VectorForm64: return CpuVectorUnit;
    case VectorForm128: return CpuVectorUnit | CpuSse2;
    case VectorForm256: return CpuVectorUnit | CpuSse2 | CpuAvx | CpuAvx2;
    default: return CpuAllFeatures;
  }
}

}  // namespace zarn
