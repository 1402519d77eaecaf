// The vector forms of the audio decoder's transform and sample output, and the table
// that picks them for this processor. Each form does the same float operations in the
// same order as the portable code, so every form gives the same bits; the forms live
// in x86/, each built for its instruction set.
#pragma once
#include <cstdint>

#include "base/cpu_features.h"

namespace zarn {

// The radix passes of a complex transform of `points` points (fft_passes.h).
using RadixPassesRoutine = void (*)(float* re, float* im, std::uint32_t points, const float* table);
// The last three stages for `width` groups of 8 points at once: for the reversed group
// indexes reversed .. reversed + width - 1, starting from group g0 (complex_fft.cpp).
using EightPointTailsRoutine = void (*)(const float* re, const float* im, float* out, std::uint32_t groups,
                                        std::uint32_t g0, std::uint32_t reversed);
// The real-split step (inverse_real_dft.cpp).
using RealSplitRoutine = void (*)(float* re, float* im, std::uint32_t points, const float* split);
// Converts whole steps of samples and answers how many it did (audio_sample_output.cpp).
using ConvertSamplesRoutine = std::uint32_t (*)(const float* x, std::uint32_t count, float gain,
                                                std::int16_t* output);
// Cross-fades whole steps of the overlap and answers how many samples it did.
using CrossFadeRoutine = std::uint32_t (*)(std::int16_t* output, const std::int16_t* tail, std::int32_t overlap,
                                           unsigned shift);

struct EightPointTailsForm {
  EightPointTailsRoutine run;  // null: none
  std::uint32_t width;         // groups per call
};

struct AudioRoutines {
  RadixPassesRoutine radixPasses;
  EightPointTailsForm wideTails;    // tried first
  EightPointTailsForm narrowTails;  // then this
  RealSplitRoutine realSplit;
  ConvertSamplesRoutine wideSamples;    // null: none; tried first
  ConvertSamplesRoutine narrowSamples;  // null: none; then this, then one by one
  CrossFadeRoutine crossFade;           // null: one by one
};

// The routines for CpuFeatures(), filled once (and again after a mask change).
extern constinit RoutineTable<AudioRoutines> audioVectorRoutines;
inline const AudioRoutines& AudioVectorRoutines() { return audioVectorRoutines.Get(); }

// The portable routines the table starts from.
void RunRadixPassesPortable(float* re, float* im, std::uint32_t points, const float* table);
void RealSplitPortable(float* re, float* im, std::uint32_t points, const float* split);

#if defined(ZARN_X86_FORMS)
void EightPointTailsSse2(const float* re, const float* im, float* out, std::uint32_t groups, std::uint32_t g0,
                         std::uint32_t reversed);
std::uint32_t ConvertSamplesSse2(const float* x, std::uint32_t count, float gain, std::int16_t* output);
std::uint32_t CrossFadeSse2(std::int16_t* output, const std::int16_t* tail, std::int32_t overlap, unsigned shift);
void RunRadixPassesAvx(float* re, float* im, std::uint32_t points, const float* table);
void EightPointTailsAvx(const float* re, const float* im, float* out, std::uint32_t groups, std::uint32_t g0,
                        std::uint32_t reversed);
void RealSplitAvx(float* re, float* im, std::uint32_t points, const float* split);
std::uint32_t ConvertSamplesAvx(const float* x, std::uint32_t count, float gain, std::int16_t* output);
#endif

}  // namespace zarn
