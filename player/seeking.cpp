// Seeking: Left and Right move 5 seconds, Up and Down a minute, Home goes to the start,
// End to the last frame and ',' one frame back (Enter steps one on while paused). Each
// lands exactly on its frame, the sound following from there.
#include "core/frame_schedule.h"
#include "player/player_state.h"
#include "player/seek_rules.h"

namespace zarn::player {

void Player::SeekKey(std::uint32_t key) {
  const std::uint32_t last = PositionOf(movie_).frameCount;
  if (movie_ == nullptr || last == 0) return;
  const std::uint32_t shown = frameOnScreen_ != 0 ? frameOnScreen_ : 1;
  std::uint32_t target = 0;
  switch (key) {
    case kKeyHome: target = 1; break;
    case kKeyEnd: target = last; break;
    case ',': target = shown > 1 ? shown - 1 : 1; break;
    default: {
      const std::int64_t by = SeekStepOfKey(key);
      if (by == 0) return;
      target = FrameAfterSeek(FrameStartTime(movie_, shown), by, [this](std::uint64_t ms) {
        return FrameAtTime(movie_, ms);
      });
      // A step forward always moves on, even where the movie's last seconds are shorter.
      if (by > 0 && target <= shown) target = shown < last ? last : shown;
      break;
    }
  }
  if (target == shown && key != kKeyHome) return;
  SeekToFrame(target);
}

void Player::SeekToFrame(std::uint32_t frame) {
  if (!zarn::SeekToFrame(movie_, frame)) return;
  FlashPosition(frame);
  pendingCopyFlags_ |= ConvertWholeNext;
  // Shown at the next turn; while paused, as Enter shows a frame.
  if (userPaused_ != 0) SetPaused(movie_, 0);
}

}  // namespace zarn::player
