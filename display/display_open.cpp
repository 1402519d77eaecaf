// OpenDisplayBuffer: the choice of style, the surfaces each style creates, and the
// record of the buffer that opened.
#include <cstring>

#include "base/memory.h"
#include "convert/surface_format.h"
#include "core/changed_rects.h"
#include "display/display_buffer.h"
#include "display/display_device.h"
#include "display/display_modes.h"
#include "display/display_state.h"
#include "display/overlay.h"
#include "display/software_cursor.h"
#include "display/surface_rules.h"
#include "display/window_geometry.h"

namespace zarn {

namespace {

// What one attempt made.
struct Attempt {
  std::uint32_t format = 0;  // SurfaceFormat
  std::uint32_t flags = 0;   // DrawsInPlace / PresentStretches
  // The stretch classes this style can carry out; BuildBuffer copies them into the buffer.
  std::uint32_t stretchCaps = 0;
  // Owned by the attempt unless isPrimary is set; the screen surface belongs to the device.
  DeviceSurface* surface = nullptr;
  bool isPrimary = false, isOverlay = false, isOffscreen = false;
  std::uint32_t softwareCursor = 0;
  DeviceBitmap* bitmap = nullptr;
  std::uint8_t* bitmapPixels = nullptr;
  std::uint32_t bitmapPitch = 0;
  BitmapLayout bitmapLayout{};
};

// What the open holds while it tries styles.
struct OpenContext {
  DisplayWindow window;
  std::uint32_t width, height;
  std::uint32_t request;  // the stretch classes asked for
  bool modeChange;
  // References taken so far. They pass to the buffer when the open succeeds, otherwise GiveBack
  // returns them.
  bool holdsService = false;
  bool holdsSettings = false;
};

std::uint32_t FourCCOfStyle(std::uint32_t style) {
  switch (style) {
    case StyleOverlayYv12: case StyleOffscreenYv12: return FourCCYv12;
    case StyleOverlayYuy2: case StyleOffscreenYuy2: return FourCCYuy2;
    default: return FourCCUyvy;
  }
}

// Locks a new surface, makes it black and unlocks it; false (surface released) when
// it cannot be locked or its format is not one we convert into.
bool ClearNewSurface(DeviceSurface* surface, std::uint32_t width, std::uint32_t height, std::int32_t* format) {
  const DisplayDevice& device = ActiveDisplayDevice();
  *format = SurfaceFormatOf(surface);
  DeviceLock lock{};
  if (device.Lock(surface, &lock) != LockStatus::Locked) {
    device.ReleaseSurface(surface);
    return false;
  }
  // A format of 0 or below skips the clearing but still returns true; the callers test the format
  // and release the surface themselves.
  if (*format > 0) ClearSurface(lock, static_cast<std::uint32_t>(*format), width, height);
  device.Unlock(surface, lock.address);
  return true;
}

// The window bitmap in the screen's pixel format, rows rounded up to 32 bytes.
bool TryDibSection(OpenContext& c, std::uint32_t style, Attempt& a) {
  DisplayState& s = Display();
  const DisplayDevice& device = ActiveDisplayDevice();
  // Without the service nothing may have read the screen yet. ChangeModeBySettings fills
  // screenBytesPerPixel, which the layout below is built on, even when it changes no mode.
  if (!c.holdsSettings && (!c.holdsService || s.screenBytesPerPixel == 0)) {
    c.holdsSettings = ChangeModeBySettings(c.window, c.modeChange) != 0;
  }
  const std::uint32_t b = s.screenBytesPerPixel;
  // Here style is the one the caller of the open asked for, not the one being tried, so an
  // automatic open passes over a failed bitmap without an error text.
  const bool requested = style == StyleDibSection;
  if (b > 1) {
    BitmapLayout layout{};
    // Rounds the row up to 32 bytes, then back down to whole pixels. A width of 100 at 3 bytes is
    // 300 bytes, rounded to 320, which gives 106 pixels.
    layout.width = static_cast<std::int32_t>(((c.width * b + 31) & ~31u) / b);
    layout.height = static_cast<std::int32_t>(c.height);
    layout.bitsPerPixel = 8 * b;
    layout.bitFields = b != 3;
    std::uint32_t format = 0;
    if (b == 2) {
      std::uint32_t red = 0;
      // When the device cannot report its red mask, the 5-5-5 layout is taken.
      const bool f565 = device.ScreenBitFields(c.window, &red) && red == 0xF800;
      layout.red = f565 ? 0xF800 : 0x7C00;
      layout.green = f565 ? 0x07E0 : 0x03E0;
      layout.blue = 0x001F;
      format = f565 ? Rgb565 : Rgb555;
    } else {
      layout.red = 0xFF0000;
      layout.green = 0xFF00;
      layout.blue = 0xFF;
      format = b == 3 ? Bgr24 : Bgrx32;
    }
    std::uint8_t* pixels = nullptr;
    DeviceBitmap* bitmap = (b == 3 || b == 4 || b == 2) ? device.CreateBitmap(c.window, layout, &pixels) : nullptr;
    if (bitmap != nullptr && pixels != nullptr) {
      a.bitmap = bitmap;
      a.bitmapPixels = pixels;
      // Rows end on a 4-byte boundary: the 106 pixels of the 3-byte example take 318 bytes, so the
      // pitch is 320.
      a.bitmapPitch = (static_cast<std::uint32_t>(layout.width) * b + 3) & ~3u;
      a.bitmapLayout = layout;
      a.stretchCaps = StretchCapsMask;
      a.format = format;
      a.flags = c.request != 0 ? PresentStretches : 0;
      return true;
    }
    // A bitmap without a pixel pointer cannot be converted into, so it is destroyed here, before
    // the attempt owns it.
    if (bitmap != nullptr) device.DestroyBitmap(bitmap);
  }
  if (requested) SetDisplayError(b < 2 ? kPaletteModeText : kNoWindowBitmapText);
  return false;
}

bool TryPrimary(OpenContext& c, Attempt& a) {
  // The picture goes into the screen surface itself at its own size, so a request for any stretch
  // class rules this style out.
  if (c.request != 0) return false;
  const DisplayDevice& device = ActiveDisplayDevice();
  DeviceSurface* primary = device.ScreenSurface();
  const std::int32_t format = SurfaceFormatOf(primary);
  if (format == 0) return false;
  if (format < 0) {
    SetDisplayError(kVideoModeText);
    return false;
  }
  a.surface = primary;
  a.format = static_cast<std::uint32_t>(format);
  // WindowCursor is an optional entry of the device; without it the test gets a null cursor.
  a.softwareCursor = TestSoftwareCursor(primary, device.WindowCursor != nullptr ? device.WindowCursor(c.window) : nullptr);
  // Where the screen memory is seen only when told, present shows the changed parts.
  a.flags = device.ShowScreenRects == nullptr ? DrawsInPlace : 0;
  a.isPrimary = true;
  return true;
}

bool TryOverlay(OpenContext& c, std::uint32_t style, Attempt& a) {
  const DisplayState& s = Display();
  // Each stretch class asked for must be among the overlay's capabilities; a single missing one
  // refuses the style before a surface is made.
  if ((c.request & ~s.overlayCaps) != 0) return false;
  const DevicePixelFormat code{FourCCOfStyle(style), 0, 0, 0, 0, 0};
  DeviceSurface* surface = ActiveDisplayDevice().CreateSurface(SurfaceKind::Overlay, &code, c.width, c.height);
  std::int32_t format = 0;
  // ClearNewSurface has already released the surface when it returns false, so releasing it here
  // again would be a double release.
  if (surface == nullptr || !ClearNewSurface(surface, c.width, c.height, &format)) return false;
  // The signed comparison turns away 0 and negative results together with the formats numbered
  // below Yuy2.
  if (format < static_cast<std::int32_t>(Yuy2)) {
    ActiveDisplayDevice().ReleaseSurface(surface);
    return false;
  }
  a.surface = surface;
  a.format = static_cast<std::uint32_t>(format);
  a.flags = DrawsInPlace;
  a.isOverlay = true;
  a.stretchCaps = s.overlayCaps;
  return true;
}

bool TryOffscreen(OpenContext& c, std::uint32_t style, Attempt& a) {
  const DisplayState& s = Display();
  const DisplayDevice& device = ActiveDisplayDevice();
  if ((c.request & ~s.blitCaps) != 0) return false;
  const bool rgb = style == StyleOffscreenRgbVideo || style == StyleOffscreenRgbSystem;
  DevicePixelFormat format{};
  if (rgb) {
    // An RGB surface takes over the pixel format of the screen surface; the other styles name only
    // a FourCC code.
    if (!device.SurfaceFormat(device.ScreenSurface(), &format)) return false;
  } else {
    format.fourCC = FourCCOfStyle(style);
  }
  const SurfaceKind kind = style == StyleOffscreenRgbSystem ? SurfaceKind::OffscreenSystem : SurfaceKind::OffscreenVideo;
  DeviceSurface* surface = device.CreateSurface(kind, &format, c.width, c.height);
  // A system without video memory for it still gives the surface where it has room;
  // not the planar layout, whose chroma planes only video hardware lays out (one such
  // system gives room for the luma plane alone).
  if (surface == nullptr && kind == SurfaceKind::OffscreenVideo && format.fourCC != FourCCYv12) {
    surface = device.CreateSurface(SurfaceKind::OffscreenAnywhere, &format, c.width, c.height);
  }
  std::int32_t converted = 0;
  if (surface == nullptr || !ClearNewSurface(surface, c.width, c.height, &converted)) return false;
  // RGB styles accept any format we convert into, the others only those from Yuy2 up. Only a
  // negative result leaves an error text; 0 fails silently.
  if (converted <= 0 || (!rgb && converted < static_cast<std::int32_t>(Yuy2))) {
    device.ReleaseSurface(surface);
    if (converted < 0) SetDisplayError(kVideoModeText);
    return false;
  }
  a.surface = surface;
  a.format = static_cast<std::uint32_t>(converted);
  a.flags = c.request != 0 ? PresentStretches : 0;
  a.isOffscreen = true;
  a.stretchCaps = s.blitCaps;
  return true;
}

bool TryStyle(OpenContext& c, std::uint32_t style, std::uint32_t requested, Attempt& a) {
  switch (style) {
    case StylePrimary: return TryPrimary(c, a);
    // The window bitmap gets the requested style instead of the current one, because only its
    // error text depends on it.
    case StyleDibSection: return TryDibSection(c, requested, a);
    case StyleOverlayYv12: case StyleOverlayYuy2: case StyleOverlayUyvy: return TryOverlay(c, style, a);
    case StyleOffscreenYv12: case StyleOffscreenYuy2: case StyleOffscreenUyvy:
    case StyleOffscreenRgbVideo: case StyleOffscreenRgbSystem: return TryOffscreen(c, style, a);
    default: return false;
  }
}

void GiveBack(OpenContext& c) {
  if (c.holdsService) ReleaseSurfaceService();
  if (c.holdsSettings) ReleaseDisplaySettings(c.window);
  // Cleared so that a second call cannot return the same references twice.
  c.holdsService = c.holdsSettings = false;
}

void ReleaseAttempt(const Attempt& a) {
  const DisplayDevice& device = ActiveDisplayDevice();
  if (a.bitmap != nullptr) device.DestroyBitmap(a.bitmap);
  if (a.surface != nullptr && !a.isPrimary) device.ReleaseSurface(a.surface);
}

// Turns a successful attempt into the buffer the caller keeps. Null means that the memory ran out;
// nothing has changed hands then, and the caller still has to release the attempt and the
// references.
DisplayBuffer* BuildBuffer(OpenContext& c, std::uint32_t style, const Attempt& a) {
  const DisplayDevice& device = ActiveDisplayDevice();
  const bool surfaceStyle = style != StyleDibSection;
  auto* b = static_cast<DisplayBuffer*>(Allocate(sizeof(DisplayBuffer)));
  if (b == nullptr) return nullptr;
  // Fields not set below, such as the layer and overlayShown, start as null or 0 through this.
  std::memset(b, 0, sizeof *b);
  DeviceClip* clip = surfaceStyle ? device.CreateWindowClip() : nullptr;
  const DisplayState& s = Display();
  b->window = c.window;
  b->width = c.width;
  b->height = c.height;
  b->displayWidth = c.width;
  b->displayHeight = c.height;
  // The format number and the flag bits share one word.
  b->flags = a.format | a.flags | ConvertWholeNext;
  b->surface = a.surface;
  b->clip = clip;
  b->bitmap = a.bitmap;
  b->bitmapPixels = a.bitmapPixels;
  b->bitmapPitch = a.bitmapPitch;
  b->bitmapLayout = a.bitmapLayout;
  b->screenWidth = s.screenWidth;
  b->screenHeight = s.screenHeight;
  b->screenBits = s.screenBits;
  b->stretchCaps = a.stretchCaps;
  b->style = style;
  b->isPrimary = a.isPrimary ? 1 : 0;
  b->isOverlay = a.isOverlay ? 1 : 0;
  b->isOffscreen = a.isOffscreen ? 1 : 0;
  b->softwareCursor = a.softwareCursor;
  // From here the buffer carries the references; CloseDisplayBuffer reads these two fields to
  // return them.
  b->usesSurfaceService = c.holdsService ? 1 : 0;
  b->changedScreenMode = c.holdsSettings ? 1 : 0;
  TakeWindowGeometry(*b);
  // Works from the surface, window, position and size fields, so it follows their setup. With
  // OverlayKeep and overlayShown still 0, the overlay is placed but not shown.
  PlaceOverlay(b, OverlayKeep);
  SetDisplaySize(b, c.width, c.height);
  if (clip != nullptr) device.BindWindowClip(clip, c.window);
  return b;
}

}  // namespace

// Takes a reference on the service or the settings, tries one style or all in ascending order, and
// builds a buffer from the first that works. On failure it returns null, gives the references back
// and leaves an error text, except for an empty size, which leaves none.
DisplayBuffer* OpenDisplayBuffer(DisplayWindow window, std::uint32_t width, std::uint32_t height,
                                 std::uint32_t openFlags) {
  if (width == 0 || height == 0) {
    ClearDisplayError();
    return nullptr;
  }
  // Larger than any surface or bitmap of these systems; the row arithmetic stays in range.
  constexpr std::uint32_t kLargestSide = 32767;
  if (width > kLargestSide || height > kLargestSide) {
    SetDisplayError(kNoStyleText);
    return nullptr;
  }
  const std::uint32_t style = openFlags & BlitStyleMask;
  OpenContext c{window, width, height, openFlags & StretchCapsMask, (openFlags & ChangeScreenMode) != 0};
  bool service = true;
  if (style == StyleDibSection) {
    // The window bitmap does not need the service, so it prefers the settings path. That path
    // refuses while other buffers use the service, and then a reference on the service is taken
    // instead.
    c.holdsSettings = ChangeModeBySettings(window, c.modeChange) != 0;
    if (!c.holdsSettings) c.holdsService = AcquireSurfaceService(window, c.modeChange);
  } else {
    c.holdsService = AcquireSurfaceService(window, c.modeChange);
    service = c.holdsService;
    // A named surface style ends here, with no reference to give back. An automatic open goes on,
    // with the window bitmap as its only choice.
    if (!service && style != StyleAutomatic) {
      SetDisplayError(kNoSurfaceServiceText);
      return nullptr;
    }
  }

  const std::uint32_t first = style == StyleAutomatic ? 1 : style;
  const std::uint32_t last = style == StyleAutomatic ? kLastBlitStyle : style;
  for (std::uint32_t s = first; s <= last; ++s) {
    if (!service && s != StyleDibSection) continue;  // without the service only the window bitmap
    // Drops the text of the style before, so an automatic open that fails reports only what the
    // last tried style left.
    ClearDisplayError();
    Attempt a;
    if (!TryStyle(c, s, style, a)) continue;
    DisplayBuffer* buffer = BuildBuffer(c, s, a);
    if (buffer != nullptr) return buffer;
    // The style worked but the buffer could not be allocated; another style would need the same
    // memory, so the search ends.
    ReleaseAttempt(a);
    break;
  }

  if (!HasDisplayError()) {
    const std::uint32_t bits = Display().screenBits;
    // A screenBits of 0, a screen not read yet, gets the general text and not the palette one.
    SetDisplayError(bits >= 1 && bits <= 8 ? kPaletteModeText : kNoStyleText);
  }
  GiveBack(c);
  return nullptr;
}

void CloseDisplayBuffer(DisplayBuffer* buffer) {
  if (buffer == nullptr) return;
  const DisplayDevice& device = ActiveDisplayDevice();
  // The overlay is hidden while its surface still exists.
  if (buffer->isOverlay != 0) PlaceOverlay(buffer, OverlayToHidden);
  if (buffer->surface != nullptr && buffer->isPrimary == 0) device.ReleaseSurface(buffer->surface);
  if (buffer->clip != nullptr) device.ReleaseWindowClip(buffer->clip);
  if (buffer->bitmap != nullptr) device.DestroyBitmap(buffer->bitmap);
  // The references go back after the surface and clip are released, since the last user closes the
  // service they were made with.
  if (buffer->usesSurfaceService != 0) ReleaseSurfaceService();
  if (buffer->changedScreenMode != 0) ReleaseDisplaySettings(buffer->window);
  // Wipes the window and both reference fields, so it has to follow their last use above.
  std::memset(buffer, 0, sizeof *buffer);
  Free(buffer);
}

}  // namespace zarn
