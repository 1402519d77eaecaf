// A plane to decode into, with its reference plane, ChangedMap and stream buffers.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "tests/support/video_plane_builder.h"
#include "tests/video/video_test_util.h"
#include "video/decode_plane.h"

namespace zarn::test {

// Holds everything DecodePlane needs for one plane, without a frame around it. Decode builds a
// stream from blocks and hands it to DecodeStream, which also takes hand-made streams. The current
// plane starts as 0xEE and the map as zeros, and neither is reset between calls.
class PlaneFixture {
 public:
  // A width x height decode area (multiples of 8) in buffers whose pitch and rows are
  // the area rounded up to 16 (scale 1) or 8 (scale 2, a chroma plane).
  PlaneFixture(std::uint32_t width, std::uint32_t height, std::uint32_t scale = 1, std::uint32_t extraPitch = 0)
      : width_(width), height_(height), scale_(scale),
        pitch_((scale == 1 ? (width + 15) & ~15u : width) + extraPitch),
        rows_(scale == 1 ? (height + 15) & ~15u : height),
        mapStride_(pitch_ * scale / 16),
        current_(pitch_ * rows_, 0xEE),
        reference_(pitch_ * rows_),
        map_(mapStride_ * (rows_ * scale / 16)),
        buffers_(pitch_ * scale) {
    std::mt19937 random(5);
    for (std::uint8_t& p : reference_) p = static_cast<std::uint8_t>(random());
    options_.width = width;
    // w16 is in luma samples, so a chroma plane doubles its pitch: 24 becomes 48. Any extra pitch
    // is included.
    options_.w16 = pitch_ * scale;
  }

  VideoPlaneOptions& options() { return options_; }

  // Decodes the stream; returns the reader's final word pointer.
  std::uint32_t DecodeStream(const std::vector<std::uint8_t>& stream, bool early = false,
                             const ValueStreamBuffers* buffers = nullptr, VideoChecks* checks = nullptr) {
    // The reader works on this copy, which stays available through stream() for comparing with the
    // returned position.
    stream_ = stream;
    VideoBitReader reader(stream_.data(), static_cast<std::uint32_t>(stream_.size()), 0);
    PlaneTarget target{current_.data(), reference_.data(), pitch_, rows_, width_, height_, scale_,
                       map_.data(), mapStride_, true};
    // A test can pass its own stream buffers, for example smaller ones; otherwise the fixture's
    // are used.
    DecodePlane(reader, target, buffers != nullptr ? *buffers : buffers_.get(), early, checks);
    return reader.Position();
  }

  std::uint32_t Decode(const std::vector<std::vector<VideoBlock>>& rows, const ValueStreamBuffers* buffers = nullptr,
                       VideoChecks* checks = nullptr) {
    // The revision comes from the options that built the stream, so builder and decoder agree. A
    // direct DecodeStream call has to pass early itself.
    return DecodeStream(BuildVideoPlane(options_, rows), options_.earlyRevision, buffers, checks);
  }

  std::uint8_t Pixel(std::uint32_t x, std::uint32_t y) const { return current_[y * pitch_ + x]; }
  std::uint8_t Ref(std::uint32_t x, std::uint32_t y) const { return reference_[y * pitch_ + x]; }
  // Takes cell coordinates, not samples: a cell spans 16 samples of a luma plane but 8 of a chroma
  // plane, as mapStride_ is pitch * scale / 16.
  std::uint8_t Cell(std::uint32_t cx, std::uint32_t cy) const { return map_[cy * mapStride_ + cx]; }
  std::vector<std::uint8_t>& current() { return current_; }
  std::vector<std::uint8_t>& reference() { return reference_; }
  const std::vector<std::uint8_t>& map() const { return map_; }
  const std::vector<std::uint8_t>& stream() const { return stream_; }
  std::uint32_t pitch() const { return pitch_; }
  std::uint32_t rows() const { return rows_; }

  // The 8x8 block at (x, y), rows of 8.
  std::array<std::uint8_t, 64> Block(std::uint32_t x, std::uint32_t y) const {
    std::array<std::uint8_t, 64> b{};
    for (std::uint32_t r = 0; r < 8; ++r) {
      for (std::uint32_t c = 0; c < 8; ++c) b[8 * r + c] = Pixel(x + c, y + r);
    }
    return b;
  }
  std::array<std::uint8_t, 64> RefBlock(std::uint32_t x, std::uint32_t y) const {
    std::array<std::uint8_t, 64> b{};
    for (std::uint32_t r = 0; r < 8; ++r) {
      for (std::uint32_t c = 0; c < 8; ++c) b[8 * r + c] = Ref(x + c, y + r);
    }
    return b;
  }
  // The area must lie inside the buffer, as Pixel does no range check. It may reach beyond the
  // decode area, which is how padding can be checked.
  bool Untouched(std::uint32_t x, std::uint32_t y, std::uint32_t w = 8, std::uint32_t h = 8) const {
    for (std::uint32_t r = 0; r < h; ++r) {
      for (std::uint32_t c = 0; c < w; ++c) {
        if (Pixel(x + c, y + r) != 0xEE) return false;
      }
    }
    return true;
  }
  int MarkedCells() const {
    int n = 0;
    for (std::uint8_t m : map_) n += m;
    return n;
  }

 private:
  // Declared before the vectors because members are initialized in this order, and the vector
  // sizes are computed from pitch_, rows_ and mapStride_.
  std::uint32_t width_, height_, scale_, pitch_, rows_, mapStride_;
  std::vector<std::uint8_t> current_, reference_, map_;
  StreamBuffers buffers_;
  VideoPlaneOptions options_;
  std::vector<std::uint8_t> stream_;
};

// The expected samples of a one-colour block, in the same form that Block returns, so the two
// compare directly.
inline std::array<std::uint8_t, 64> Solid(std::uint8_t c) {
  std::array<std::uint8_t, 64> b;
  b.fill(c);
  return b;
}

}  // namespace zarn::test
