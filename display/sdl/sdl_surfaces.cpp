// SDL2: the surface service (the window and, once a texture is asked for, its
// renderer), the screen surface (the window's own surface), textures for overlays and
// off-screen surfaces, and what each present shows.
#include <cstdio>
#include <cstring>
#include <new>

#include "display/display_buffer.h"
#include "display/sdl/sdl_backend.h"

namespace zarn::sdl {

namespace {

State state{};

Surface* AsSurface(DeviceSurface* surface) { return reinterpret_cast<Surface*>(surface); }
DeviceSurface* AsDevice(Surface* surface) { return reinterpret_cast<DeviceSurface*>(surface); }

// The renderer of the service's window, made on first use. None when the window
// already gave its own surface away.
SDL_Renderer* Renderer() {
  if (state.renderer == nullptr && state.window != nullptr && !WindowSurfaceUsed(state.window)) {
    state.renderer = SDL_CreateRenderer(state.window, -1, 0);
  }
  return state.renderer;
}

// The RGB format the renderer prefers for textures: the window's own when it takes that
// (drawing then copies pixels as they are), else the first RGB format it lists.
std::uint32_t PreferredRgbFormat(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) == 0) {
    const Uint32 window = SDL_GetWindowPixelFormat(state.window);
    for (Uint32 i = 0; i < info.num_texture_formats; ++i) {
      if (info.texture_formats[i] == window) return window;
    }
    for (Uint32 i = 0; i < info.num_texture_formats; ++i) {
      const Uint32 f = info.texture_formats[i];
      if (!SDL_ISPIXELFORMAT_FOURCC(f) && !SDL_ISPIXELFORMAT_INDEXED(f) && SDL_BYTESPERPIXEL(f) >= 2) return f;
    }
  }
  return SDL_PIXELFORMAT_ARGB8888;
}

std::uint32_t SdlFormatOfCode(std::uint32_t fourCC) {
  if (fourCC == FourCCYv12) return SDL_PIXELFORMAT_YV12;
  if (fourCC == FourCCYuy2) return SDL_PIXELFORMAT_YUY2;
  if (fourCC == FourCCUyvy) return SDL_PIXELFORMAT_UYVY;
  return SDL_PIXELFORMAT_UNKNOWN;
}

SDL_Rect ToSdl(const DeviceRect& r) { return {r.left, r.top, r.right - r.left, r.bottom - r.top}; }

}  // namespace

State& TheState() { return state; }

bool FindService() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

bool OpenService(DisplayWindow window) {
  if (window == nullptr) return false;
  state.window = static_cast<SDL_Window*>(window);
  state.serviceOpen = true;
  return true;
}

bool SetScreenUse(DisplayWindow window, bool exclusive) {
  state.exclusive = exclusive;
  return window == state.window;
}

bool OpenScreenSurface() {
  // The window's own surface in memory, shown rectangle by rectangle, unless the program
  // chose otherwise: a surface that SDL itself copies into a texture and renders whole
  // at every update costs a full picture per frame.
  if (SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION) == nullptr) {
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
  }
  state.screen = Surface{Kind::Screen, nullptr, nullptr, SDL_GetWindowPixelFormat(state.window), 0, 0, 0};
  return state.screen.sdlFormat != SDL_PIXELFORMAT_UNKNOWN;
}

void CloseService() {
  ForgetLayer();
  if (state.renderer != nullptr) SDL_DestroyRenderer(state.renderer);
  if (state.exclusive && state.window != nullptr) SDL_SetWindowFullscreen(state.window, 0);
  state = State{};
}

DeviceSurface* ScreenSurface() { return state.serviceOpen ? AsDevice(&state.screen) : nullptr; }

StretchAbilities Stretching() {
  // The renderer scales by any factor both ways: every class, for overlays and blits.
  return {StretchCapsMask, StretchCapsMask};
}

DeviceSurface* CreateSurface(SurfaceKind kind, const DevicePixelFormat* format, std::uint32_t width,
                             std::uint32_t height) {
  SDL_Renderer* renderer = Renderer();
  if (renderer == nullptr || format == nullptr || width == 0 || height == 0) return nullptr;
  const bool yuv = format->fourCC != 0;
  const std::uint32_t sdlFormat = yuv ? SdlFormatOfCode(format->fourCC) : PreferredRgbFormat(renderer);
  if (sdlFormat == SDL_PIXELFORMAT_UNKNOWN) return nullptr;
  // Chroma is kept for pixel pairs: a YUV texture is one pixel wider for an odd width.
  // The planar layout also halves the rows, which an odd height cannot do exactly.
  if (sdlFormat == SDL_PIXELFORMAT_YV12 && (height & 1) != 0) return nullptr;
  const std::uint32_t textureWidth = yuv ? (width + 1) & ~1u : width;
  const bool system = kind == SurfaceKind::OffscreenSystem;
  SDL_Texture* texture = SDL_CreateTexture(renderer, sdlFormat,
                                           system ? SDL_TEXTUREACCESS_STATIC : SDL_TEXTUREACCESS_STREAMING,
                                           static_cast<int>(textureWidth), static_cast<int>(height));
  if (texture == nullptr) return nullptr;
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
  SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
  SDL_Surface* memory = nullptr;
  if (system) {
    memory = SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(width), static_cast<int>(height),
                                            SDL_BITSPERPIXEL(sdlFormat), sdlFormat);
    if (memory == nullptr) {
      SDL_DestroyTexture(texture);
      return nullptr;
    }
  }
  auto* surface = new (std::nothrow) Surface{system ? Kind::SystemMemory : Kind::Texture, texture, memory, sdlFormat,
                                             width, height, textureWidth};
  if (surface == nullptr) {
    SDL_DestroyTexture(texture);
    SDL_FreeSurface(memory);
  }
  return AsDevice(surface);
}

