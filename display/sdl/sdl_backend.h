// The SDL2 back end of the display device: its shared state and the entries its
// files define. The window's own surface stands for the screen surface and carries the
// window bitmap's pictures; the renderer's streaming textures stand for overlays and
// off-screen surfaces. SDL lets a window have one or the other, so a style of the other
// kind on a window already given to one kind does not open.
#pragma once
#include <SDL2/SDL.h>

#include <cstdint>

#include "display/display_device.h"

namespace zarn::sdl {

enum class Kind { Screen, Texture, SystemMemory };

struct Surface {
  Kind kind;
  SDL_Texture* texture;  // streaming texture; the upload target of a system-memory surface
  SDL_Surface* memory;   // system-memory pixels (SystemMemory)
  std::uint32_t sdlFormat;
  std::uint32_t width, height;  // the picture's size (a texture may be wider by one)
  std::uint32_t textureWidth;
};

struct State {
  SDL_Window* window;      // the window the surface service works with
  SDL_Renderer* renderer;  // made by the first texture surface
  bool serviceOpen;
  bool exclusive;
  Surface screen;
  SDL_Surface* lastWindowSurface;  // to tell when SDL made the window's surface anew
  // What the next EndPresent shows.
  Surface* wholeSource;  // the off-screen surface of this present
  SDL_Rect wholeTo;      // where its picture goes, in window pixels
  Surface* overlay;      // the overlay that is shown, if any
  SDL_Rect overlayFrom, overlayTo;
  bool rendererPending;
  SDL_Rect surfaceRects[16];
  int surfaceRectCount;
  bool surfaceFull;
};

State& TheState();

// Marks or asks whether the window's own surface was ever taken (it then keeps SDL's
// framebuffer for good).
void MarkWindowSurfaceUsed(SDL_Window* window);
bool WindowSurfaceUsed(SDL_Window* window);
// Screen rectangle to the window's client pixels.
SDL_Rect ToWindow(SDL_Window* window, const DeviceRect& rect);
// Channel masks of an SDL pixel format, in the device's terms.
DevicePixelFormat PixelFormatOf(std::uint32_t sdlFormat);
// The screen's bits per pixel for an SDL pixel format (bytes x 8, 8 for palettes).
std::uint32_t ScreenBitsOf(std::uint32_t sdlFormat);
// The window's surface in a usable state; null when SDL has none for it.
SDL_Surface* WindowSurface(SDL_Window* window);
// Remembers a rectangle of the window's surface for the next EndPresent.
void AddSurfaceRect(const SDL_Rect& rect);

// The surface service, surfaces, overlays (sdl_surfaces.cpp).
bool FindService();
bool OpenService(DisplayWindow window);
bool SetScreenUse(DisplayWindow window, bool exclusive);
void CloseService();
bool OpenScreenSurface();
DeviceSurface* ScreenSurface();
StretchAbilities Stretching();
DeviceSurface* CreateSurface(SurfaceKind kind, const DevicePixelFormat* format, std::uint32_t width,
                             std::uint32_t height);
void ReleaseSurface(DeviceSurface* surface);
bool SurfaceFormat(DeviceSurface* surface, DevicePixelFormat* format);
LockStatus Lock(DeviceSurface* surface, DeviceLock* lock);
bool Restore(DeviceSurface* surface);
void Unlock(DeviceSurface* surface, void* address);
bool Blit(DeviceSurface* source, const DeviceRect& from, const DeviceRect& to);
void BeginPresent(DisplayWindow window, DeviceSurface* source, const DeviceRect& wholeTo);
bool FillScreen(const DeviceRect& rect, std::uint32_t colour);
bool SetOverlay(DeviceSurface* overlay, const DeviceRect* from, const DeviceRect* to, bool shown, std::uint32_t colourKey);
void EndPresent(DisplayWindow window);
void ShowScreenRects(DisplayWindow window, const DeviceRect* rects, std::uint32_t count);

// Screen, modes, window, window bitmap (sdl_screen.cpp).
bool SetScreenMode(std::uint32_t width, std::uint32_t height, std::uint32_t bits);
ScreenMetrics ReadScreen(DisplayWindow window);
bool SwitchScreenMode(DisplayWindow window, std::uint32_t width, std::uint32_t height, std::uint32_t bits);
void RestoreScreenMode(DisplayWindow window, bool temporary);
void ScreenSurfaceOrigin(DisplayWindow window, std::int32_t* x, std::int32_t* y);
bool ReadWindow(DisplayWindow window, WindowGeometry* geometry);
bool WindowVisible(DisplayWindow window);
bool ScreenBitFields(DisplayWindow window, std::uint32_t* redMask);
DeviceBitmap* CreateBitmap(DisplayWindow window, const BitmapLayout& layout, std::uint8_t** pixels);
void StretchBitmap(DeviceBitmap* bitmap, DisplayWindow window, const DeviceRect& to, const DeviceRect& from);
void DestroyBitmap(DeviceBitmap* bitmap);

// The layer over the video (sdl_layer.cpp): drawn on the window's surface at once, or
// kept for the renderer, which draws it after the picture (RenderLayer, from
// EndPresent). ForgetLayer lets go of its copies (before the renderer goes).
void DrawLayer(DisplayWindow window, const DisplayLayer* layer, const DeviceRect& picture);
void RenderLayer(SDL_Renderer* renderer);
void ForgetLayer();

// The styles as SDL carries them out, with the renderer's name where one draws.
const char* StyleName(std::uint32_t style);

}  // namespace zarn::sdl
