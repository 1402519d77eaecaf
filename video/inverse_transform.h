// The exact integer inverse transform of the transform blocks, in its three output
// forms. Arithmetic is 32-bit two's complement with wrap-around; M(a, k) is
// (a * k) >> 11 on the low 32 bits of the product. Dequantization is folded into the
// column pass: column input r is (coef[8r + k] * Q[8r + k]) >> 11. A pixel is
// (row output + 127) >> 8, and only its low 8 bits are kept (no clamping).
#pragma once
#include <cstdint>

namespace zarn {

// coef: 64 coefficients in raster order; q: a row of a quantizer table. nonzero may
// narrow the work down: the CoefficientFlag bits (coefficient_placement.h) of the
// nonzero AC coefficients, as ReadTransformCoefficients returns them.
inline constexpr std::uint32_t kAnyCoefficients = 0xFFFF;

void TransformIntra(const std::int16_t coef[64], const std::int32_t q[64], std::uint8_t* dst,
                    std::uint32_t pitch, std::uint32_t nonzero = kAnyCoefficients);
// Every pixel written as a 2x2 square into the 16x16 area at dst.
void TransformIntraDoubled(const std::int16_t coef[64], const std::int32_t q[64], std::uint8_t* dst,
                           std::uint32_t pitch, std::uint32_t nonzero = kAnyCoefficients);
// prediction (8x8, rows of 8 bytes) plus the transform result, modulo 256.
void TransformInterAdd(const std::int16_t coef[64], const std::int32_t q[64],
                       const std::uint8_t prediction[64], std::uint8_t* dst, std::uint32_t pitch,
                       std::uint32_t nonzero = kAnyCoefficients);

// The same with the prediction at src, rows srcPitch apart (it may overlap dst).
void TransformInterAddFrom(const std::int16_t coef[64], const std::int32_t q[64], const std::uint8_t* src,
                           std::uint32_t srcPitch, std::uint8_t* dst, std::uint32_t pitch,
                           std::uint32_t nonzero = kAnyCoefficients);

// The 64 pixel values before they are stored (full 32 bits), for checking.
void InverseTransformValues(const std::int16_t coef[64], const std::int32_t q[64], std::int32_t out[64],
                            std::uint32_t nonzero = kAnyCoefficients);

}  // namespace zarn

namespace zarn {

// The pixel value (low 8 bits) of every pixel of a block whose only nonzero
// coefficient is the DC value dc, dequantized with factor q0.
inline std::uint8_t DcOnlyPixel(std::int16_t dc, std::int32_t q0) {
  const std::uint32_t x0 = static_cast<std::uint32_t>(
      static_cast<std::int32_t>(static_cast<std::uint32_t>(dc) * static_cast<std::uint32_t>(q0)) >> 11);
  return static_cast<std::uint8_t>(static_cast<std::int32_t>(x0 + 127) >> 8);
}

}  // namespace zarn