void ReleaseSurface(DeviceSurface* device) {
  Surface* surface = AsSurface(device);
  if (surface == nullptr || surface->kind == Kind::Screen) return;
  if (state.overlay == surface) state.overlay = nullptr;
  if (state.wholeSource == surface) state.wholeSource = nullptr;
  SDL_DestroyTexture(surface->texture);
  SDL_FreeSurface(surface->memory);
  delete surface;
}

bool SurfaceFormat(DeviceSurface* device, DevicePixelFormat* format) {
  Surface* surface = AsSurface(device);
  if (surface == nullptr) return false;
  if (surface->kind == Kind::Screen && state.renderer != nullptr) {
    // The window is given to the renderer: its own surface cannot be written.
    *format = DevicePixelFormat{0, 8, 0, 0, 0, 0};
    return true;
  }
  *format = PixelFormatOf(surface->sdlFormat);
  return true;
}

LockStatus Lock(DeviceSurface* device, DeviceLock* lock) {
  Surface* surface = AsSurface(device);
  if (surface == nullptr) return LockStatus::Failed;
  if (surface->kind == Kind::Screen) {
    if (state.renderer != nullptr) return LockStatus::Failed;
    SDL_Surface* screen = WindowSurface(state.window);
    if (screen == nullptr) return LockStatus::Failed;
    if (screen != state.lastWindowSurface) {
      // SDL made the window's surface anew (the window was resized): what it showed is gone.
      const bool first = state.lastWindowSurface == nullptr;
      state.lastWindowSurface = screen;
      if (!first) return LockStatus::Lost;
    }
    if (SDL_MUSTLOCK(screen) && SDL_LockSurface(screen) != 0) return LockStatus::Failed;
    *lock = DeviceLock{static_cast<std::uint8_t*>(screen->pixels), screen->pitch, static_cast<std::uint32_t>(screen->w),
                       static_cast<std::uint32_t>(screen->h), screen->format->BytesPerPixel * 8u};
    return LockStatus::Locked;
  }
  if (surface->kind == Kind::SystemMemory) {
    *lock = DeviceLock{static_cast<std::uint8_t*>(surface->memory->pixels), surface->memory->pitch, surface->width,
                       surface->height, SDL_BITSPERPIXEL(surface->sdlFormat)};
    return LockStatus::Locked;
  }
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(surface->texture, nullptr, &pixels, &pitch) != 0) return LockStatus::Failed;
  const std::uint32_t bits = surface->sdlFormat == SDL_PIXELFORMAT_YV12 ? 12 : SDL_BYTESPERPIXEL(surface->sdlFormat) * 8u;
  *lock = DeviceLock{static_cast<std::uint8_t*>(pixels), pitch, surface->width, surface->height, bits};
  return LockStatus::Locked;
}

bool Restore(DeviceSurface* device) { return AsSurface(device) != nullptr; }

void Unlock(DeviceSurface* device, void*) {
  Surface* surface = AsSurface(device);
  if (surface == nullptr) return;
  if (surface->kind == Kind::Screen) {
    SDL_Surface* screen = state.lastWindowSurface;
    if (screen != nullptr && SDL_MUSTLOCK(screen)) SDL_UnlockSurface(screen);
  } else if (surface->kind == Kind::Texture) {
    SDL_UnlockTexture(surface->texture);
  }
}

void BeginPresent(DisplayWindow window, DeviceSurface* source, const DeviceRect& wholeTo) {
  state.wholeSource = AsSurface(source);
  state.wholeTo = ToWindow(static_cast<SDL_Window*>(window), wholeTo);
}

bool Blit(DeviceSurface* device, const DeviceRect& from, const DeviceRect&) {
  Surface* surface = AsSurface(device);
  if (surface == nullptr || state.renderer == nullptr) return false;
  if (surface->kind == Kind::SystemMemory) {
    // The changed part goes up from system memory; the texture keeps the rest.
    SDL_Rect part = ToSdl(from);
    const SDL_Rect all{0, 0, static_cast<int>(surface->width), static_cast<int>(surface->height)};
    SDL_Rect inside;
    if (SDL_IntersectRect(&part, &all, &inside)) {
      const auto* pixels = static_cast<const std::uint8_t*>(surface->memory->pixels) +
                           inside.y * surface->memory->pitch + inside.x * SDL_BYTESPERPIXEL(surface->sdlFormat);
      SDL_UpdateTexture(surface->texture, &inside, pixels, surface->memory->pitch);
    }
  }
  state.rendererPending = true;
  return true;
}

