#include "convert/vector_forms.h"

#include "base/cpu_features.h"

namespace zarn {

namespace {

void FillVectorForms(VectorFormRoutines& t, CpuFlags flags) {
  t = VectorFormRoutines{};
#if defined(ZARN_X86_FORMS)
  if (!(flags & CpuVectorUnit)) return;
  t.forms[VectorForm64] = VectorKernels64();
  t.emptyVectorUnit = &EmptyVectorUnit;
  if (!(flags & CpuSse2)) return;
  t.forms[VectorForm128] = VectorKernels128();
  if (!(flags & CpuAvx2)) return;
  t.forms[VectorForm256] = VectorKernels256();
#else
  (void)flags;
#endif
}

}  // namespace

const VectorFormRoutines& ConvertVectorRoutines() {
  static RoutineTable<VectorFormRoutines> table(&FillVectorForms);
  return table.Get();
}

std::uint32_t VectorFormMask(VectorForm widest) {
  switch (widest) {
    case VectorForm64: return CpuVectorUnit;
    case VectorForm128: return CpuVectorUnit | CpuSse2;
    default: return CpuAllFeatures;
  }
}

}  // namespace zarn
