// The on-screen display's text on Windows: a system font whose glyphs GDI gives as grey
// levels, which blend the text's colour into the caller's pixels.
#pragma once
#include <windows.h>

#include <vector>

#include "player/osd_canvas.h"

namespace zarn::player::win32 {

class GdiFont final : public OsdFont {
 public:
  GdiFont();
  ~GdiFont();
  GdiFont(const GdiFont&) = delete;
  GdiFont& operator=(const GdiFont&) = delete;

  bool usable() const override { return dc_ != nullptr; }
  void SetLineHeight(std::int32_t pixels) override;
  std::int32_t lineHeight() const override { return lineHeight_; }
  std::int32_t Measure(std::string_view text) override;
  std::int32_t Draw(const ArgbImage& image, std::int32_t x, std::int32_t y, std::string_view text,
                    std::uint32_t colour) override;

 private:
  HDC dc_ = nullptr;
  HFONT font_ = nullptr;
  HGDIOBJ firstFont_ = nullptr;
  std::int32_t lineHeight_ = 0;
  std::int32_t ascent_ = 0;
  std::vector<std::uint8_t> glyph_;  // the last glyph's levels, kept for the next
};

}  // namespace zarn::player::win32
