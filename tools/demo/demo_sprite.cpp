/*
 * Paints one winged, striped sprite straight into a frame's float RGB pixels. Each pixel gets the
 * glow, then the wings, then the body, and each layer is mixed over the last, so their order
 * decides what covers what. Smooth turns a distance in pixels into coverage and Over applies it.
 */
#include <algorithm>
#include <cmath>

#include "tools/demo/demo_picture.h"

namespace zarn::demo {

namespace {

// The ramp is `edge` wide and centred on the outline: 1 at d = -edge/2, 0.5 at 0, 0 at edge/2.
float Smooth(float edge, float d) {  // 1 inside (d < 0), 0 outside, a pixel-wide ramp
  const float t = std::clamp(0.5f - d / edge, 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

void Over(float* px, const float rgb[3], float alpha) {
  for (int c = 0; c < 3; ++c) px[c] += (rgb[c] - px[c]) * alpha;
}

}  // namespace

void DrawSprite(Frame& frame, double x, double y, double size, double phase) {
  const float s = static_cast<float>(size);
  // Clipped to the frame; a sprite wholly outside gives an empty range. At 1.5 sizes the glow's
  // weight is 0.35 * exp(-5.6), about 0.001, so the box's border does not show.
  const int x0 = std::max(0, static_cast<int>(x - 1.5 * size)), x1 = std::min(static_cast<int>(frame.width) - 1, static_cast<int>(x + 1.5 * size));
  const int y0 = std::max(0, static_cast<int>(y - 1.5 * size)), y1 = std::min(static_cast<int>(frame.height) - 1, static_cast<int>(y + 1.5 * size));
  // Stays within 0.1 to 1, so the wings never fold flat.
  const float beat = static_cast<float>(0.55 + 0.45 * std::sin(phase));
  const float wing[3] = {225, 235, 255}, body[3] = {250, 190, 40}, stripe[3] = {40, 30, 20}, glow[3] = {255, 240, 160};
  for (int py = y0; py <= y1; ++py) {
    for (int px = x0; px <= x1; ++px) {
      const float dx = static_cast<float>(px + 0.5 - x), dy = static_cast<float>(py + 0.5 - y);
      float* p = &frame.rgb[(std::size_t(py) * frame.width + std::size_t(px)) * 3];
      // A soft glow around it.
      const float r = std::sqrt(dx * dx + dy * dy) / s;
      Over(p, glow, 0.35f * std::exp(-r * r * 2.5f));
      // Two wings (ellipses above the body), half transparent, beating.
      for (float side : {-1.0f, 1.0f}) {
        const float wx = (dx - side * 0.3f * s) / (0.45f * s), wy = (dy + 0.45f * s * beat) / (0.6f * s * beat + 1);
        // Roughly the distance to the outline in pixels, exact along the horizontal axis.
        const float d = (std::sqrt(wx * wx + wy * wy) - 1) * 0.45f * s;
        Over(p, wing, 0.55f * Smooth(1.2f, d));
      }
      // The body: an ellipse with dark stripes.
      const float bx = dx / (0.5f * s), by = dy / (0.3f * s);
      const float d = (std::sqrt(bx * bx + by * by) - 1) * 0.3f * s;
      const float inside = Smooth(1.2f, d);
      if (inside > 0) {
        // Adding 2 keeps the value positive across the body, so the stripes do not mirror at its
        // middle.
        const bool dark = std::fmod(std::fabs(dx / s + 2.0f), 0.3f) < 0.1f;
        Over(p, dark ? stripe : body, inside);
      }
    }
  }
}

}  // namespace zarn::demo
