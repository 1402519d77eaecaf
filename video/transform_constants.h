// The transform's fixed-point multipliers. Each is a factor of the eight-point
// transform's butterflies times 2048; a product is shifted right by kTransformShift.
// The decoder's inverse transform, its vector forms and the encoder's forward
// transform all take them from here.
#pragma once
#include <cstdint>

namespace zarn {

inline constexpr int kTransformShift = 11;  // the multipliers are in 2048ths
inline constexpr std::int32_t kTransformRoot2 = 2896;          // sqrt(2)
inline constexpr std::int32_t kTransformTwoCos = 3784;         // 2 cos(pi/8)
inline constexpr std::int32_t kTransformCosDifference = 2217;  // 2 (cos(pi/8) - cos(3pi/8))
inline constexpr std::int32_t kTransformCosSum = 5352;         // 2 (cos(pi/8) + cos(3pi/8))

}  // namespace zarn
