#include "video/inverse_transform.h"

#include <bit>
#include <cstring>
#include <type_traits>

#include "video/transform_butterflies.h"
#include "video/transform_routines.h"

namespace zarn {

namespace {

// (a * k) >> 11, arithmetic shift of the wrapped 32-bit product.
inline std::uint32_t M(std::uint32_t a, std::int32_t k) {
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(a * static_cast<std::uint32_t>(k)) >> kTransformShift);
}

// The one-dimensional transform on eight values in wrap-around arithmetic.
inline void Transform8(const std::uint32_t x[8], std::uint32_t y[8]) {
  TransformButterflies(x, y, [](std::uint32_t a, std::int32_t k) { return M(a, k); });
}

inline std::uint32_t Pixel(std::uint32_t v) {
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(v + 127) >> 8);
}

inline std::uint32_t Dequantize(std::int16_t c, std::int32_t q) {
  return static_cast<std::uint32_t>(
      static_cast<std::int32_t>(static_cast<std::uint32_t>(c) * static_cast<std::uint32_t>(q)) >> 11);
}

// Column by column: a column with no coefficient in rows 1..7 gives its first input in
// every row, which saves its transform.
void ColumnsOneByOne(const std::int16_t coef[64], const std::int32_t q[64], std::uint32_t columns,
                     std::uint32_t mid[64]) {
  for (std::uint32_t flat = ~columns & 0xFF; flat != 0; flat &= flat - 1) {
    const int k = std::countr_zero(flat);
    const std::uint32_t x0 = Dequantize(coef[k], q[k]);
    for (int r = 0; r < 8; ++r) mid[8 * r + k] = x0;
  }
  for (std::uint32_t full = columns; full != 0; full &= full - 1) {
    const int k = std::countr_zero(full);
    std::uint32_t x[8], y[8];
    for (int r = 0; r < 8; ++r) x[r] = Dequantize(coef[8 * r + k], q[8 * r + k]);
    Transform8(x, y);
    for (int r = 0; r < 8; ++r) mid[8 * r + k] = y[r];
  }
}

// All eight columns at once, column k in lane k: the loop over k vectorizes.
void AllColumns(const std::int16_t coef[64], const std::int32_t q[64], std::uint32_t mid[64]) {
  for (int k = 0; k < 8; ++k) {
    std::uint32_t x[8], y[8];
    for (int r = 0; r < 8; ++r) x[r] = Dequantize(coef[8 * r + k], q[8 * r + k]);
    Transform8(x, y);
    for (int r = 0; r < 8; ++r) mid[8 * r + k] = y[r];
  }
}

// All eight rows at once, row r in lane r, through transposed copies.
template <typename Out>
void AllRows(const std::uint32_t mid[64], Out out[64]) {
  std::uint32_t t[64], pixels[64];  // t[8k + r]: row r, column k; pixels likewise
  for (int r = 0; r < 8; ++r) {
    for (int k = 0; k < 8; ++k) t[8 * k + r] = mid[8 * r + k];
  }
  for (int r = 0; r < 8; ++r) {
    std::uint32_t x[8], y[8];
    for (int k = 0; k < 8; ++k) x[k] = t[8 * k + r];
    Transform8(x, y);
    for (int k = 0; k < 8; ++k) pixels[8 * k + r] = Pixel(y[k]);
  }
  for (int r = 0; r < 8; ++r) {
    for (int k = 0; k < 8; ++k) out[8 * r + k] = static_cast<Out>(pixels[8 * k + r]);
  }
}

constexpr bool AtLeastThreeBits(std::uint32_t v) {
  const std::uint32_t twoFewer = v & (v - 1);
  return (twoFewer & (twoFewer - 1)) != 0;
}

// Columns, then rows; out holds the pixel values row by row (as 32-bit values or as
// their low 8 bits). Blocks with few busy columns go column by column; when no column
// has coefficients below its first row, all rows of the intermediate are equal and
// one row is transformed (EqualRows). Busier blocks use the vectorizing passes.
template <typename Out>
void PortableTransform(const std::int16_t coef[64], const std::int32_t q[64], std::uint32_t columns, Out out[64]) {
  std::uint32_t mid[64];  // row r, column k at 8 * r + k
  if (AtLeastThreeBits(columns)) {
    AllColumns(coef, q, mid);
    AllRows(mid, out);
    return;
  }
  ColumnsOneByOne(coef, q, columns, mid);
  for (int r = 0; r < 8; ++r) {
    std::uint32_t y[8];
    Transform8(mid + 8 * r, y);
    for (int k = 0; k < 8; ++k) out[8 * r + k] = static_cast<Out>(Pixel(y[k]));
  }
}