bool FillScreen(const DeviceRect&, std::uint32_t) {
  // No colour key here: painting it stands for showing the overlay there again.
  if (state.overlay != nullptr) state.rendererPending = true;
  return true;
}

bool SetOverlay(DeviceSurface* device, const DeviceRect* from, const DeviceRect* to, bool shown, std::uint32_t) {
  Surface* surface = AsSurface(device);
  if (surface == nullptr || state.renderer == nullptr) return false;
  if (shown && from != nullptr && to != nullptr) {
    state.overlay = surface;
    state.overlayFrom = ToSdl(*from);
    state.overlayTo = ToWindow(state.window, *to);
  } else if (state.overlay == surface) {
    state.overlay = nullptr;
  }
  state.rendererPending = true;
  return true;
}

void EndPresent(DisplayWindow window) {
  auto* sdlWindow = static_cast<SDL_Window*>(window);
  if (state.rendererPending && state.renderer != nullptr) {
    // The renderer keeps no picture from one present to the next: all that shows is
    // drawn, on black where the picture does not cover the window.
    Surface* source = state.overlay != nullptr ? state.overlay : state.wholeSource;
    const SDL_Rect from = state.overlay != nullptr
                              ? state.overlayFrom
                              : SDL_Rect{0, 0, source != nullptr ? static_cast<int>(source->width) : 0,
                                         source != nullptr ? static_cast<int>(source->height) : 0};
    const SDL_Rect to = state.overlay != nullptr ? state.overlayTo : state.wholeTo;
    int outputWidth = 0, outputHeight = 0;
    SDL_GetRendererOutputSize(state.renderer, &outputWidth, &outputHeight);
    const bool covers = source != nullptr && to.x <= 0 && to.y <= 0 && to.x + to.w >= outputWidth &&
                        to.y + to.h >= outputHeight;
    if (!covers) {
      SDL_SetRenderDrawColor(state.renderer, 0, 0, 0, 255);
      SDL_RenderClear(state.renderer);
    }
    if (source != nullptr) SDL_RenderCopy(state.renderer, source->texture, &from, &to);
    RenderLayer(state.renderer);
    SDL_RenderPresent(state.renderer);
  }
  state.rendererPending = false;
  if (state.surfaceFull || state.surfaceRectCount > 0) {
    if (state.surfaceFull) {
      SDL_UpdateWindowSurface(sdlWindow);
    } else {
      SDL_UpdateWindowSurfaceRects(sdlWindow, state.surfaceRects, state.surfaceRectCount);
    }
  }
  state.surfaceFull = false;
  state.surfaceRectCount = 0;
}

void ShowScreenRects(DisplayWindow window, const DeviceRect* rects, std::uint32_t count) {
  auto* sdlWindow = static_cast<SDL_Window*>(window);
  for (std::uint32_t i = 0; i < count; ++i) AddSurfaceRect(ToWindow(sdlWindow, rects[i]));
  EndPresent(window);
}

void AddSurfaceRect(const SDL_Rect& rect) {
  if (rect.w <= 0 || rect.h <= 0) return;
  if (state.surfaceRectCount == static_cast<int>(sizeof state.surfaceRects / sizeof state.surfaceRects[0])) {
    state.surfaceFull = true;
    return;
  }
  state.surfaceRects[state.surfaceRectCount++] = rect;
}

const char* StyleName(std::uint32_t style) {
  static char text[96];
  const char* what = nullptr;
  switch (style) {
    case StylePrimary: return "SDL window surface, drawn in place";
    case StyleDibSection: return "SDL window surface, from a bitmap";
    case StyleOverlayYv12: what = "YV12 overlay texture"; break;
    case StyleOverlayYuy2: what = "YUY2 overlay texture"; break;
    case StyleOverlayUyvy: what = "UYVY overlay texture"; break;
    case StyleOffscreenYv12: what = "YV12 texture"; break;
    case StyleOffscreenYuy2: what = "YUY2 texture"; break;
    case StyleOffscreenUyvy: what = "UYVY texture"; break;
    case StyleOffscreenRgbVideo: what = "RGB streaming texture"; break;
    case StyleOffscreenRgbSystem: what = "RGB texture from memory"; break;
    default: return nullptr;
  }
  SDL_RendererInfo info{};
  const char* renderer = state.renderer != nullptr && SDL_GetRendererInfo(state.renderer, &info) == 0 && info.name
                             ? info.name
                             : "SDL";
  std::snprintf(text, sizeof text, "SDL renderer (%s), %s", renderer, what);
  return text;
}

}  // namespace zarn::sdl
