// The picture as RGBA pixels, for a page that draws on a 2D canvas.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/cpu_features.h"
#include "base/memory.h"
#include "web/module/web_movie.h"

namespace {

// Sets the alpha byte of every pixel of `rect` (held to width x height), a pixel word
// at a time so that the compiler makes vector code of it: a byte at a time it took
// several times as long as the conversion itself.
void MakeOpaque(const ZarnWebPixels& p, const ZarnRect& rect, std::uint32_t width, std::uint32_t height) {
  static constexpr std::uint8_t kAlphaByte[4] = {0, 0, 0, 0xFF};
  std::uint32_t alpha;
  std::memcpy(&alpha, kAlphaByte, sizeof alpha);
  const std::uint32_t right = std::min(rect.x + rect.width, width), bottom = std::min(rect.y + rect.height, height);
  if (rect.x >= right) return;
  const std::size_t count = right - rect.x;
  for (std::uint32_t y = rect.y; y < bottom; ++y) {
    std::uint8_t* row = p.rgba + std::size_t{y} * p.pitch + std::size_t{rect.x} * 4;
    for (std::size_t i = 0; i < count; ++i) {
      std::uint32_t pixel;
      std::memcpy(&pixel, row + 4 * i, sizeof pixel);
      pixel |= alpha;
      std::memcpy(row + 4 * i, &pixel, sizeof pixel);
    }
  }
}

}  // namespace

extern "C" {

const ZarnWebPixels* ZarnWebConvert(ZarnWebMovie* m, int whole) {
  if (!m || !m->movie || !m->keepsPixels || m->frame.luma == nullptr) return nullptr;
  ZarnWebPixels& p = m->pixels;
  const std::uint32_t width = m->info.width, height = m->info.height;
  if (!p.rgba) {
    // The rows a skipping scaling mode leaves untouched stay black: opaque, or
    // transparent in a movie with alpha.
    const std::uint64_t bytes = std::uint64_t{width} * height * 4;
    if (bytes == 0 || bytes > 0x7FFFFFFFu) return nullptr;
    p.rgba = static_cast<std::uint8_t*>(zarn::Allocate(static_cast<std::uint32_t>(bytes)));
    if (!p.rgba) return nullptr;
    const std::uint8_t opaque = m->info.hasAlpha ? 0 : 0xFF;
    for (std::uint64_t i = 0; i < bytes; i += 4) {
      p.rgba[i] = p.rgba[i + 1] = p.rgba[i + 2] = 0;
      p.rgba[i + 3] = opaque;
    }
    p.pitch = width * 4;
    whole = 1;
  }
  // Cells that changed in pictures which were decoded but not converted are not known.
  if (m->picturesSinceConversion > 1) whole = 1;
  m->picturesSinceConversion = 0;
  std::uint32_t flags = ZARN_RGBA32 | ZARN_NEVER_SKIP | (whole ? ZARN_COPY_WHOLE_FRAME : 0u);
  ZarnCopyToSurface(m->movie, p.rgba, static_cast<ptrdiff_t>(p.pitch), height, 0, 0, flags);
  if (whole) {
    p.rectCount = 1;
    p.rects[0] = ZarnRect{0, 0, width, height};
  } else {
    p.rectCount = ZarnGetChangedRects(m->movie, 0, p.rects);
  }
  // Without alpha planes the fourth byte of each pixel is left 0: the canvas wants it opaque.
  if (!m->info.hasAlpha) {
    for (std::uint32_t r = 0; r < p.rectCount; ++r) MakeOpaque(p, p.rects[r], width, height);
  }
  return &p;
}

void ZarnWebSetVectorCode(int on) { zarn::SetCpuFeatureMask(on ? zarn::CpuAllFeatures : 0); }

}  // extern "C"
