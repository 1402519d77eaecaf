// SDL2: the screen and its modes (a full-screen window in a display mode of the same
// depth orders), the window's geometry, and the window bitmap: a surface in the
// screen's pixel format stretched onto the window's own surface, nearest pixel first.
#include <new>

#include "display/sdl/sdl_backend.h"

namespace zarn::sdl {

namespace {

// SDL keeps this tag on the window itself, so it outlasts the State that CloseService resets.
constexpr const char* kSurfaceTakenKey = "zarn.display.windowSurface";

struct Bitmap {
  // Owned by this struct. The pointer CreateBitmap hands out through bits points into its memory,
  // so it is valid only until DestroyBitmap.
  SDL_Surface* pixels;
};

// The display mode of exactly width x height at that many bits (0: any depth).
bool FindMode(SDL_Window* window, std::uint32_t width, std::uint32_t height, std::uint32_t bits, SDL_DisplayMode* mode) {
  // A negative index means SDL could not tell the window's display, and then there is no mode list
  // to search.
  const int display = SDL_GetWindowDisplayIndex(window);
  if (display < 0) return false;
  const int count = SDL_GetNumDisplayModes(display);
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode m;
    if (SDL_GetDisplayMode(display, i, &m) != 0) continue;
    // The size must match exactly and the first match in SDL's order wins. Depth is compared as
    // storage bits, so a 15-bit 555 mode answers to 16 and not to 15.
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
  // The mode is set before full screen is entered, so that the switch uses it. When the second
  // call fails, the mode stays stored on the window although the answer is false.
  return SDL_SetWindowDisplayMode(window, &mode) == 0 && SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) == 0;
}

}  // namespace

void MarkWindowSurfaceUsed(SDL_Window* window) {
  // SDL stores the pointer and not what it points to, so the target must be static. Its value is
  // never read: WindowSurfaceUsed tests only for a non-null entry.
  static char taken = 1;
  SDL_SetWindowData(window, kSurfaceTakenKey, &taken);
}

bool WindowSurfaceUsed(SDL_Window* window) { return SDL_GetWindowData(window, kSurfaceTakenKey) != nullptr; }

SDL_Surface* WindowSurface(SDL_Window* window) {
  if (window == nullptr) return nullptr;
  // Marked even if SDL then fails to give a surface. From here on Renderer() makes no renderer for
  // this window.
  MarkWindowSurfaceUsed(window);
  return SDL_GetWindowSurface(window);
}

// Moves a screen rectangle into window coordinates, keeping its size: with the window at (100,
// 50), a left edge of 140 becomes 40. With a null window nothing moves.
SDL_Rect ToWindow(SDL_Window* window, const DeviceRect& r) {
  int x = 0, y = 0;
  if (window != nullptr) SDL_GetWindowPosition(window, &x, &y);
  return {r.left - x, r.top - y, r.right - r.left, r.bottom - r.top};
}

DevicePixelFormat PixelFormatOf(std::uint32_t sdlFormat) {
  // Planar YV12 averages 12 bits a pixel: 8 of luma and 2 for each of the two quarter-size chroma
  // planes.
  if (sdlFormat == SDL_PIXELFORMAT_YV12) return {FourCCYv12, 12, 0, 0, 0, 0};
  if (sdlFormat == SDL_PIXELFORMAT_YUY2) return {FourCCYuy2, 16, 0, 0, 0, 0};
  if (sdlFormat == SDL_PIXELFORMAT_UYVY) return {FourCCUyvy, 16, 0, 0, 0, 0};
  if (SDL_ISPIXELFORMAT_INDEXED(sdlFormat)) return {0, 8, 0, 0, 0, 0};
  int bpp = 0;
  Uint32 r = 0, g = 0, b = 0, a = 0;
  if (SDL_PixelFormatEnumToMasks(sdlFormat, &bpp, &r, &g, &b, &a) != SDL_TRUE) return {0, 0, 0, 0, 0, 0};
  // The size comes from whole bytes and not from bpp, so 555 reports 16 bits. Its masks still tell
  // it from 565.
  return {0, SDL_BYTESPERPIXEL(sdlFormat) * 8u, r, g, b, a};
}

std::uint32_t ScreenBitsOf(std::uint32_t sdlFormat) {
  if (SDL_ISPIXELFORMAT_INDEXED(sdlFormat)) return 8;
  return SDL_BYTESPERPIXEL(sdlFormat) * 8u;
}

bool SetScreenMode(std::uint32_t width, std::uint32_t height, std::uint32_t bits) {
  // Before OpenService has stored a window this fails, since EnterMode refuses null.
  return EnterMode(TheState().window, width, height, bits);
}

ScreenMetrics ReadScreen(DisplayWindow window) {
  auto* sdlWindow = static_cast<SDL_Window*>(window);
  const int display = sdlWindow != nullptr ? SDL_GetWindowDisplayIndex(sdlWindow) : 0;
  SDL_DisplayMode mode;
  const bool fullScreen = sdlWindow != nullptr && (SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_FULLSCREEN) != 0;
  // A full-screen window is asked for its own mode, a windowed one for what its display shows now.
  // An unknown display falls back to the first, and a failed query gives all zeros.
  const int got = fullScreen ? SDL_GetWindowDisplayMode(sdlWindow, &mode) : SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode);
  if (got != 0) return {0, 0, 0};
  return {static_cast<std::uint32_t>(mode.w), static_cast<std::uint32_t>(mode.h), ScreenBitsOf(mode.format)};
}

