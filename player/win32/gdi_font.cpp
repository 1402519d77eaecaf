/*
 * Draws text into the caller's pixels: a memory device context holds the font, GDI supplies each
 * glyph as coverage levels, and Draw blends them in one by one. SetLineHeight has to succeed once
 * before Measure or Draw does anything, since it creates the font and records the ascent that
 * places the baseline.
 */
#include "player/win32/gdi_font.h"

#include <algorithm>

#include "platform/wide_name.h"

namespace zarn::player::win32 {

using platform::win32::WideText;

GdiFont::GdiFont() { dc_ = ::CreateCompatibleDC(nullptr); }

GdiFont::~GdiFont() {
  if (dc_ == nullptr) return;
  // GDI does not delete a font while it is selected into a device context, so the context's first
  // font goes back before ours is deleted.
  if (firstFont_ != nullptr) ::SelectObject(dc_, firstFont_);
  if (font_ != nullptr) ::DeleteObject(font_);
  ::DeleteDC(dc_);
}

void GdiFont::SetLineHeight(std::int32_t pixels) {
  // A line height of 40 gives 4000 / 116 = 34, passed as -34 because a negative value asks for the
  // character height, not the cell height.
  if (dc_ == nullptr || pixels == lineHeight_) return;
  // The character height; the font's own line spacing is about a sixth more.
  HFONT font = ::CreateFontW(-std::max(4, pixels * 100 / 116), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                             DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                             VARIABLE_PITCH | FF_SWISS, L"Tahoma");
  // On failure the former font and height stay, so a later call with the same height tries again.
  if (font == nullptr) return;
  const HGDIOBJ previous = ::SelectObject(dc_, font);
  // Only the first selection hands back the context's own font; later ones return our previous
  // font, deleted below once it is no longer selected.
  if (firstFont_ == nullptr) firstFont_ = previous;
  if (font_ != nullptr) ::DeleteObject(font_);
  font_ = font;
  lineHeight_ = pixels;
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(dc_, &metrics);
  ascent_ = metrics.tmAscent;
}

std::int32_t GdiFont::Measure(std::string_view text) {
  if (dc_ == nullptr || font_ == nullptr || text.empty()) return 0;
  const WideText wide(text);
  SIZE size{};
  ::GetTextExtentPoint32W(dc_, wide.c_str(), static_cast<int>(wide.size()), &size);
  return size.cx;
}

std::int32_t GdiFont::Draw(const ArgbImage& image, std::int32_t x, std::int32_t y, std::string_view text,
                           std::uint32_t colour) {
  if (dc_ == nullptr || font_ == nullptr) return x;
  const WideText wide(text);
  const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  const std::int32_t baseline = y + ascent_;
  for (std::uint32_t i = 0; i < wide.size(); ++i) {
    GLYPHMETRICS metrics{};
    // Without a buffer the call returns the bytes needed: 0 for a blank such as a space, which
    // draws nothing but still moves x on.
    const DWORD size = ::GetGlyphOutlineW(dc_, wide.c_str()[i], GGO_GRAY8_BITMAP, &metrics, 0, nullptr, &identity);
    if (size == GDI_ERROR) continue;
    if (size > 0) {
      if (glyph_.size() < size) glyph_.resize(size);
      if (::GetGlyphOutlineW(dc_, wide.c_str()[i], GGO_GRAY8_BITMAP, &metrics, size, glyph_.data(), &identity) ==
          GDI_ERROR) {
        continue;
      }
      // Rows of 65 levels (0 to 64), each row a whole number of words.
      const std::uint32_t width = metrics.gmBlackBoxX, rows = metrics.gmBlackBoxY, pitch = (width + 3) & ~3u;
      const std::int32_t left = x + metrics.gmptGlyphOrigin.x, top = baseline - metrics.gmptGlyphOrigin.y;
      for (std::uint32_t row = 0; row < rows && std::size_t{row + 1} * pitch <= size; ++row) {
        const std::int32_t py = top + static_cast<std::int32_t>(row);
        if (py < 0 || py >= image.height) continue;
        const std::uint8_t* levels = glyph_.data() + std::size_t{row} * pitch;
        std::uint32_t* line = image.pixels + static_cast<std::ptrdiff_t>(py) * image.pitch;
        for (std::uint32_t column = 0; column < width; ++column) {
          const std::int32_t px = left + static_cast<std::int32_t>(column);
          const std::uint32_t level = std::min<std::uint32_t>(levels[column], 64);
          if (px < 0 || px >= image.width || level == 0) continue;
          // Full coverage, 64, becomes 255 and half, 32, becomes 127.
          BlendPixel(line[px], colour, level * 255 / 64);
        }
      }
    }
    x += metrics.gmCellIncX;
  }
  return x;
}

}  // namespace zarn::player::win32
