// A slow per-pixel model of the conversion, written from the colour formulas and the
// driver rules, for the tests to compare the real routines against.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zarn::test {

// A decoded picture: luma plane, Cr plane, Cb plane in one block, and an alpha plane.
struct TestPicture {
  std::uint32_t width = 0, height = 0, lumaPitch = 0, lumaRows = 0;
  std::vector<std::uint8_t> planes;
  std::vector<std::uint8_t> alpha;
  std::vector<std::uint8_t> map;  // one byte per 16x16 cell, then a 0

  std::uint8_t Y(std::uint32_t r, std::uint32_t c) const { return planes[r * lumaPitch + c]; }
  std::uint8_t Cr(std::uint32_t r, std::uint32_t c) const { return planes[lumaPitch * lumaRows + r * (lumaPitch / 2) + c]; }
  std::uint8_t Cb(std::uint32_t r, std::uint32_t c) const {
    return planes[lumaPitch * lumaRows + (lumaPitch / 2) * (lumaRows / 2) + r * (lumaPitch / 2) + c];
  }
  std::uint8_t A(std::uint32_t r, std::uint32_t c) const { return alpha[r * lumaPitch + c]; }
  std::uint32_t MapStride() const { return lumaPitch / 16; }
};

// Random samples (seeded); lumaPitch and lumaRows rounded up to 16. Every cell of the map
// is marked.
TestPicture MakePicture(std::uint32_t width, std::uint32_t height, std::uint32_t seed);

// How the model splits each row pair: the head chosen by the alignment vote (false: the
// destination-aligning head) and which code path did the group routines.
struct ReferenceOptions {
  bool vectorPath = false;
  bool sourceAlignedHead = false;
};

// The pixel models themselves, for the tests of single values.
struct Rgb {
  int r, g, b;
};
Rgb ColourOf(int y, int cb, int cr, bool vector);
int GrayOf(int y, bool vector);

// Expected bytes of the family entries: out is the destination buffer and destination
// points into it, as given to the real entry.
void ReferenceConvertFrame(std::uint8_t* destination, std::uint32_t x, std::uint32_t y, std::ptrdiff_t pitch,
                           const TestPicture& pic, std::uint32_t sourceX, std::uint32_t sourceY, std::uint32_t width,
                           std::uint32_t height, std::uint32_t flags, bool hasAlpha, ReferenceOptions options);
void ReferenceConvertChangedBlocks(std::uint8_t* destination, std::uint32_t x, std::uint32_t y, std::ptrdiff_t pitch,
                                   const TestPicture& pic, std::uint32_t width, std::uint32_t height,
                                   std::uint32_t flags, bool hasAlpha, ReferenceOptions options);
void ReferenceConvertYv12(std::uint8_t* destination, std::uint32_t x, std::uint32_t y, std::ptrdiff_t pitch,
                          std::uint32_t destinationRows, const TestPicture& pic, std::uint32_t sourceX,
                          std::uint32_t sourceY, std::uint32_t width, std::uint32_t height, std::uint32_t flags);

}  // namespace zarn::test
