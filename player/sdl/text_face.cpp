/*
 * Opens the first font file that FreeType accepts, then measures and draws UTF-8 text with it.
 * SetLineHeight has to come before Measure and Draw, as it sets the glyph size and the ascent that
 * places the baseline. Both walk the text through NextCodePoint and add up whole-pixel advances.
 * Without a face, Measure gives 0 and Draw returns x unchanged.
 */
#include "player/sdl/text_face.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

namespace zarn::player::sdl {

namespace {

constexpr const char* kFontFiles[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/TTF/DejaVuSans.ttf",
};

FT_Face Face(void* face) { return static_cast<FT_Face>(face); }

// The next code point of UTF-8 text from `at`; a byte that starts no sequence stands
// for itself.
std::uint32_t NextCodePoint(std::string_view text, std::size_t& at) {
  // Goes through unsigned char because a plain char may be signed, and bytes from 0x80 up would
  // then turn into huge values.
  const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(text[i])); };
  const std::uint32_t first = byte(at++);
  std::uint32_t more = 0, point = first;
  if (first >= 0xF0 && first < 0xF8) {
    more = 3;
    point = first & 0x07;
  } else if (first >= 0xE0) {
    more = 2;
    point = first & 0x0F;
  } else if (first >= 0xC0) {
    more = 1;
    point = first & 0x1F;
  } else {
    return first;
  }
  for (std::uint32_t k = 0; k < more; ++k) {
    // A sequence cut short gives the replacement character and leaves the offending byte unread,
    // so the next call starts there. When complete, C3 A9 gives 0x03 << 6 | 0x29 = 0xE9.
    if (at >= text.size() || (byte(at) & 0xC0) != 0x80) return 0xFFFD;
    point = point << 6 | (byte(at++) & 0x3F);
  }
  return point;
}

}  // namespace

TextFace::TextFace() {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return;
  library_ = library;
  for (const char* file : kFontFiles) {
    FT_Face face = nullptr;
    if (FT_New_Face(library, file, 0, &face) == 0) {
      face_ = face;
      break;
    }
  }
}

TextFace::~TextFace() {
  // The face goes first: closing the library frees its faces too, so the pointer would dangle
  // afterwards.
  if (face_ != nullptr) FT_Done_Face(Face(face_));
  if (library_ != nullptr) FT_Done_FreeType(static_cast<FT_Library>(library_));
}

// For 29 pixels the font size becomes 2900 / 116 = 25; very small heights are held at size 4.
void TextFace::SetLineHeight(std::int32_t pixels) {
  if (face_ == nullptr || pixels == lineHeight_) return;
  lineHeight_ = pixels;
  // The font's own line spacing is about 1.16 of its size.
  FT_Set_Pixel_Sizes(Face(face_), 0, static_cast<FT_UInt>(std::max(4, pixels * 100 / 116)));
  // FreeType's metrics are in 64ths of a pixel, hence the shift by 6 here and for the advances.
  ascent_ = static_cast<std::int32_t>(Face(face_)->size->metrics.ascender >> 6);
}

std::int32_t TextFace::Measure(std::string_view text) {
  if (face_ == nullptr) return 0;
  std::int32_t width = 0;
  for (std::size_t at = 0; at < text.size();) {
    if (FT_Load_Char(Face(face_), NextCodePoint(text, at), FT_LOAD_DEFAULT) == 0) {
      width += static_cast<std::int32_t>(Face(face_)->glyph->advance.x >> 6);
    }
  }
  return width;
}

std::int32_t TextFace::Draw(const ArgbImage& image, std::int32_t x, std::int32_t y, std::string_view text,
                            std::uint32_t colour) {
  if (face_ == nullptr) return x;
  FT_Face face = Face(face_);
  const std::int32_t baseline = y + ascent_;
  for (std::size_t at = 0; at < text.size();) {
    // Skipping is enough to move on, since NextCodePoint has already advanced the position.
    if (FT_Load_Char(face, NextCodePoint(text, at), FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot glyph = face->glyph;
    const FT_Bitmap& bitmap = glyph->bitmap;
    // bitmap_top counts upwards from the baseline while rows count downwards, so it is subtracted.
    const std::int32_t left = x + glyph->bitmap_left, top = baseline - glyph->bitmap_top;
    for (std::uint32_t row = 0; row < bitmap.rows; ++row) {
      const std::int32_t py = top + static_cast<std::int32_t>(row);
      if (py < 0 || py >= image.height) continue;
      // The bitmap's pitch is in bytes, the image's in 32-bit pixels.
      const unsigned char* coverage = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
      std::uint32_t* line = image.pixels + static_cast<std::ptrdiff_t>(py) * image.pitch;
      for (std::uint32_t column = 0; column < bitmap.width; ++column) {
        const std::int32_t px = left + static_cast<std::int32_t>(column);
        if (px < 0 || px >= image.width || coverage[column] == 0) continue;
        BlendPixel(line[px], colour, coverage[column]);
      }
    }
    x += static_cast<std::int32_t>(glyph->advance.x >> 6);
  }
  return x;
}

}  // namespace zarn::player::sdl
