// Helpers shared by the video decoder's tests.
#pragma once
#include <cstdint>
#include <vector>

#include "tests/support/video_bit_writer.h"
#include "video/bit_reader.h"

namespace zarn::test {

// A reader over a writer's stream (kept alive by the caller's bytes).
inline VideoBitReader ReaderOver(const std::vector<std::uint8_t>& bytes) {
  return VideoBitReader(bytes.data(), static_cast<std::uint32_t>(bytes.size()), 0);
}

// Bits consumed by a reader that started at offset 0 of a stream, given its position
// and cache (the cache bits are fetched but not consumed).
inline std::uint32_t BitsConsumed(const VideoBitReader& reader) {
  return reader.Position() * 8 - reader.Available();
}

}  // namespace zarn::test

#include "video/value_stream_buffers.h"

namespace zarn::test {

// Value-stream buffers sized for a luma pitch, owned by the test.
class StreamBuffers {
 public:
  explicit StreamBuffers(std::uint32_t w16) : StreamBuffers(ValueStreamCapacities(w16)) {}
  explicit StreamBuffers(const ValueStreamSizes& sizes) {
    for (int k = 0; k < ValueStreamCount; ++k) {
      storage_[k].assign((sizes.bytes[k] + 3) / 4, 0);
      buffers_.data[k] = reinterpret_cast<std::uint8_t*>(storage_[k].data());
      buffers_.capacity[k] = sizes.bytes[k];
    }
  }
  const ValueStreamBuffers& get() const { return buffers_; }

 private:
  std::vector<std::uint32_t> storage_[ValueStreamCount];
  ValueStreamBuffers buffers_{};
};

}  // namespace zarn::test
