// The inverse transform of a whole block with integer vectors. The 32-bit lanes wrap
// around exactly as the portable arithmetic does, so every form gives the same bytes.
//
// The 128-bit form is built where the compiler targets SSE2 anyway (every 64-bit x86
// build). The 256-bit form is built on x86 with AVX2 code generation for its own file
// only (CMakeLists.txt defines ZARN_VIDEO_AVX2 then) and used only when the processor
// reports AVX2.
#pragma once
#include <cstdint>

#if defined(__SSE2__)
#define ZARN_VIDEO_SSE2 1
#else
#define ZARN_VIDEO_SSE2 0
#endif

namespace zarn {

// Each writes the low 8 bits of the 64 pixel values, row by row, of the block coef
// (raster order) dequantized with q.
#if ZARN_VIDEO_SSE2
void TransformBytesSse2(const std::int16_t coef[64], const std::int32_t q[64], std::uint8_t out[64]);
#endif
#if defined(ZARN_VIDEO_AVX2)
void TransformBytesAvx2(const std::int16_t coef[64], const std::int32_t q[64], std::uint8_t out[64]);
inline bool Avx2Usable() { return __builtin_cpu_supports("avx2"); }
#endif

// Whether some vector form can run on this processor.
inline bool VectorTransformUsable() {
#if defined(ZARN_VIDEO_AVX2)
  if (Avx2Usable()) return true;
#endif
  return ZARN_VIDEO_SSE2 != 0;
}

// The best vector form for this processor; only when VectorTransformUsable().
inline void TransformBytesVector(const std::int16_t coef[64], const std::int32_t q[64], std::uint8_t out[64]) {
#if defined(ZARN_VIDEO_AVX2)
  if (Avx2Usable()) return TransformBytesAvx2(coef, q, out);
#endif
#if ZARN_VIDEO_SSE2
  TransformBytesSse2(coef, q, out);
#else
  (void)coef, (void)q, (void)out;
#endif
}

}  // namespace zarn
