// The seeking keys' steps and the frame a step in time lands on.
#pragma once
#include <cstdint>

#include "player/player_host.h"

namespace zarn::player {

inline constexpr std::int64_t kShortSeek = 5000;  // Left, Right
inline constexpr std::int64_t kLongSeek = 60000;  // Down, Up

// The step in milliseconds of a seeking key (negative: back); 0 for other keys.
std::int64_t SeekStepOfKey(std::uint32_t key);

// The frame a step of `by` milliseconds from the time `from` lands on: the frame shown
// at that time (frameAt), the first when the step goes back past the start.
template <typename FrameAt>
std::uint32_t FrameAfterSeek(std::uint64_t from, std::int64_t by, FrameAt frameAt) {
  if (by < 0 && static_cast<std::uint64_t>(-by) >= from) return 1;
  return frameAt(by < 0 ? from - static_cast<std::uint64_t>(-by) : from + static_cast<std::uint64_t>(by));
}

}  // namespace zarn::player