template <typename Out>
inline void EqualRows(const std::int16_t coef[64], const std::int32_t q[64], Out out[64]) {
  std::uint32_t mid[64];
  ColumnsOneByOne(coef, q, 0, mid);
  std::uint32_t y[8];
  Transform8(mid, y);
  for (int k = 0; k < 8; ++k) out[k] = static_cast<Out>(Pixel(y[k]));
  for (int r = 1; r < 8; ++r) {
    for (int k = 0; k < 8; ++k) out[8 * r + k] = out[k];
  }
}

// The pixels of a block. Rows all equal take one row; otherwise a vector form, where
// this processor has one, does a whole block in less time than the portable passes
// take for a single busy column.
template <typename Out>
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline void Transform(const std::int16_t coef[64], const std::int32_t q[64], std::uint32_t nonzero, Out out[64]) {
  const std::uint32_t columns = nonzero & 0xFF;
  if (columns == 0) return EqualRows(coef, q, out);
  if constexpr (std::is_same_v<Out, std::uint8_t>) {
    if (const TransformBytesRoutine vector = VideoTransformRoutines().transformBytes) {
      vector(coef, q, out);
      return;
    }
  }
  PortableTransform(coef, q, columns, out);
}

}  // namespace

void InverseTransformValues(const std::int16_t coef[64], const std::int32_t q[64], std::int32_t out[64],
                            std::uint32_t nonzero) {
  std::uint32_t values[64];
  Transform(coef, q, nonzero, values);
  for (int p = 0; p < 64; ++p) out[p] = static_cast<std::int32_t>(values[p]);
}

void TransformIntra(const std::int16_t coef[64], const std::int32_t q[64], std::uint8_t* dst,
                    std::uint32_t pitch, std::uint32_t nonzero) {
  std::uint8_t pixels[64];
  Transform(coef, q, nonzero, pixels);
  for (int r = 0; r < 8; ++r, dst += pitch) std::memcpy(dst, pixels + 8 * r, 8);
}

void TransformIntraDoubled(const std::int16_t coef[64], const std::int32_t q[64], std::uint8_t* dst,
                           std::uint32_t pitch, std::uint32_t nonzero) {
  std::uint8_t pixels[64];
  Transform(coef, q, nonzero, pixels);
  for (int r = 0; r < 8; ++r, dst += 2 * pitch) {
    std::uint8_t row[16];
    for (int k = 0; k < 8; ++k) row[2 * k] = row[2 * k + 1] = pixels[8 * r + k];
    std::memcpy(dst, row, 16);
    std::memcpy(dst + pitch, row, 16);
  }
}

void TransformInterAdd(const std::int16_t coef[64], const std::int32_t q[64],
                       const std::uint8_t prediction[64], std::uint8_t* dst, std::uint32_t pitch,
                       std::uint32_t nonzero) {
  TransformInterAddFrom(coef, q, prediction, 8, dst, pitch, nonzero);
}

void TransformInterAddFrom(const std::int16_t coef[64], const std::int32_t q[64], const std::uint8_t* src,
                           std::uint32_t srcPitch, std::uint8_t* dst, std::uint32_t pitch, std::uint32_t nonzero) {
  if ((nonzero & 0xFF) != 0) {
    if (const TransformAddRoutine vector = VideoTransformRoutines().transformAdd) {
      vector(coef, q, src, srcPitch, dst, pitch);
      return;
    }
  }
  // The prediction is read whole before anything is stored (src may overlap dst).
  std::uint8_t prediction[64];
  for (int r = 0; r < 8; ++r) std::memcpy(prediction + 8 * r, src + r * std::size_t{srcPitch}, 8);
  std::uint8_t pixels[64];
  Transform(coef, q, nonzero, pixels);
  for (int r = 0; r < 8; ++r, dst += pitch) {
    std::uint8_t row[8];
    for (int k = 0; k < 8; ++k) row[k] = static_cast<std::uint8_t>(prediction[8 * r + k] + pixels[8 * r + k]);
    std::memcpy(dst, row, 8);
  }
}

}  // namespace zarn
