#include "player/stretch.h"

namespace zarn::player {

std::uint32_t ResolveStretch(std::int32_t numerator, std::int32_t denominator, std::uint32_t movieSize,
                             std::uint32_t& displayFlags, std::uint32_t unit, std::uint32_t screenSize) {
  // A ratio from the switches always has a positive denominator; any other one means no stretch.
  if (numerator == 0 || denominator <= 0) return movieSize;
  std::uint64_t target;
  if (numerator > 0) {
    target = static_cast<std::uint64_t>(numerator) / static_cast<std::uint64_t>(denominator);
  } else if (numerator == -1 && denominator == 1) {
    target = screenSize;
  } else {
    std::uint64_t factor = static_cast<std::uint64_t>(-static_cast<std::int64_t>(numerator));
    target = static_cast<std::uint64_t>(movieSize) * factor / static_cast<std::uint64_t>(denominator);
  }
  // Zero pixels is no size to show a picture at.
  if (target == 0) return movieSize;
  std::uint32_t e = target > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(target);
  std::uint32_t c = movieSize;
  if (c != 0 && e != c && e % c == 0) {
    displayFlags |= unit * 8;
    return e;
  }
  if (e == c) return e;
  if (c % e == 0) {
    displayFlags |= unit * 2;
    return e;
  }
  if (e > c) displayFlags |= unit * 4;
  if (e < c) displayFlags |= unit;
  return e;
}

}  // namespace zarn::player
