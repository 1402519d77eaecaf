/*
 * Fills a frame from part of a photo and mixes or darkens whole frames, working on floats so that
 * repeated steps do not round to bytes.
 */
#include "tools/demo/demo_picture.h"

#include <cstddef>

namespace zarn::demo {

void DrawView(const Photo& p, double cx, double cy, double span, Frame& frame) {
  // A span of 0.5 of a 4000-pixel photo on a 1000-pixel frame gives 2. The same scale serves both
  // axes, so the picture is not stretched.
  const double scale = span * p.width / frame.width;  // photo pixels per frame pixel
  const double left = cx * p.width - scale * frame.width / 2, top = cy * p.height - scale * frame.height / 2;
  for (std::uint32_t y = 0; y < frame.height; ++y) {
    // The halves line up pixel centres rather than corners.
    double sy = top + (y + 0.5) * scale - 0.5;
    // Keeps y0 at most height - 2 so that row r1 exists: for 1080 rows, 1078.999 gives rows 1078
    // and 1079. The photo needs at least 2 pixels each way.
    sy = sy < 0 ? 0 : (sy > p.height - 1.001 ? p.height - 1.001 : sy);
    const auto y0 = static_cast<std::uint32_t>(sy);
    const auto fy = static_cast<float>(sy - y0);
    const std::uint8_t* r0 = &p.rgb[std::size_t{y0} * p.width * 3];
    const std::uint8_t* r1 = r0 + std::size_t{p.width} * 3;
    float* out = &frame.rgb[std::size_t{y} * frame.width * 3];
    for (std::uint32_t x = 0; x < frame.width; ++x) {
      double sx = left + (x + 0.5) * scale - 0.5;
      sx = sx < 0 ? 0 : (sx > p.width - 1.001 ? p.width - 1.001 : sx);
      const auto x0 = static_cast<std::uint32_t>(sx);
      const auto fx = static_cast<float>(sx - x0);
      for (int c = 0; c < 3; ++c) {
        const std::size_t a = std::size_t{x0} * 3 + static_cast<std::size_t>(c);
        const float top2 = r0[a] + (r0[a + 3] - r0[a]) * fx;
        const float bottom = r1[a] + (r1[a + 3] - r1[a]) * fx;
        out[3 * x + static_cast<std::uint32_t>(c)] = top2 + (bottom - top2) * fy;
      }
    }
  }
}

void Blend(Frame& frame, const Frame& other, float t) {
  // `other` must hold at least as many values as `frame`.
  for (std::size_t i = 0; i < frame.rgb.size(); ++i) frame.rgb[i] += (other.rgb[i] - frame.rgb[i]) * t;
}

void Dim(Frame& frame, float level) {
  for (float& v : frame.rgb) v *= level;
}

}  // namespace zarn::demo
