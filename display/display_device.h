// The narrow seam between the display rules and the system that presents pictures.
//
// Everything the display buffer decides (style order, stretch classes, geometry,
// placement, clipping, the cursor test, reference counts, error texts) is written once
// against this table of operations. Each back end fills one: DirectDraw and GDI on
// Windows (display/win32), SDL2 elsewhere (display/sdl), and a scriptable fake in the
// tests. The names follow the Windows objects: the "presentation object" and its
// primary surface, off-screen and overlay surfaces, a clipper, a DIB section in a
// memory device context, and the display settings.
#pragma once
#include <cstdint>

#include "display/display_window.h"

namespace zarn {

struct DeviceSurface;
struct DeviceClipper;
struct DeviceDib;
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

// A top-down DIB section: a bitmap information header (40 bytes) and 256 colour
// entries, the first three of which hold the channel masks for bit fields.
struct DibDescription {
  std::uint32_t headerSize;  // 40
  std::int32_t width;
  std::int32_t height;       // negative: top-down
  std::uint16_t planes;      // 1
  std::uint16_t bitCount;
  std::uint32_t compression; // DibPlainRgb or DibBitFields
  std::uint32_t imageSize, xPixelsPerMetre, yPixelsPerMetre, coloursUsed, coloursImportant;
  std::uint32_t colours[256];
};
inline constexpr std::uint32_t DibPlainRgb = 0;
inline constexpr std::uint32_t DibBitFields = 3;

// Overlay update flags.
inline constexpr std::uint32_t OverlayShow = 0x4000;
inline constexpr std::uint32_t OverlayHide = 0x200;
inline constexpr std::uint32_t OverlayKeyOverride = 0x800;

// A lock that found the surface lost, as the presentation object reports it.
inline constexpr std::uint32_t SurfaceLostCode = 0x887601C2u;

// Display-settings fields of a mode change.
inline constexpr std::uint32_t SettingsBitsWidthHeight = 0x1C0000;
inline constexpr std::uint32_t SettingsWidthHeight = 0x180000;

struct DisplayDevice {
  // --- The presentation object and its primary surface.
  // Finds the library and its creation function (asked once per process).
  bool (*FindLibrary)();
  bool (*CreateObject)(DisplayWindow window);
  // Exclusive full screen or normal cooperation with the window.
  bool (*SetCooperation)(DisplayWindow window, bool exclusive);
  // Sets the display mode in exclusive mode.
  bool (*SetMode)(std::uint32_t width, std::uint32_t height, std::uint32_t bits);
  bool (*CreatePrimary)();
  // Releases the primary surface and the object.
  void (*ReleaseObject)();
  // The hardware's effects capability word (DirectDraw FX capability bits).
  std::uint32_t (*FxCaps)();
  DeviceSurface* (*Primary)();
  // Screen position of the primary surface's first pixel, for this window.
  void (*PrimaryOrigin)(DisplayWindow window, std::int32_t* x, std::int32_t* y);
  // Present asks the primary surface to show these rectangles (a system whose screen
  // memory is not seen until told); null where writing it is enough.
  void (*ShowPrimary)(DisplayWindow window, const DeviceRect* rects, std::uint32_t count);

  // --- The screen and the display settings.
  ScreenMetrics (*ReadScreen)(DisplayWindow window);
  // A temporary full-screen change to width x height (x bits when fields say so).
  bool (*ChangeSettings)(DisplayWindow window, std::uint32_t width, std::uint32_t height, std::uint32_t bits,
                         std::uint32_t fields);
  // Back to the registry's mode; fullScreen: the change was a temporary one.
  void (*RestoreSettings)(DisplayWindow window, bool fullScreen);

  // --- Surfaces. format: a four-character code, or for RGB the primary's format.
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
  // Blits source onto the primary surface, scaled, waiting for the blitter.
  bool (*Blit)(DeviceSurface* source, const DeviceRect& from, const DeviceRect& to);
  // Colour-fills a rectangle of the primary surface, waiting.
  bool (*FillPrimary)(const DeviceRect& rect, std::uint32_t colour);
  // Moves, shows or hides an overlay; null rectangles only to hide it.
  bool (*UpdateOverlay)(DeviceSurface* overlay, const DeviceRect* from, const DeviceRect* to, std::uint32_t flags,
                        std::uint32_t colourKey);
  // Called after the blits or fills of one present (and after an overlay update).
  void (*EndPresent)(DisplayWindow window);

  // --- The clipper.
  DeviceClipper* (*CreateClipper)();
  void (*BindClipper)(DeviceClipper* clipper, DisplayWindow window);
  // Sets the clipper on the primary surface; null removes it.
  void (*SetPrimaryClipper)(DeviceClipper* clipper);
  void (*ReleaseClipper)(DeviceClipper* clipper);

  // --- The DIB section.
  // Reads the description of a 1x1 bitmap compatible with the window (twice); true
  // when it reports bit fields, with the red mask.
  bool (*ProbeBitFields)(DisplayWindow window, std::uint32_t* redMask);
  // A memory device context compatible with the window's, the DIB section and its
  // selection; null on failure. *bits receives the pixel memory.
  DeviceDib* (*CreateDib)(DisplayWindow window, const DibDescription& description, std::uint8_t** bits);
  // A plain-copy stretch of (sx, sy, sw, sh) of the DIB to (dx, dy, dw, dh) of the
  // window's client area, eliminated pixels dropped.
  void (*StretchDib)(DeviceDib* dib, DisplayWindow window, std::int32_t dx, std::int32_t dy, std::int32_t dw,
                     std::int32_t dh, std::int32_t sx, std::int32_t sy, std::int32_t sw, std::int32_t sh);
  void (*DestroyDib)(DeviceDib* dib);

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
  // The probe of the cursor test: a visible topmost 32 x 32 pop-up at screen (x, y)
  // with the given cursor, the message queue peeked once.
  DeviceProbe* (*CreateProbe)(DeviceCursor* cursor, std::int32_t x, std::int32_t y);
  void (*ProbeFromScreen)(DeviceProbe* probe, std::int32_t* x, std::int32_t* y);
  std::uint32_t (*ReadProbePixel)(DeviceProbe* probe, std::int32_t x, std::int32_t y);
  void (*WriteProbePixel)(DeviceProbe* probe, std::int32_t x, std::int32_t y, std::uint32_t colour);
  void (*DestroyProbe)(DeviceProbe* probe);
};

// The system's own device (Windows or SDL).
const DisplayDevice& PlatformDisplayDevice();
// The device the display buffer uses; the system's unless UseDisplayDevice chose another.
const DisplayDevice& ActiveDisplayDevice();
// Makes the display buffer use device (null: the system's again). For tests.
void UseDisplayDevice(const DisplayDevice* device);

}  // namespace zarn
