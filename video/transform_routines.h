// The vector forms of the inverse transform of a whole block, and the table that picks
// one for this processor. The 32-bit lanes wrap around exactly as the portable
// arithmetic does, so every form gives the same bytes. The forms live in x86/, each
// built for its instruction set.
#pragma once
#include <cstdint>

#include "base/cpu_features.h"

namespace zarn {

// Writes the low 8 bits of the 64 pixel values, row by row, of the block coef (raster
// order) dequantized with q.
using TransformBytesRoutine = void (*)(const std::int16_t coef[64], const std::int32_t q[64], std::uint8_t out[64]);

// Writes to dst (rows dstPitch apart) the 8x8 bytes at src (rows srcPitch apart) plus
// the low 8 bits of the block's pixel values, bytewise modulo 256. The source is read
// whole before dst is written, so the two may overlap.
using TransformAddRoutine = void (*)(const std::int16_t coef[64], const std::int32_t q[64], const std::uint8_t* src,
                                     std::uint32_t srcPitch, std::uint8_t* dst, std::uint32_t dstPitch);

struct TransformRoutines {
  TransformBytesRoutine transformBytes;  // null: the portable passes only
  TransformAddRoutine transformAdd;      // null with transformBytes
};

// The routines for CpuFeatures(), filled once (and again after a mask change).
extern constinit RoutineTable<TransformRoutines> videoTransformRoutines;
inline const TransformRoutines& VideoTransformRoutines() { return videoTransformRoutines.Get(); }

#if defined(ZARN_X86_FORMS)
void TransformBytesSse2(const std::int16_t coef[64], const std::int32_t q[64], std::uint8_t out[64]);
void TransformBytesAvx2(const std::int16_t coef[64], const std::int32_t q[64], std::uint8_t out[64]);
void TransformAddSse2(const std::int16_t coef[64], const std::int32_t q[64], const std::uint8_t* src,
                      std::uint32_t srcPitch, std::uint8_t* dst, std::uint32_t dstPitch);
void TransformAddAvx2(const std::int16_t coef[64], const std::int32_t q[64], const std::uint8_t* src,
                      std::uint32_t srcPitch, std::uint8_t* dst, std::uint32_t dstPitch);
#endif

}  // namespace zarn
