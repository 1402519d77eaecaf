/*
 * Picks the widest vector inverse transform that the processor's flags allow, leaving both entries
 * null when there is none.
 */
#include "video/transform_routines.h"

namespace zarn {

namespace {

void FillTransformRoutines(TransformRoutines& t, CpuFlags flags) {
  t.transformBytes = nullptr;
  t.transformAdd = nullptr;
#if defined(ZARN_X86_FORMS)
  if (!(flags & CpuSse2)) return;
  t.transformBytes = &TransformBytesSse2;
  t.transformAdd = &TransformAddSse2;
  // Without AVX2 the SSE2 pair set above stays.
  if (!(flags & CpuAvx2)) return;
  t.transformBytes = &TransformBytesAvx2;
  t.transformAdd = &TransformAddAvx2;
#else
  (void)flags;
#endif
}

}  // namespace

constinit RoutineTable<TransformRoutines> videoTransformRoutines(&FillTransformRoutines);

}  // namespace zarn
