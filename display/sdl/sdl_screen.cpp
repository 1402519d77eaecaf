// SDL2: the screen and its modes (a full-screen window in a display mode of the same
// depth orders), the window's geometry, and the DIB section: a surface in the screen's
// pixel format stretched onto the window's own surface, nearest pixel first.
#include <new>

#include "display/sdl/sdl_backend.h"

namespace zarn::sdl {

namespace {

// The mark is stored on the window itself, so it outlasts the reset of State in ReleaseObject.
constexpr const char* kSurfaceTakenKey = "zarn.display.windowSurface";

struct Dib {
  // Owned by the Dib and freed in DestroyDib.
  SDL_Surface* pixels;
};

// The display mode of exactly width x height at that many bits (0: any depth).
bool FindMode(SDL_Window* window, std::uint32_t width, std::uint32_t height, std::uint32_t bits, SDL_DisplayMode* mode) {
  const int display = SDL_GetWindowDisplayIndex(window);
  if (display < 0) return false;
  const int count = SDL_GetNumDisplayModes(display);
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode m;
    if (SDL_GetDisplayMode(display, i, &m) != 0) continue;
    // All three values must match exactly and the first hit wins; there is no fallback to a near
    // size. *mode is written only on a hit.
    if (m.w == static_cast<int>(width) && m.h == static_cast<int>(height) && (bits == 0 || ScreenBitsOf(m.format) == bits)) {
      *mode = m;
      return true;
    }
  }
  return false;
}

bool EnterMode(SDL_Window* window, std::uint32_t width, std::uint32_t height, std::uint32_t bits) {
  SDL_DisplayMode mode;
  if (window == nullptr || !FindMode(window, width, height, bits, &mode)) return false;
  // The mode is set first because the switch to full screen uses the mode stored with the window.
  // If the switch fails, that mode stays stored.
  return SDL_SetWindowDisplayMode(window, &mode) == 0 && SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) == 0;
}

}  // namespace

void MarkWindowSurfaceUsed(SDL_Window* window) {
  // SDL keeps only the pointer, so the target must be static. Its value is not read; being
  // non-null is the whole mark.
  static char taken = 1;
  SDL_SetWindowData(window, kSurfaceTakenKey, &taken);
}

bool WindowSurfaceUsed(SDL_Window* window) { return SDL_GetWindowData(window, kSurfaceTakenKey) != nullptr; }

SDL_Surface* WindowSurface(SDL_Window* window) {
  if (window == nullptr) return nullptr;
  // Marked before SDL is asked, so even a failed request keeps Renderer() from making a renderer
  // for this window later.
  MarkWindowSurfaceUsed(window);
  return SDL_GetWindowSurface(window);
}

SDL_Rect ToWindow(SDL_Window* window, const DeviceRect& r) {
  int x = 0, y = 0;
  // SDL reports the client area's position. For a window at 100,50, the rectangle 120,60 to
  // 220,160 becomes x 20, y 10, 100 by 100. A null window counts as lying at 0,0.
  if (window != nullptr) SDL_GetWindowPosition(window, &x, &y);
  return {r.left - x, r.top - y, r.right - r.left, r.bottom - r.top};
}

DevicePixelFormat PixelFormatOf(std::uint32_t sdlFormat) {
  if (sdlFormat == SDL_PIXELFORMAT_YV12) return {FourCCYv12, 12, 0, 0, 0, 0};
  if (sdlFormat == SDL_PIXELFORMAT_YUY2) return {FourCCYuy2, 16, 0, 0, 0, 0};
  if (sdlFormat == SDL_PIXELFORMAT_UYVY) return {FourCCUyvy, 16, 0, 0, 0, 0};
  // Palette formats have no channel masks, so they must be answered before the masks are asked
  // for.
  if (SDL_ISPIXELFORMAT_INDEXED(sdlFormat)) return {0, 8, 0, 0, 0, 0};
  int bpp = 0;
  Uint32 r = 0, g = 0, b = 0, a = 0;
  if (SDL_PixelFormatEnumToMasks(sdlFormat, &bpp, &r, &g, &b, &a) != SDL_TRUE) return {0, 0, 0, 0, 0, 0};
  // Bits are counted as whole bytes of storage: a 15-bit format takes two bytes and reports 16.
  return {0, SDL_BYTESPERPIXEL(sdlFormat) * 8u, r, g, b, a};
}

