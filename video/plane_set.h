// The picture buffers the video decoder writes and the converters read.
//
// A picture buffer is one block of memory: the luma plane (lumaPitch x lumaRows bytes),
// then the first chroma plane (Cr) and the second chroma plane (Cb), chromaPitch x
// chromaRows bytes each, rows top to bottom with no gaps. The alpha plane, when a movie
// has one, is a separate lumaPitch x lumaRows buffer. Every plane holds 8-bit samples.
#pragma once
#include <cstdint>

namespace zarn {

// The plane sizes of a picture of width x height pixels.
struct PlaneGeometry {
  std::uint32_t width;
  std::uint32_t height;
  // The chroma planes' picture: half the width and height, rounded up.
  std::uint32_t chromaWidth;
  std::uint32_t chromaHeight;
  // Half the width rounded up, then rounded up to a multiple of 8.
  std::uint32_t chromaPitch;
  // Half the height rounded up, then rounded up to a multiple of 8.
  std::uint32_t chromaRows;
  std::uint32_t lumaPitch;  // 2 x chromaPitch, a multiple of 16
  std::uint32_t lumaRows;   // 2 x chromaRows, a multiple of 16
};

constexpr PlaneGeometry PlaneGeometryFor(std::uint32_t width, std::uint32_t height) {
  const std::uint32_t chromaWidth = width / 2 + (width & 1), chromaHeight = height / 2 + (height & 1);
  const std::uint32_t chromaPitch = (chromaWidth + 7) & ~7u;
  const std::uint32_t chromaRows = (chromaHeight + 7) & ~7u;
  return {width, height, chromaWidth, chromaHeight, chromaPitch, chromaRows, 2 * chromaPitch, 2 * chromaRows};
}

// Bytes of one picture buffer (luma and both chroma planes), 64-bit so that no size
// read from a file can wrap it.
constexpr std::uint64_t PlaneSetBytes(std::uint32_t lumaPitch, std::uint32_t lumaRows) {
  return std::uint64_t{lumaPitch} * lumaRows + 2 * (std::uint64_t{lumaPitch / 2} * (lumaRows / 2));
}

// The three planes of one picture buffer.
struct PlaneSet {
  std::uint8_t* luma;          // lumaPitch x lumaRows
  std::uint8_t* firstChroma;   // Cr, (lumaPitch / 2) x (lumaRows / 2)
  std::uint8_t* secondChroma;  // Cb, (lumaPitch / 2) x (lumaRows / 2)
};

// The planes of the picture buffer starting at block, laid out as described above.
inline PlaneSet PlaneSetAt(std::uint8_t* block, std::uint32_t lumaPitch, std::uint32_t lumaRows) {
  if (block == nullptr) return {nullptr, nullptr, nullptr};
  const std::uint64_t lumaBytes = std::uint64_t{lumaPitch} * lumaRows;
  const std::uint64_t chromaBytes = std::uint64_t{lumaPitch / 2} * (lumaRows / 2);
  return {block, block + lumaBytes, block + lumaBytes + chromaBytes};
}

}  // namespace zarn
