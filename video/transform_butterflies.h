// The eight-point transform's butterflies, written once for every arithmetic they run in:
// the decoder's inverse transform in wrap-around 32-bit integers and the encoder's
// exact model of it in doubles. Mul(a, k) is a times the multiplier k in 2048ths
// (transform_constants.h), in that arithmetic's own rounding. The vector forms
// (video/x86) do the same operations in the same order on wider registers.
#pragma once
#include "video/transform_constants.h"

namespace zarn {

template <typename T, typename Mul>
inline void TransformButterflies(const T x[8], T y[8], Mul mul) {
  const T a0 = x[0] + x[4];
  const T a1 = x[0] - x[4];
  const T a2 = x[2] + x[6];
  const T a3 = mul(x[2] - x[6], kTransformRoot2) - a2;
  const T b0 = a0 + a2;
  const T b1 = a1 + a3;
  const T b2 = a1 - a3;
  const T b3 = a0 - a2;
  const T c0 = x[3] + x[5];
  const T c1 = x[5] - x[3];
  const T c2 = x[1] + x[7];
  const T c3 = x[1] - x[7];
  const T d0 = c0 + c2;
  const T e = mul(c1 + c3, kTransformTwoCos);
  const T f6 = mul(c1, -kTransformCosSum) - d0 + e;
  const T f5 = mul(c2 - c0, kTransformRoot2) - f6;
  const T f4 = mul(c3, kTransformCosDifference) - e + f5;
  y[0] = b0 + d0;
  y[1] = b1 + f6;
  y[2] = b2 + f5;
  y[3] = b3 - f4;
  y[4] = b3 + f4;
  y[5] = b2 - f5;
  y[6] = b1 - f6;
  y[7] = b0 - d0;
}

}  // namespace zarn