std::uint32_t ScreenBitsOf(std::uint32_t sdlFormat) {
  if (SDL_ISPIXELFORMAT_INDEXED(sdlFormat)) return 8;
  return SDL_BYTESPERPIXEL(sdlFormat) * 8u;
}

bool SetMode(std::uint32_t width, std::uint32_t height, std::uint32_t bits) {
  // Works on the window CreateObject stored; before that it is null and EnterMode answers false.
  return EnterMode(TheState().window, width, height, bits);
}

ScreenMetrics ReadScreen(DisplayWindow window) {
  auto* sdlWindow = static_cast<SDL_Window*>(window);
  const int display = sdlWindow != nullptr ? SDL_GetWindowDisplayIndex(sdlWindow) : 0;
  SDL_DisplayMode mode;
  const bool fullScreen = sdlWindow != nullptr && (SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_FULLSCREEN) != 0;
  // A full-screen window answers with the mode set for it, any other with the current mode of its
  // display. An unknown display falls back to display 0.
  const int got = fullScreen ? SDL_GetWindowDisplayMode(sdlWindow, &mode) : SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode);
  if (got != 0) return {0, 0, 0};
  return {static_cast<std::uint32_t>(mode.w), static_cast<std::uint32_t>(mode.h), ScreenBitsOf(mode.format)};
}

bool ChangeSettings(DisplayWindow window, std::uint32_t width, std::uint32_t height, std::uint32_t bits,
                    std::uint32_t fields) {
  // Without this bit in fields the depth passed in is ignored, and 0 lets FindMode take any depth.
  const bool withBits = (fields & 0x40000) != 0;
  return EnterMode(static_cast<SDL_Window*>(window), width, height, withBits ? bits : 0);
}

void RestoreSettings(DisplayWindow window, bool) {
  if (window != nullptr) SDL_SetWindowFullscreen(static_cast<SDL_Window*>(window), 0);
}

void PrimaryOrigin(DisplayWindow window, std::int32_t* x, std::int32_t* y) {
  // The window's own surface starts at its client area.
  int left = 0, top = 0;
  if (window != nullptr) SDL_GetWindowPosition(static_cast<SDL_Window*>(window), &left, &top);
  *x = left;
  *y = top;
}

