// For looping-buffer back ends that keep the buffer in memory and play it from another
// thread: a lock hands out a copy of the locked range (the staging memory, at the same
// offsets), and the unlock copies it back, so the writer never touches bytes the player
// reads. The caller holds whatever lock it shares with its player around both.
#pragma once
#include <cstdint>
#include <cstring>
#include <utility>

#include "sound_drivers/looping_device.h"

namespace zarn {

// Copies `bytes` bytes from `offset` (wrapping at `size`) into the staging memory and
// describes them as a locked region; false for a range that does not fit the buffer.
inline bool StageRegion(const std::uint8_t* buffer, std::uint8_t* staging, std::uint32_t size, std::uint32_t offset,
                        std::uint32_t bytes, LockedRegion* region) {
  if (offset >= size || bytes == 0 || bytes > size) return false;
  const std::uint32_t first = bytes < size - offset ? bytes : size - offset;
  std::memcpy(staging + offset, buffer + offset, first);
  std::memcpy(staging, buffer, bytes - first);
  *region = LockedRegion{staging + offset, first, bytes > first ? staging : nullptr, bytes - first};
  return true;
}

// Copies a staged region back into the buffer.
inline void UnstageRegion(std::uint8_t* buffer, const std::uint8_t* staging, const LockedRegion& region) {
  const std::pair<void*, std::uint32_t> parts[] = {{region.first, region.firstBytes},
                                                   {region.second, region.secondBytes}};
  for (const auto& [at, bytes] : parts) {
    if (!at) continue;
    const auto offset = static_cast<std::size_t>(static_cast<const std::uint8_t*>(at) - staging);
    std::memcpy(buffer + offset, at, bytes);
  }
}

}  // namespace zarn
