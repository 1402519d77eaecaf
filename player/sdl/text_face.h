// Text in a font of the system's (DejaVu Sans, drawn with FreeType) for the on-screen
// display, the message boxes and the window that asks for a movie.
#pragma once
#include <cstdint>
#include <string_view>

#include "player/osd_canvas.h"

namespace zarn::player::sdl {

class TextFace final : public OsdFont {
 public:
  TextFace();
  ~TextFace();
  TextFace(const TextFace&) = delete;
  TextFace& operator=(const TextFace&) = delete;

  // A font was found: the first of the usual places that opens.
  bool usable() const override { return face_ != nullptr; }
  void SetLineHeight(std::int32_t pixels) override;
  std::int32_t lineHeight() const override { return lineHeight_; }
  std::int32_t Measure(std::string_view text) override;
  std::int32_t Draw(const ArgbImage& image, std::int32_t x, std::int32_t y, std::string_view text,
                    std::uint32_t colour) override;

 private:
  void* library_ = nullptr;
  void* face_ = nullptr;
  std::int32_t lineHeight_ = 0;
  std::int32_t ascent_ = 0;
};

}  // namespace zarn::player::sdl
