#include "video/transform_routines.h"

#include "base/cpu_features.h"

namespace zarn {

namespace {

void FillTransformRoutines(TransformRoutines& t, CpuFlags flags) {
  t.transformBytes = nullptr;
#if defined(ZARN_X86_FORMS)
  if (!(flags & CpuSse2)) return;
  t.transformBytes = &TransformBytesSse2;
  if (!(flags & CpuAvx2)) return;
  t.transformBytes = &TransformBytesAvx2;
#else
  (void)flags;
#endif
}

}  // namespace

const TransformRoutines& VideoTransformRoutines() {
  static RoutineTable<TransformRoutines> table(&FillTransformRoutines);
  return table.Get();
}

}  // namespace zarn
