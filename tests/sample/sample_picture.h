// The sample movie's pictures as planes of 8-bit samples, the size the video decoder
// draws them: the luma plane 160 x 120, each chroma plane 80 x 64 (half the luma size,
// its rows rounded up to a multiple of 8).
#pragma once
#include <cstdint>
#include <vector>

namespace zarn::sample {

inline constexpr std::uint32_t kPictureWidth = 160;
inline constexpr std::uint32_t kPictureHeight = 120;
inline constexpr std::uint32_t kChromaWidth = 80;
inline constexpr std::uint32_t kChromaRows = 64;

struct SamplePlane {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // rows top to bottom, width samples each

  SamplePlane() = default;
  SamplePlane(std::uint32_t w, std::uint32_t h) : width(w), height(h), pixels(std::size_t{w} * h, 0) {}
  std::uint8_t& at(std::uint32_t x, std::uint32_t y) { return pixels[std::size_t{y} * width + x]; }
  std::uint8_t at(std::uint32_t x, std::uint32_t y) const { return pixels[std::size_t{y} * width + x]; }
};

// One picture: luma, then Cr and Cb, the order of the planes in a frame's picture data.
struct SamplePicture {
  SamplePlane luma{kPictureWidth, kPictureHeight};
  SamplePlane cr{kChromaWidth, kChromaRows};
  SamplePlane cb{kChromaWidth, kChromaRows};
};

// How a moving part of the picture moved since the frame before, in luma samples.
struct SampleMotion {
  int dx = 0;
  int dy = 0;
};

}  // namespace zarn::sample
