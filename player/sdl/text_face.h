// Text in a font of the system's (DejaVu Sans, drawn with FreeType) for the on-screen
// display, the message boxes and the window that asks for a movie: measured and drawn
// into 0xAARRGGBB pixels (alpha not premultiplied) at any pixel height.
#pragma once
#include <cstdint>
#include <string_view>

namespace zarn::player::sdl {

// 0xAARRGGBB pixels a caller owns.
struct ArgbImage {
  std::uint32_t* pixels = nullptr;
  std::int32_t pitch = 0;  // pixels a row
  std::int32_t width = 0, height = 0;
};

// Draws colour over what the pixel holds, at `coverage` (0 to 255) of its own alpha.
void BlendPixel(std::uint32_t& pixel, std::uint32_t colour, std::uint32_t coverage);
// Fills a rectangle (clipped to the image) with colour blended over it.
void FillBlended(const ArgbImage& image, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                 std::uint32_t colour);

class TextFace {
 public:
  TextFace();
  ~TextFace();
  TextFace(const TextFace&) = delete;
  TextFace& operator=(const TextFace&) = delete;

  // Whether a font was found (the first of the usual places that opens); without one
  // nothing is drawn and every text measures 0.
  bool usable() const { return face_ != nullptr; }
  // The size of the text drawn next: pixels from one line to the next.
  void SetLineHeight(std::int32_t pixels);
  std::int32_t lineHeight() const { return lineHeight_; }
  // The width the UTF-8 text takes (tabs not expanded).
  std::int32_t Measure(std::string_view text);
  // Draws the text with the top of its line at (x, y); answers where the pen ended.
  std::int32_t Draw(const ArgbImage& image, std::int32_t x, std::int32_t y, std::string_view text,
                    std::uint32_t colour);
  // The same with a shadow offset down and right by about a twelfth of the line.
  void DrawShadowed(const ArgbImage& image, std::int32_t x, std::int32_t y, std::string_view text,
                    std::uint32_t colour);

 private:
  void* library_ = nullptr;
  void* face_ = nullptr;
  std::int32_t lineHeight_ = 0;
  std::int32_t ascent_ = 0;
};

}  // namespace zarn::player::sdl
