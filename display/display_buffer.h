// The display buffer: the destination decoded pictures are converted into, and the
// way they reach the player's window, in one of ten blitting styles.
//
// Per frame the player locks the buffer, converts into destination / pitch with the
// buffer's flags as the CopyFlags base (CopyToSurface), unlocks it and presents the
// changed rectangles. All operations run on the player's thread; the shared state
// behind them (the surface service, a changed screen mode, the error text) is
// process-wide and not locked.
#pragma once
#include <cstdint>

#include "core/changed_rects.h"
#include "display/display_device.h"
#include "display/display_window.h"

namespace zarn {

struct DeviceSurface;
struct DeviceClip;
struct DeviceBitmap;

// Bits 0-4 of the open flags.
enum BlitStyle : std::uint32_t {
  StyleAutomatic = 0,  // the first of 1 .. 10 that opens
  StylePrimary = 1,
  StyleDibSection = 2,
  StyleOverlayYv12 = 3,
  StyleOverlayYuy2 = 4,
  StyleOverlayUyvy = 5,
  StyleOffscreenYv12 = 6,
  StyleOffscreenYuy2 = 7,
  StyleOffscreenUyvy = 8,
  StyleOffscreenRgbVideo = 9,
  StyleOffscreenRgbSystem = 10,
};
inline constexpr std::uint32_t kLastBlitStyle = 10;

// Open flags besides the style.
inline constexpr std::uint32_t BlitStyleMask = 0x1F;
inline constexpr std::uint32_t ChangeScreenMode = 0x800000;  // use the mode of RequestDisplayMode

// StretchCaps: one class per kind of size change of one dimension (bits 24-31). As open
// flags they are the classes the caller will ask for with SetDisplaySize.
inline constexpr std::uint32_t StretchWidthUpInteger = 0x80000000u;
inline constexpr std::uint32_t StretchWidthUp = 0x40000000;
inline constexpr std::uint32_t StretchWidthDownInteger = 0x20000000;
inline constexpr std::uint32_t StretchWidthDown = 0x10000000;
inline constexpr std::uint32_t StretchHeightUpInteger = 0x08000000;
inline constexpr std::uint32_t StretchHeightUp = 0x04000000;
inline constexpr std::uint32_t StretchHeightDownInteger = 0x02000000;
inline constexpr std::uint32_t StretchHeightDown = 0x01000000;
inline constexpr std::uint32_t StretchCapsMask = 0xFF000000u;

// Bit 31 of the buffer's flags: the next conversion must be whole.
inline constexpr std::uint32_t ConvertWholeNext = 0x80000000u;

struct DisplayBuffer {
  std::uint32_t width, height;              // picture size in pixels
  std::uint32_t windowWidth, windowHeight;  // outer window size for the display size
  std::uint32_t flags;                      // CopyFlags base: format, DrawsInPlace, PresentStretches, bit 31
  std::uint8_t* destination;                // while locked: the picture's first pixel
  std::int32_t pitch;                       // while locked: bytes per row
  std::int32_t borderLeft, borderTop;       // client area inside the window
  std::uint32_t screenWidth, screenHeight, screenBits;
  std::uint32_t nonClientWidth, nonClientHeight;
  std::uint32_t stretchCaps;                 // the classes this style can do
  std::uint32_t displayWidth, displayHeight; // size the picture is shown at
  DeviceSurface* surface;                    // the screen, an overlay or an off-screen surface, or none
  DeviceClip* clip;                          // bound to the window, for the surface styles
  std::int32_t screenX, screenY;             // screen position of the picture's top-left
  std::int32_t positionX, positionY;         // position of the picture in the client area
  DisplayWindow window;
  std::uint32_t isOverlay, isOffscreen;
  std::uint32_t overlayShown;
  std::uint32_t softwareCursor;   // the cursor is drawn into screen memory (primary only)
  std::uint32_t cursorHideCount;  // hide requests the lock made
  std::uint8_t* lockedSurface;    // what the last lock returned, given back at unlock
  std::uint32_t style;            // 1 .. 10
  std::uint32_t isPrimary;
  std::uint32_t usesSurfaceService;  // holds a reference on the shared surface service
  std::uint32_t changedScreenMode;   // holds a reference on a mode change outside the service
  // The window bitmap (StyleDibSection): the device's bitmap, its pixels, row pitch and
  // layout.
  DeviceBitmap* bitmap;
  std::uint8_t* bitmapPixels;
  std::uint32_t bitmapPitch;
  BitmapLayout bitmapLayout;
  // Shown over the video at each present (SetDisplayLayer); null for none.
  const DisplayLayer* layer;
};

// Opens a buffer for a picture of width x height in window. openFlags: BlitStyle,
// ChangeScreenMode and the stretch classes that will be asked for. Null on failure,
// with the reason in GetDisplayError (none for a zero size).
DisplayBuffer* OpenDisplayBuffer(DisplayWindow window, std::uint32_t width, std::uint32_t height,
                                 std::uint32_t openFlags);
void CloseDisplayBuffer(DisplayBuffer* buffer);
// 1 with destination and pitch valid, 0 when the surface could not be locked.
std::uint32_t LockDisplayBuffer(DisplayBuffer* buffer);
std::uint32_t UnlockDisplayBuffer(DisplayBuffer* buffer);
// Shows count rectangles of the picture (null: the whole picture); count 0 does nothing.
void PresentDisplayBuffer(DisplayBuffer* buffer, const ChangedRect* rectangles, std::uint32_t count);

// The size the picture is shown at; 0 means the screen's size in that dimension. 1 when
// both dimensions were accepted; a refused dimension keeps its size.
std::uint32_t SetDisplaySize(DisplayBuffer* buffer, std::uint32_t width, std::uint32_t height);
// Places the picture at x, y inside the client area (after the window moved). 1, or 0
// for no buffer.
std::uint32_t SetDisplayPosition(DisplayBuffer* buffer, std::int32_t x, std::int32_t y);
// Adjusts a proposed outer window position so that the picture starts on an 8-byte
// boundary of each screen row (and stays on the screen for StylePrimary).
void AlignWindowPosition(const DisplayBuffer* buffer, std::int32_t* x, std::int32_t* y);
// Records a screen mode for the next open with ChangeScreenMode. depthValue: 8, 16, 24,
// 32 for that depth, 1 at least high colour, 2 true colour first, 3 true colour only.
void RequestDisplayMode(std::uint32_t width, std::uint32_t height, std::uint32_t depthValue);

// Pictures to show over the video from the next present on (null: none). The caller keeps
// the layer and its images as they are until it sets another; a present of the whole
// picture shows a changed layer. Where the picture is written in place or presented in
// parts, the caller converts and presents it whole while a layer shows, so that each
// present draws the layer over a fresh picture. 1 when the system can show a layer.
std::uint32_t SetDisplayLayer(DisplayBuffer* buffer, const DisplayLayer* layer);

// The name of the buffer's style; null for no buffer.
const char* GetBlitStyleName(const DisplayBuffer* buffer);
// The last display error text (empty when none).
const char* GetDisplayError();

}  // namespace zarn
