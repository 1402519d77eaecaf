// The narrow seam between the display rules and the system that presents pictures.
//
// Everything the display buffer decides (style order, stretch classes, geometry,
// placement, clipping, the cursor test, reference counts, error texts) is written once
// against this table of operations, in the player's own terms: a surface service that
// gives the screen as a surface and surfaces beside it (overlays and off-screen
// surfaces in a pixel format, locked and unlocked, blitted to the screen scaled), the
// screen's modes, a clip that keeps the blits inside the window, a window bitmap that is
// stretched onto the window, the window's geometry and the cursor test's probe. Each
// back end fills one table: display/win32 (Windows), display/sdl (SDL2), and a
// scriptable fake in the tests.
#pragma once
#include <cstdint>

#include "display/display_window.h"

namespace zarn {

struct DeviceSurface;
struct DeviceClip;
struct DeviceBitmap;
struct DeviceCursor;
struct DeviceProbe;

// A surface's pixel format: a four-character code, or bits per pixel and channel masks.
struct DevicePixelFormat {
  std::uint32_t fourCC;  // nonzero for a YUV surface
  std::uint32_t bits;    // bits per pixel (8 = palette indexes)
  std::uint32_t red, green, blue, alpha;  // channel masks; alpha 0 when there is none
};

inline constexpr std::uint32_t FourCC(char a, char b, char c, char d) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(a)) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(d)) << 24;
}
inline constexpr std::uint32_t FourCCYv12 = FourCC('Y', 'V', '1', '2');
inline constexpr std::uint32_t FourCCYuy2 = FourCC('Y', 'U', 'Y', '2');
inline constexpr std::uint32_t FourCCUyvy = FourCC('U', 'Y', 'V', 'Y');

// Right and bottom exclusive.
struct DeviceRect {
  std::int32_t left, top, right, bottom;
};

// What a lock of a surface gives.
struct DeviceLock {
  std::uint8_t* address;  // first byte of the surface
  std::int32_t pitch;     // bytes per row
  std::uint32_t width, height;
  std::uint32_t bits;     // bits per pixel (12 for a planar YUV surface)
};
enum class LockStatus { Locked, Lost, Failed };

// Off-screen surfaces go in video memory, in system memory, or where the system finds
// room (video memory first).
enum class SurfaceKind { Overlay, OffscreenVideo, OffscreenSystem, OffscreenAnywhere };

// The screen as a window's display shows it.
struct ScreenMetrics {
  std::uint32_t width, height, bits;
};

// A window bitmap's layout: height top-down rows of width pixels in the screen's pixel
// format; bitFields: the pixels are laid out by the masks (16 and 32 bits), else plain
// 24-bit blue, green, red.
struct BitmapLayout {
  std::int32_t width, height;
  std::uint32_t bitsPerPixel;
  bool bitFields;
  std::uint32_t red, green, blue;
};

// Pictures shown over the video at each present (an on-screen display): 0xAARRGGBB
// pixels, alpha not premultiplied, each placed in the client area; the whole layer is
// shown at `opacity` (255: as its pixels say). `revision` changes whenever any pixel or
// place does, so that a system that keeps a copy knows when to take a new one.
struct LayerImage {
  const std::uint32_t* pixels;
  std::int32_t pitch;  // pixels from one row to the next
  std::int32_t x, y, width, height;
};
struct DisplayLayer {
  const LayerImage* images;
  std::uint32_t count;
  std::uint32_t revision;
  std::uint8_t opacity;
};

// The StretchCaps classes (display_buffer.h) the system's overlays and its blits can do.
struct StretchAbilities {
  std::uint32_t overlay;
  std::uint32_t blit;
};

struct DisplayDevice {
  // --- The surface service and the screen as its surface.
  // Finds the service (asked once per process).
  bool (*FindService)();
  bool (*OpenService)(DisplayWindow window);
  // The whole screen for this window alone (for a mode change) or shared with others.
  bool (*SetScreenUse)(DisplayWindow window, bool exclusive);
  // Sets the screen's mode while the screen is the window's alone.
  bool (*SetScreenMode)(std::uint32_t width, std::uint32_t height, std::uint32_t bits);
  bool (*OpenScreenSurface)();
  // Releases the screen surface and the service.
  void (*CloseService)();
  StretchAbilities (*Stretching)();
  DeviceSurface* (*ScreenSurface)();
  // Screen position of the screen surface's first pixel, for this window.
  void (*ScreenSurfaceOrigin)(DisplayWindow window, std::int32_t* x, std::int32_t* y);
  // Present asks the screen surface to show these rectangles (a system whose screen
  // memory is not seen until told); null where writing it is enough.
  void (*ShowScreenRects)(DisplayWindow window, const DeviceRect* rects, std::uint32_t count);

  // --- The screen and its modes outside the service.
  ScreenMetrics (*ReadScreen)(DisplayWindow window);
  // A temporary full-screen change to width x height, at that depth (bits 0: the
  // depth stays).
  bool (*SwitchScreenMode)(DisplayWindow window, std::uint32_t width, std::uint32_t height, std::uint32_t bits);
  // Back to the saved mode; temporary: the change was a temporary one.
  void (*RestoreScreenMode)(DisplayWindow window, bool temporary);

