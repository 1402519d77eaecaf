// The demo's pictures: views of photographs (pans and zooms), blending, a sprite with soft edges and text drawn from a TrueType font, all
// on floating-point RGB frames.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/demo/jpeg_photo.h"

namespace zarn::demo {

// RGB, three floats a pixel (0..255), rows packed.
struct Frame {
  std::uint32_t width = 0, height = 0;
  std::vector<float> rgb;
  void Resize(std::uint32_t w, std::uint32_t h) {
    width = w;
    height = h;
    rgb.assign(std::size_t{w} * h * 3, 0.0f);
  }
};

// The view of a photograph centred at (cx, cy) (0..1 of its size) showing `span` of its
// width (0..1), scaled into frame with bilinear filtering.
void DrawView(const Photo& photo, double cx, double cy, double span, Frame& frame);

// frame = frame x (1 - t) + other x t.
void Blend(Frame& frame, const Frame& other, float t);
// Multiplies every pixel by `level` (a fade to black).
void Dim(Frame& frame, float level);

// A glowing insect with wings, its body `size` pixels long, at (x, y), wings beating by
// `phase`, drawn over the frame through its own soft-edged alpha.
void DrawSprite(Frame& frame, double x, double y, double size, double phase);

// Text in one TrueType font, drawn centred at a baseline with a soft shadow.
class TextPainter {
 public:
  TextPainter();
  ~TextPainter();
  TextPainter(const TextPainter&) = delete;
  TextPainter& operator=(const TextPainter&) = delete;
  bool Open(const std::string& fontFile, std::string* error);
  // Draws `text` `pixels` high, centred on x, baseline at y, in colour rgb, `opacity` 0..1.
  void Draw(Frame& frame, const std::string& text, double pixels, double x, double y, const float rgb[3],
            float opacity);

 private:
  struct Face;
  Face* face_;
  std::vector<float> mask_;
};

}  // namespace zarn::demo
