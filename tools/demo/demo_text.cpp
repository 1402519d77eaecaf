/*
 * Draws a line of text centred on a point, with a drop shadow, using FreeType. Open loads the font
 * once; Draw measures the line, collects its glyphs in a mask, then mixes shadow and colour into
 * the frame through that mask. Draw rewrites the mask and the face's glyph slot, so a painter
 * serves one thread at a time.
 */
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>

#include "tools/demo/demo_picture.h"

namespace zarn::demo {

struct TextPainter::Face {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
};

TextPainter::TextPainter() : face_(new Face) {}

TextPainter::~TextPainter() {
  // The face goes before the library that made it.
  if (face_->face) FT_Done_Face(face_->face);
  if (face_->library) FT_Done_FreeType(face_->library);
  delete face_;
}

// Call it once per painter: the destructor releases one library and one face.
bool TextPainter::Open(const std::string& fontFile, std::string* error) {
  if (FT_Init_FreeType(&face_->library) != 0 || FT_New_Face(face_->library, fontFile.c_str(), 0, &face_->face) != 0) {
    *error = "cannot read the font '" + fontFile + "'";
    return false;
  }
  return true;
}

void TextPainter::Draw(Frame& frame, const std::string& text, double pixels, double x, double y, const float rgb[3],
                       float opacity) {
  FT_Face face = face_->face;
  // Without a loaded face, or when fully transparent, the frame is left as it is.
  if (!face || opacity <= 0) return;
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels));
  // Lay the glyphs into a mask the size of the frame: coverage 0..1.
  mask_.assign(std::size_t{frame.width} * frame.height, 0.0f);
  // A first pass adds up the advances, since the centred start needs the whole width. Advances are
  // in 1/64 pixel: 640 is 10 pixels.
  double width = 0;
  // Each byte is one character code; unsigned keeps codes above 127 from turning negative.
  for (unsigned char c : text) {
    if (FT_Load_Char(face, c, FT_LOAD_DEFAULT) == 0) width += static_cast<double>(face->glyph->advance.x) / 64;
  }
  double pen = x - width / 2;
  for (unsigned char c : text) {
    if (FT_Load_Char(face, c, FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot g = face->glyph;
    // y is the baseline, and bitmap_top counts upwards from it, hence the subtraction.
    const int left = static_cast<int>(std::lround(pen)) + g->bitmap_left, top = static_cast<int>(std::lround(y)) - g->bitmap_top;
    for (unsigned row = 0; row < g->bitmap.rows; ++row) {
      for (unsigned col = 0; col < g->bitmap.width; ++col) {
        const int fx = left + static_cast<int>(col), fy = top + static_cast<int>(row);
        if (fx < 0 || fy < 0 || fx >= static_cast<int>(frame.width) || fy >= static_cast<int>(frame.height)) continue;
        float& m = mask_[std::size_t(fy) * frame.width + std::size_t(fx)];
        // The larger coverage wins where glyphs overlap, so a shared pixel never passes 1.
        m = std::max(m, g->bitmap.buffer[row * static_cast<unsigned>(g->bitmap.pitch) + col] / 255.0f);
      }
    }
    pen += static_cast<double>(g->advance.x) / 64;
  }
  // A shadow a few pixels down and right, then the letters.
  const int shift = std::max(2, static_cast<int>(pixels / 24));
  for (std::uint32_t py = 0; py < frame.height; ++py) {
    for (std::uint32_t px = 0; px < frame.width; ++px) {
      float* p = &frame.rgb[(std::size_t{py} * frame.width + px) * 3];
      // Reading the mask up and left of the pixel makes the shadow fall down and right.
      const int sx = static_cast<int>(px) - shift, sy = static_cast<int>(py) - shift;
      if (sx >= 0 && sy >= 0) {
        const float shadow = 0.6f * opacity * mask_[std::size_t(sy) * frame.width + std::size_t(sx)];
        for (int c = 0; c < 3; ++c) p[c] *= 1 - shadow;
      }
      const float a = opacity * mask_[std::size_t{py} * frame.width + px];
      for (int c = 0; c < 3; ++c) p[c] += (rgb[c] - p[c]) * a;
    }
  }
}

}  // namespace zarn::demo
