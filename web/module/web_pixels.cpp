// The picture as RGBA pixels, for a page that draws on a 2D canvas.
#include <cstddef>

#include "base/cpu_features.h"
#include "base/memory.h"
#include "web/module/web_movie.h"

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
    for (std::uint32_t r = 0; r < p.rectCount; ++r) {
      const ZarnRect& rect = p.rects[r];
      for (std::uint32_t y = rect.y; y < rect.y + rect.height && y < height; ++y) {
        std::uint8_t* row = p.rgba + std::size_t{y} * p.pitch + 3;
        for (std::uint32_t x = rect.x; x < rect.x + rect.width && x < width; ++x) row[4 * x] = 0xFF;
      }
    }
  }
  return &p;
}

void ZarnWebSetVectorCode(int on) { zarn::SetCpuFeatureMask(on ? zarn::CpuAllFeatures : 0); }

}  // extern "C"
