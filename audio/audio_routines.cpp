/*
 * Starts from portable routines, then lets each supported instruction set replace or add forms.
 */
#include "audio/audio_routines.h"

namespace zarn {

namespace {

void FillAudioRoutines(AudioRoutines& t, CpuFlags flags) {
  // Clears forms left by an earlier fill, since a mask change can remove features.
  t = AudioRoutines{};
  t.radixPasses = &RunRadixPassesPortable;
  t.realSplit = &RealSplitPortable;
#if defined(ZARN_X86_FORMS)
  if (!(flags & CpuSse2)) return;
  t.narrowTails = {&EightPointTailsSse2, 4};
  t.narrowSamples = &ConvertSamplesSse2;
  t.crossFade = &CrossFadeSse2;
  if (!(flags & CpuAvx)) return;
  t.radixPasses = &RunRadixPassesAvx;
  // The narrow forms stay set: ConvertSamples gives them what the wide one leaves.
  t.wideTails = {&EightPointTailsAvx, 8};
  t.realSplit = &RealSplitAvx;
  t.wideSamples = &ConvertSamplesAvx;
#else
  (void)flags;
#endif
}

}  // namespace

constinit RoutineTable<AudioRoutines> audioVectorRoutines(&FillAudioRoutines);

}  // namespace zarn
