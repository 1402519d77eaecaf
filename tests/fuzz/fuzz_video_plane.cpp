// Fuzz target: the video decoder on one plane. Decodes a plane's bit stream into a
// plane of a chosen size against a reference plane, as the frame driver does for a
// luma (scale 1) or chroma (scale 2) plane, and checks that nothing outside the
// decoded area was written and that every ChangedMap mark is a 1.
//
// Input: 3 bytes of shape, then the plane's bit stream.
//   byte 0   width in blocks - 1 (modulo 48)
//   byte 1   height in blocks - 1 (modulo 48)
//   byte 2   bit 0 chroma plane (scale 2), bit 1 early revision colours,
//            bit 2 buffers one luma row too small (sized for half the width),
//            bit 3 with the checking mode's counts
#include <cstddef>
#include <cstdint>
#include <vector>

#include "video/decode_plane.h"
#include "video/value_stream_buffers.h"

namespace {

using namespace zarn;

constexpr std::uint8_t kUntouched = 0xEE;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3 || size > (1u << 18)) return 0;
  const std::uint32_t width = 8 * (data[0] % 48u + 1), height = 8 * (data[1] % 48u + 1);
  const bool chroma = (data[2] & 1) != 0, early = (data[2] & 2) != 0, small = (data[2] & 4) != 0;
  const std::uint32_t scale = chroma ? 2 : 1;
  // Buffers as the movie lays them out: a luma plane is rounded up to 16, a chroma
  // plane is its own pitch; one extra block column and row outside the decoded area
  // must stay untouched.
  const std::uint32_t pitch = (chroma ? width : (width + 15) & ~15u) + 16;
  const std::uint32_t rows = (chroma ? height : (height + 15) & ~15u) + 16;
  std::vector<std::uint8_t> current(std::size_t{pitch} * rows, kUntouched);
  std::vector<std::uint8_t> reference(current.size());
  for (std::size_t k = 0; k < reference.size(); ++k) reference[k] = static_cast<std::uint8_t>(k * 37 + (k >> 7));
  const std::uint32_t mapStride = (pitch * scale + 15) / 16;
  std::vector<std::uint8_t> map(std::size_t{mapStride} * ((rows * scale + 15) / 16));

  const std::uint32_t w16 = small ? ((pitch * scale) / 2 + 15) & ~15u : pitch * scale;
  const ValueStreamSizes sizes = ValueStreamCapacities(w16);
  std::vector<std::vector<std::uint32_t>> storage(ValueStreamCount);
  ValueStreamBuffers buffers{};
  for (int k = 0; k < ValueStreamCount; ++k) {
    storage[k].resize((sizes.bytes[k] + 3) / 4);
    buffers.data[k] = reinterpret_cast<std::uint8_t*>(storage[k].data());
    buffers.capacity[k] = sizes.bytes[k];
  }

  const std::vector<std::uint8_t> stream(data + 3, data + size);
  VideoBitReader reader(stream.data(), static_cast<std::uint32_t>(stream.size()), 0);
  const PlaneTarget target{current.data(), reference.data(), pitch, rows, width, height, scale, map.data(), mapStride, true};
  VideoChecks checks{};
  DecodePlane(reader, target, buffers, early, (data[2] & 8) ? &checks : nullptr);

  for (std::uint32_t r = 0; r < rows; ++r) {
    for (std::uint32_t c = r < height ? width : 0; c < pitch; ++c) {
      if (current[std::size_t{r} * pitch + c] != kUntouched) __builtin_trap();
    }
  }
  for (std::uint8_t cell : map) {
    if (cell > 1) __builtin_trap();
  }
  return 0;
}
