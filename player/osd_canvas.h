// What the on-screen display is drawn with: 0xAARRGGBB pixels (alpha not premultiplied)
// a caller owns, blending into them, and a font of the system's that measures and draws
// text into them at any pixel height (FreeType on Linux, GDI on Windows).
#pragma once
#include <cstdint>
#include <string_view>

namespace zarn::player {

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

class OsdFont {
 public:
  // Whether the system gave a font; without one nothing is drawn and every text
  // measures 0.
  virtual bool usable() const = 0;
  // The size of the text drawn next: pixels from one line to the next.
  virtual void SetLineHeight(std::int32_t pixels) = 0;
  virtual std::int32_t lineHeight() const = 0;
  // The width the UTF-8 text takes (tabs not expanded).
  virtual std::int32_t Measure(std::string_view text) = 0;
  // Draws the text with the top of its line at (x, y), clipped to the image; answers
  // where the pen ended.
  virtual std::int32_t Draw(const ArgbImage& image, std::int32_t x, std::int32_t y, std::string_view text,
                            std::uint32_t colour) = 0;
  // The same with a shadow offset down and right by about a twelfth of the line.
  void DrawShadowed(const ArgbImage& image, std::int32_t x, std::int32_t y, std::string_view text,
                    std::uint32_t colour);

 protected:
  ~OsdFont() = default;
};

}  // namespace zarn::player