bool SwitchScreenMode(DisplayWindow window, std::uint32_t width, std::uint32_t height, std::uint32_t bits) {
  return EnterMode(static_cast<SDL_Window*>(window), width, height, bits);
}

void RestoreScreenMode(DisplayWindow window, bool) {
  if (window != nullptr) SDL_SetWindowFullscreen(static_cast<SDL_Window*>(window), 0);
}

void ScreenSurfaceOrigin(DisplayWindow window, std::int32_t* x, std::int32_t* y) {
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
  // SDL positions and sizes describe the client area, so the borders are added around it: a
  // 640x480 client at (100, 80) with a top border of 30 and 8 elsewhere gives an outer window of
  // 656x518 at (92, 50). Without border sizes both rectangles are the same.
  if (SDL_GetWindowBordersSize(sdlWindow, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
  *g = WindowGeometry{x - left, y - top, w + left + right, h + top + bottom, x, y, w, h};
  return true;
}

bool WindowVisible(DisplayWindow window) {
  if (window == nullptr) return false;
  const Uint32 flags = SDL_GetWindowFlags(static_cast<SDL_Window*>(window));
  return (flags & SDL_WINDOW_SHOWN) != 0 && (flags & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) == 0;
}

bool ScreenBitFields(DisplayWindow window, std::uint32_t* redMask) {
  if (window == nullptr) return false;
  const DevicePixelFormat f = PixelFormatOf(SDL_GetWindowPixelFormat(static_cast<SDL_Window*>(window)));
  // Only at 16 bits does the red mask vary in a way worth asking: 0xF800 for 565, 0x7C00 for 555.
  // On false redMask is left untouched.
  if (f.bits != 16) return false;
  *redMask = f.red;
  return true;
}

DeviceBitmap* CreateBitmap(DisplayWindow window, const BitmapLayout& layout, std::uint8_t** bits) {
  auto* sdlWindow = static_cast<SDL_Window*>(window);
  // The window's own surface shows the bitmap; it cannot while a renderer has the window.
  if (sdlWindow == nullptr || TheState().renderer != nullptr || layout.width <= 0 || layout.height <= 0) return nullptr;
  // Without bit fields the masks are those of 8-bit channels with red highest. Masks that fit no
  // SDL format at this depth end in a null return below.
  const Uint32 red = layout.bitFields ? layout.red : 0xFF0000;
  const Uint32 green = layout.bitFields ? layout.green : 0xFF00;
  const Uint32 blue = layout.bitFields ? layout.blue : 0xFF;
  const int depth = static_cast<int>(layout.bitsPerPixel);
  const Uint32 format = SDL_MasksToPixelFormatEnum(depth, red, green, blue, 0);
  if (format == SDL_PIXELFORMAT_UNKNOWN) return nullptr;
  SDL_Surface* pixels = SDL_CreateRGBSurfaceWithFormat(0, layout.width, layout.height, depth, format);
  if (pixels == nullptr) return nullptr;
  // Rows are padded to four bytes: 5 pixels of 16 bits take 10 bytes and become 12. The caller
  // gets no pitch back, so a surface laid out otherwise is refused.
  const int pitch = (layout.width * (depth / 8) + 3) & ~3;
  // The pitch is tested first because WindowSurface marks the window; a refused layout leaves it
  // free for a renderer.
  if (pixels->pitch != pitch || WindowSurface(sdlWindow) == nullptr) {
    SDL_FreeSurface(pixels);
    return nullptr;
  }
  SDL_SetSurfaceBlendMode(pixels, SDL_BLENDMODE_NONE);
  auto* bitmap = new (std::nothrow) Bitmap{pixels};
  if (bitmap == nullptr) {
    SDL_FreeSurface(pixels);
    return nullptr;
  }
  *bits = static_cast<std::uint8_t*>(pixels->pixels);
  return reinterpret_cast<DeviceBitmap*>(bitmap);
}

void StretchBitmap(DeviceBitmap* device, DisplayWindow window, const DeviceRect& toRect, const DeviceRect& fromRect) {
  auto* bitmap = reinterpret_cast<Bitmap*>(device);
  SDL_Surface* screen = WindowSurface(static_cast<SDL_Window*>(window));
  SDL_Rect from{fromRect.left, fromRect.top, fromRect.right - fromRect.left, fromRect.bottom - fromRect.top};
  SDL_Rect to{toRect.left, toRect.top, toRect.right - toRect.left, toRect.bottom - toRect.top};
  if (bitmap == nullptr || screen == nullptr || to.w <= 0 || to.h <= 0 || from.w <= 0 || from.h <= 0) return;
  // Equal sizes need no scaling and take the plain blit. Either call may write the clipped
  // rectangle back into to.
  if (from.w == to.w && from.h == to.h) {
    SDL_BlitSurface(bitmap->pixels, &from, screen, &to);
  } else {
    SDL_BlitScaled(bitmap->pixels, &from, screen, &to);
  }
  const SDL_Rect all{0, 0, screen->w, screen->h};
  SDL_Rect shown;
  // Only the part on the surface is queued. It reaches the screen when EndPresent updates the
  // window.
  if (SDL_IntersectRect(&to, &all, &shown)) AddSurfaceRect(shown);
}

void DestroyBitmap(DeviceBitmap* device) {
  auto* bitmap = reinterpret_cast<Bitmap*>(device);
  if (bitmap == nullptr) return;
  SDL_FreeSurface(bitmap->pixels);
  delete bitmap;
}

}  // namespace zarn::sdl