bool ReadWindow(DisplayWindow window, WindowGeometry* g) {
  auto* sdlWindow = static_cast<SDL_Window*>(window);
  if (sdlWindow == nullptr) return false;
  int x = 0, y = 0, w = 0, h = 0, top = 0, left = 0, bottom = 0, right = 0;
  SDL_GetWindowPosition(sdlWindow, &x, &y);
  SDL_GetWindowSize(sdlWindow, &w, &h);
  // Where SDL cannot tell the borders, they count as zero and the outer rectangle equals the
  // client area. With borders of 8 left, right and bottom and 30 on top, an 800 by 600 client area
  // at 100,50 gives an outer 816 by 638 at 92,20.
  if (SDL_GetWindowBordersSize(sdlWindow, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
  *g = WindowGeometry{x - left, y - top, w + left + right, h + top + bottom, x, y, w, h};
  return true;
}

bool WindowVisible(DisplayWindow window) {
  if (window == nullptr) return false;
  const Uint32 flags = SDL_GetWindowFlags(static_cast<SDL_Window*>(window));
  // A minimized window may still carry the shown flag, so both tests are needed.
  return (flags & SDL_WINDOW_SHOWN) != 0 && (flags & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) == 0;
}

bool ProbeBitFields(DisplayWindow window, std::uint32_t* redMask) {
  if (window == nullptr) return false;
  const DevicePixelFormat f = PixelFormatOf(SDL_GetWindowPixelFormat(static_cast<SDL_Window*>(window)));
  // Only a 16-bit window has a mask to report, such as 0xF800 for 5-6-5 or 0x7C00 for 5-5-5;
  // otherwise *redMask stays untouched.
  if (f.bits != 16) return false;
  *redMask = f.red;
  return true;
}

DeviceDib* CreateDib(DisplayWindow window, const DibDescription& d, std::uint8_t** bits) {
  auto* sdlWindow = static_cast<SDL_Window*>(window);
  // The window's own surface shows the DIB section; it cannot while a renderer has the window.
  if (sdlWindow == nullptr || TheState().renderer != nullptr || d.width <= 0 || d.height >= 0) return nullptr;
  // Without DibBitFields the masks are those of 8-bit channels. A depth they do not fit yields an
  // unknown format and no DIB section.
  const Uint32 red = d.compression == DibBitFields ? d.colours[0] : 0xFF0000;
  const Uint32 green = d.compression == DibBitFields ? d.colours[1] : 0xFF00;
  const Uint32 blue = d.compression == DibBitFields ? d.colours[2] : 0xFF;
  const Uint32 format = SDL_MasksToPixelFormatEnum(d.bitCount, red, green, blue, 0);
  if (format == SDL_PIXELFORMAT_UNKNOWN) return nullptr;
  // The height was required to be negative, which means rows run from the top down as SDL's do;
  // the sign is dropped here.
  SDL_Surface* pixels = SDL_CreateRGBSurfaceWithFormat(0, d.width, -d.height, d.bitCount, format);
  if (pixels == nullptr) return nullptr;
  // Rows are padded to four bytes: 5 pixels at 24 bits take 15 bytes and become 16.
  const int pitch = (d.width * (d.bitCount / 8) + 3) & ~3;
  // The caller writes through *bits with this row length, so a surface laid out differently is
  // refused. The window's surface is taken last, so an earlier refusal leaves the window free for
  // a renderer.
  if (pixels->pitch != pitch || WindowSurface(sdlWindow) == nullptr) {
    SDL_FreeSurface(pixels);
    return nullptr;
  }
  SDL_SetSurfaceBlendMode(pixels, SDL_BLENDMODE_NONE);
  auto* dib = new (std::nothrow) Dib{pixels};
  if (dib == nullptr) {
    SDL_FreeSurface(pixels);
    return nullptr;
  }
  *bits = static_cast<std::uint8_t*>(pixels->pixels);
  // *bits points into the surface's own memory and is valid only until DestroyDib.
  return reinterpret_cast<DeviceDib*>(dib);
}

void StretchDib(DeviceDib* device, DisplayWindow window, std::int32_t dx, std::int32_t dy, std::int32_t dw,
                std::int32_t dh, std::int32_t sx, std::int32_t sy, std::int32_t sw, std::int32_t sh) {
  auto* dib = reinterpret_cast<Dib*>(device);
  // Fetched anew on each call, because SDL replaces the window's surface after a resize.
  SDL_Surface* screen = WindowSurface(static_cast<SDL_Window*>(window));
  if (dib == nullptr || screen == nullptr || dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
  SDL_Rect from{sx, sy, sw, sh};
  SDL_Rect to{dx, dy, dw, dh};
  // Equal sizes need no scaling and take the plain copy.
  if (sw == dw && sh == dh) {
    SDL_BlitSurface(dib->pixels, &from, screen, &to);
  } else {
    SDL_BlitScaled(dib->pixels, &from, screen, &to);
  }
  const SDL_Rect all{0, 0, screen->w, screen->h};
  SDL_Rect shown;
  // The rectangle is cut to the surface before it is queued: x -10 with width 100 becomes x 0 with
  // width 90. Nothing appears on the screen until EndPresent shows the queued rectangles.
  if (SDL_IntersectRect(&to, &all, &shown)) AddSurfaceRect(shown);
}

void DestroyDib(DeviceDib* device) {
  auto* dib = reinterpret_cast<Dib*>(device);
  if (dib == nullptr) return;
  // The pixels go first, since the pointer to them is lost with the Dib.
  SDL_FreeSurface(dib->pixels);
  delete dib;
}

}  // namespace zarn::sdl