  // --- Surfaces. format: a four-character code, or for RGB the screen's format.
  DeviceSurface* (*CreateSurface)(SurfaceKind kind, const DevicePixelFormat* format, std::uint32_t width,
                                  std::uint32_t height);
  void (*ReleaseSurface)(DeviceSurface* surface);
  bool (*SurfaceFormat)(DeviceSurface* surface, DevicePixelFormat* format);
  // Locks the whole surface, waiting.
  LockStatus (*Lock)(DeviceSurface* surface, DeviceLock* lock);
  bool (*Restore)(DeviceSurface* surface);
  void (*Unlock)(DeviceSurface* surface, void* address);
  // Before the blits of one present: the surface and where its whole picture goes on
  // the screen (for a system that redraws the whole picture each time); may be null.
  void (*BeginPresent)(DisplayWindow window, DeviceSurface* source, const DeviceRect& wholeTo);
  // Blits source onto the screen surface, scaled, waiting for the blitter.
  bool (*Blit)(DeviceSurface* source, const DeviceRect& from, const DeviceRect& to);
  // Colour-fills a rectangle of the screen surface, waiting.
  bool (*FillScreen)(const DeviceRect& rect, std::uint32_t colour);
  // Places an overlay at from -> to, shown or hidden, seen through the colour key on the
  // screen; null rectangles only hide it.
  bool (*SetOverlay)(DeviceSurface* overlay, const DeviceRect* from, const DeviceRect* to, bool shown,
                     std::uint32_t colourKey);
  // Called after the blits or fills of one present (and after an overlay change).
  void (*EndPresent)(DisplayWindow window);

  // --- The window clip: blits onto the screen stay inside the window it is bound to.
  DeviceClip* (*CreateWindowClip)();
  void (*BindWindowClip)(DeviceClip* clip, DisplayWindow window);
  // Clips the blits onto the screen surface; null lets them go anywhere.
  void (*ClipScreen)(DeviceClip* clip);
  void (*ReleaseWindowClip)(DeviceClip* clip);

  // --- The window bitmap.
  // True when the window's screen keeps 16-bit pixels as bit fields, with the red mask.
  bool (*ScreenBitFields)(DisplayWindow window, std::uint32_t* redMask);
  // A bitmap of that layout that can be stretched onto the window; null on failure.
  // *pixels receives its memory.
  DeviceBitmap* (*CreateBitmap)(DisplayWindow window, const BitmapLayout& layout, std::uint8_t** pixels);
  // Copies the bitmap's from onto the window's client area at to, scaled, eliminated
  // pixels dropped.
  void (*StretchBitmap)(DeviceBitmap* bitmap, DisplayWindow window, const DeviceRect& to, const DeviceRect& from);
  void (*DestroyBitmap)(DeviceBitmap* bitmap);

  // --- The window.
  bool (*ReadWindow)(DisplayWindow window, WindowGeometry* geometry);
  bool (*WindowVisible)(DisplayWindow window);

  // --- The mouse cursor. Null entries: the system has no such cursor.
  bool (*HasMouse)();
  bool (*CursorPosition)(std::int32_t* x, std::int32_t* y);
  void (*CursorSize)(std::uint32_t* width, std::uint32_t* height);
  // One show (true) or hide request; answers the new display count.
  std::int32_t (*ShowCursor)(bool show);
  DeviceCursor* (*WindowCursor)(DisplayWindow window);
  // Sets the cursor, answers the one it replaced.
  DeviceCursor* (*SetCursor)(DeviceCursor* cursor);
  // The probe of the cursor test: a visible topmost 32 x 32 window at screen (x, y)
  // with the given cursor, its messages looked at once.
  DeviceProbe* (*CreateProbe)(DeviceCursor* cursor, std::int32_t x, std::int32_t y);
  void (*ProbeFromScreen)(DeviceProbe* probe, std::int32_t* x, std::int32_t* y);
  std::uint32_t (*ReadProbePixel)(DeviceProbe* probe, std::int32_t x, std::int32_t y);
  void (*WriteProbePixel)(DeviceProbe* probe, std::int32_t x, std::int32_t y, std::uint32_t colour);
  void (*DestroyProbe)(DeviceProbe* probe);

  // --- The layer over the video. Draws it (null: none) over what this present put on
  // the screen, on black where it lies outside the picture (`picture`, in the client
  // area's pixels), before EndPresent; null where the system has no such layer.
  void (*DrawLayer)(DisplayWindow window, const DisplayLayer* layer, const DeviceRect& picture);

  // --- Words. The name of a blitting style as this system carries it out (what the
  // summary and the player's details show); null: the styles' own names.
  const char* (*StyleName)(std::uint32_t style);
};

// The system's own device (Windows or SDL).
const DisplayDevice& PlatformDisplayDevice();
// The device the display buffer uses; the system's unless UseDisplayDevice chose another.
const DisplayDevice& ActiveDisplayDevice();
// Makes the display buffer use device (null: the system's again). For tests.
void UseDisplayDevice(const DisplayDevice* device);

}  // namespace zarn
