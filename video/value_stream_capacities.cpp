/*
 * Sizes the value buffers in bytes as a share per block column plus fixed slack, so they grow
 * linearly with the luma width.
 */
#include "video/value_stream_buffers.h"

namespace zarn {

namespace {
constexpr std::uint32_t RoundUp4(std::uint32_t n) { return (n + 3) & ~3u; }
}  // namespace

// At w16 = 640, b is 80: 592 bytes of block types, 5632 of colours, and 1184 per DC stream, enough
// for 592 16-bit values.
ValueStreamSizes ValueStreamCapacities(std::uint32_t w16) {
  const std::uint32_t b = w16 / 8;
  ValueStreamSizes sizes{};
  auto set = [&sizes](ValueStreamKind kind, std::uint32_t bytes) {
    sizes.bytes[static_cast<int>(kind)] = bytes;
  };
  set(ValueStreamKind::BlockTypes, RoundUp4(b + 512));
  set(ValueStreamKind::SubBlockTypes, RoundUp4(w16 / 16 + 512));
  set(ValueStreamKind::Colours, 64 * b + 512);
  set(ValueStreamKind::Patterns, 8 * b + 512);
  set(ValueStreamKind::MotionX, RoundUp4(b + 512));
  set(ValueStreamKind::MotionY, RoundUp4(b + 512));
  set(ValueStreamKind::IntraDc, RoundUp4(2 * b + 1024));
  set(ValueStreamKind::InterDc, RoundUp4(2 * b + 1024));
  set(ValueStreamKind::Runs, 48 * b + 512);
  return sizes;
}

}  // namespace zarn
