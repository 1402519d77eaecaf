/*
 * Looks up a key's signed step in milliseconds; a 0 makes Player::SeekKey ignore the key.
 */
#include "player/seek_rules.h"

namespace zarn::player {

std::int64_t SeekStepOfKey(std::uint32_t key) {
  switch (key) {
    case kKeyLeft: return -kShortSeek;
    case kKeyRight: return kShortSeek;
    case kKeyDown: return -kLongSeek;
    case kKeyUp: return kLongSeek;
    default: return 0;
  }
}

}  // namespace zarn::player
