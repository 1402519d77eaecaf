// The video decoder's nine work buffers, one per value stream, and their sizes.
//
// A plane's bit stream carries its block parameters in nine value streams that are
// decoded a chunk at a time into these buffers. The buffers are allocated once when a
// movie opens and are shared by every plane of every frame; their contents mean
// nothing between planes.
#pragma once
#include <cstdint>

namespace zarn {

// The nine streams in their fixed order (the order of set-up and of refill).
enum class ValueStreamKind : std::uint8_t {
  BlockTypes,
  SubBlockTypes,
  Colours,
  Patterns,
  MotionX,
  MotionY,
  IntraDc,  // 16-bit values
  InterDc,  // 16-bit values
  Runs,
};
inline constexpr int ValueStreamCount = 9;

// Buffer sizes in bytes, indexed by ValueStreamKind.
struct ValueStreamSizes {
  std::uint32_t bytes[ValueStreamCount];

  std::uint32_t operator[](ValueStreamKind kind) const { return bytes[static_cast<int>(kind)]; }
  // The sum of the nine sizes.
  std::uint64_t Total() const {
    std::uint64_t total = 0;
    for (std::uint32_t size : bytes) total += size;
    return total;
  }
};

// The sizes for a luma plane w16 pixels wide (the luma width rounded up to a multiple
// of 16, that is lumaPitch): one luma block row's worth of values plus slack. Chunks
// of a well-formed movie always fit.
ValueStreamSizes ValueStreamCapacities(std::uint32_t w16);

// The buffers handed to every frame decode. Each buffer must be aligned to 4 bytes and
// hold capacity[k] bytes. A chunk longer than its buffer ends the decoding of its
// plane, so smaller (or null, capacity 0) buffers are safe, only lossy.
struct ValueStreamBuffers {
  std::uint8_t* data[ValueStreamCount];
  std::uint32_t capacity[ValueStreamCount];
};

}  // namespace zarn
