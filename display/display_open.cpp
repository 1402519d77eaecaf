// OpenDisplayBuffer: the choice of style, the surfaces each style creates, and the
// record of the buffer that opened.
#include <cstring>

#include "base/memory.h"
#include "convert/surface_format.h"
#include "core/accounting.h"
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
  // Zero until a style succeeds. The Try functions fill an attempt only once nothing more can
  // fail, so a failed one leaves nothing in it to release.
  std::uint32_t format = 0;  // SurfaceFormat
  std::uint32_t flags = 0;   // DrawsInPlace / PresentStretches
  std::uint32_t stretchCaps = 0;
  DeviceSurface* surface = nullptr;
  bool isPrimary = false, isOverlay = false, isOffscreen = false;
  std::uint32_t softwareCursor = 0;
  DeviceDib* dib = nullptr;
  std::uint8_t* dibBits = nullptr;
  std::uint32_t dibPitch = 0;
  DibDescription* dibInfo = nullptr;
};

// What the open holds while it tries styles.
struct OpenContext {
  DisplayWindow window;
  std::uint32_t width, height;
  std::uint32_t request;  // the stretch classes asked for
  bool modeChange;
  // At most one of these two ends up true: the settings path refuses while the presentation object
  // has users, and a reference on that object is such a user.
  bool holdsDirectDraw = false;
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
  // Only a failed lock returns false. A surface whose format is zero or negative is left uncleared
  // but still returns true and stays alive, so the caller must test the format and release the
  // surface itself.
  const DisplayDevice& device = ActiveDisplayDevice();
  *format = SurfaceFormatOf(surface);
  DeviceLock lock{};
  if (device.Lock(surface, &lock) != LockStatus::Locked) {
    device.ReleaseSurface(surface);
    return false;
  }
  if (*format > 0) ClearSurface(lock, static_cast<std::uint32_t>(*format), width, height);
  device.Unlock(surface, lock.address);
  return true;
}

bool TryDibSection(OpenContext& c, std::uint32_t style, Attempt& a) {
  DisplayState& s = Display();
  const DisplayDevice& device = ActiveDisplayDevice();
  // The pixel size of the screen must be known before the bitmap is laid out. When the open holds
  // neither reference, or the object gave no pixel size, the settings path is asked to read it;
  // the reference it takes stays in the context for the buffer or GiveBack.
  if (!c.holdsSettings && (!c.holdsDirectDraw || s.screenBytesPerPixel == 0)) {
    c.holdsSettings = ChangeDisplayModeGdi(c.window, c.modeChange) != 0;
  }
  const std::uint32_t b = s.screenBytesPerPixel;
  const bool requested = style == StyleDibSection;
  if (b > 1) {
    auto* info = static_cast<DibDescription*>(Allocate(sizeof(DibDescription)));
    if (info != nullptr) {
      std::memset(info, 0, sizeof *info);
      info->headerSize = 40;
      // Widens the row to a multiple of 32 bytes and turns it back into whole pixels. At 3 bytes a
      // pixel, a width of 100 is 300 bytes, rounded to 320, which gives 106 pixels; the buffer
      // itself keeps the width of 100.
      info->width = static_cast<std::int32_t>(((c.width * b + 31) & ~31u) / b);
      // A negative height makes the bitmap top-down, so dibBits points at the top row and the
      // pitch is positive.
      info->height = -static_cast<std::int32_t>(c.height);
      info->planes = 1;
      info->bitCount = static_cast<std::uint16_t>(8 * b);
      // Bit-field masks apply to 16 and 32 bits only; a 24-bit bitmap has to be plain RGB.
      info->compression = b == 3 ? DibPlainRgb : DibBitFields;
      std::uint32_t format = 0;
      if (b == 2) {
        std::uint32_t red = 0;
        // Both 5-5-5 and 5-6-5 take 2 bytes, so the pixel size cannot tell them apart. A red mask
        // of 0xF800 means 5-6-5; any other mask, or a failed probe, is taken as 5-5-5.
        const bool f565 = device.ProbeBitFields(c.window, &red) && red == 0xF800;
        info->colours[0] = f565 ? 0xF800 : 0x7C00;
        info->colours[1] = f565 ? 0x07E0 : 0x03E0;
        info->colours[2] = 0x001F;
        format = f565 ? Rgb565 : Rgb555;
      } else {
        info->colours[0] = 0xFF0000;
        info->colours[1] = 0xFF00;
        info->colours[2] = 0xFF;
        format = b == 3 ? Bgr24 : Bgrx32;
      }
      std::uint8_t* bits = nullptr;
      DeviceDib* dib = (b == 3 || b == 4 || b == 2) ? device.CreateDib(c.window, *info, &bits) : nullptr;
      if (dib != nullptr && bits != nullptr) {
        a.dib = dib;
        a.dibBits = bits;
        // The bitmap's real row length, rounded up to 4 bytes: the 106 pixels from above are 318
        // bytes, so the pitch is 320.
        a.dibPitch = (static_cast<std::uint32_t>(info->width) * b + 3) & ~3u;
        a.dibInfo = info;
        a.stretchCaps = StretchCapsMask;
        a.format = format;
        a.flags = c.request != 0 ? PresentStretches : 0;
        return true;
      }
      if (dib != nullptr) device.DestroyDib(dib);
      Free(info);
    }
  }
  // An error is set only when the caller asked for this very style; in the automatic walk the
  // failure stays silent and the open picks the text at the end.
  if (requested) SetDisplayError(b < 2 ? kPaletteModeText : kNoDibSectionText);
  return false;
}

// The primary surface is shared and cannot stretch, so a stretch request rules it out. A format of
// 0 fails without a text, a negative one with the video mode text.
bool TryPrimary(OpenContext& c, Attempt& a) {
  if (c.request != 0) return false;
  const DisplayDevice& device = ActiveDisplayDevice();
  DeviceSurface* primary = device.Primary();
  const std::int32_t format = SurfaceFormatOf(primary);
  if (format == 0) return false;
  if (format < 0) {
    SetDisplayError(kVideoModeText);
    return false;
  }
  a.surface = primary;
  a.format = static_cast<std::uint32_t>(format);
  a.softwareCursor = TestSoftwareCursor(primary, device.WindowCursor != nullptr ? device.WindowCursor(c.window) : nullptr);
  // Where the screen memory is seen only when told, present shows the changed parts.
  a.flags = device.ShowPrimary == nullptr ? DrawsInPlace : 0;
  a.isPrimary = true;
  return true;
}

bool TryOverlay(OpenContext& c, std::uint32_t style, Attempt& a) {
  const DisplayState& s = Display();
  // Each class asked for must be among the capabilities: a request of 1010 against caps of 0110
  // leaves 1000, so the style is refused.
  if ((c.request & ~s.overlayCaps) != 0) return false;
  const DevicePixelFormat code{FourCCOfStyle(style), 0, 0, 0, 0, 0};
  DeviceSurface* surface = ActiveDisplayDevice().CreateSurface(SurfaceKind::Overlay, &code, c.width, c.height);
  std::int32_t format = 0;
  if (surface == nullptr || !ClearNewSurface(surface, c.width, c.height, &format)) return false;
  // The signed comparison also turns away the zero and negative formats that ClearNewSurface lets
  // through, and the surface is still ours to release.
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
  // The RGB styles copy the pixel format of the primary surface; the others are described by their
  // FourCC alone.
  if (rgb) {
    if (!device.SurfaceFormat(device.Primary(), &format)) return false;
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
  // An RGB style accepts any positive format, while a FourCC style needs Yuy2 or above, so a
  // surface that came back as something else is given up.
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

// style is the one being tried and requested the one the caller named, which is automatic during
// the walk. Only the DIB section needs the latter, to decide whether to report its failure.
bool TryStyle(OpenContext& c, std::uint32_t style, std::uint32_t requested, Attempt& a) {
  switch (style) {
    case StylePrimary: return TryPrimary(c, a);
    case StyleDibSection: return TryDibSection(c, requested, a);
    case StyleOverlayYv12: case StyleOverlayYuy2: case StyleOverlayUyvy: return TryOverlay(c, style, a);
    case StyleOffscreenYv12: case StyleOffscreenYuy2: case StyleOffscreenUyvy:
    case StyleOffscreenRgbVideo: case StyleOffscreenRgbSystem: return TryOffscreen(c, style, a);
    default: return false;
  }
}

void GiveBack(OpenContext& c) {
  if (c.holdsDirectDraw) ReleaseDirectDraw();
  if (c.holdsSettings) ReleaseDisplaySettings(c.window);
  // Cleared so that the same context cannot give a reference back twice.
  c.holdsDirectDraw = c.holdsSettings = false;
}

void ReleaseAttempt(const Attempt& a) {
  const DisplayDevice& device = ActiveDisplayDevice();
  if (a.dib != nullptr) device.DestroyDib(a.dib);
  Free(a.dibInfo);
  // The primary belongs to the shared presentation object and goes with it, not with one buffer.
  if (a.surface != nullptr && !a.isPrimary) device.ReleaseSurface(a.surface);
}

// Moves what the attempt made into a new buffer record. A null return means that nothing was taken
// over, so the caller still has to release the attempt and the context's references.
DisplayBuffer* BuildBuffer(OpenContext& c, std::uint32_t style, const Attempt& a) {
  const DisplayDevice& device = ActiveDisplayDevice();
  const bool surfaceStyle = style != StyleDibSection;
  auto* b = static_cast<DisplayBuffer*>(Allocate(sizeof(DisplayBuffer)));
  if (b == nullptr) return nullptr;
  std::memset(b, 0, sizeof *b);
  DeviceClipper* clipper = surfaceStyle ? device.CreateClipper() : nullptr;
  const DisplayState& s = Display();
  b->window = c.window;
  b->width = c.width;
  b->height = c.height;
  b->displayWidth = c.width;
  b->displayHeight = c.height;
  // One word carries the surface format, the presentation flags and the mark that makes the first
  // conversion cover the whole picture.
  b->flags = a.format | a.flags | ConvertWholeNext;
  b->surface = a.surface;
  b->clipper = clipper;
  b->dib = a.dib;
  b->dibBits = a.dibBits;
  b->dibPitch = a.dibPitch;
  b->dibInfo = a.dibInfo;
  b->screenWidth = s.screenWidth;
  b->screenHeight = s.screenHeight;
  b->screenBits = s.screenBits;
  b->stretchCaps = a.stretchCaps;
  b->style = style;
  b->isPrimary = a.isPrimary ? 1 : 0;
  b->isOverlay = a.isOverlay ? 1 : 0;
  b->isOffscreen = a.isOffscreen ? 1 : 0;
  b->softwareCursor = a.softwareCursor;
  // From here the references belong to the buffer; CloseDisplayBuffer reads these two fields to
  // know which to give back.
  b->usesDirectDraw = c.holdsDirectDraw ? 1 : 0;
  b->changedScreenMode = c.holdsSettings ? 1 : 0;
  TakeWindowGeometry(*b);
  PlaceOverlay(b, OverlayKeep);
  SetDisplaySize(b, c.width, c.height);
  if (clipper != nullptr) device.BindClipper(clipper, c.window);
  return b;
}

}  // namespace

DisplayBuffer* OpenDisplayBuffer(DisplayWindow window, std::uint32_t width, std::uint32_t height,
                                 std::uint32_t openFlags) {
  if (width == 0 || height == 0) {
    // An empty size returns null with no error text, unlike the other failures.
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
  bool directDraw = true;
  if (style == StyleDibSection) {
    c.holdsSettings = ChangeDisplayModeGdi(window, c.modeChange) != 0;
    // The settings path returns 0 only while the presentation object has users, so this call just
    // joins them.
    if (!c.holdsSettings) c.holdsDirectDraw = AcquireDirectDraw(window, c.modeChange);
  } else {
    c.holdsDirectDraw = AcquireDirectDraw(window, c.modeChange);
    directDraw = c.holdsDirectDraw;
    if (!directDraw && style != StyleAutomatic) {
      SetDisplayError(kNoDirectDrawText);
      return nullptr;
    }
  }

  const std::uint32_t first = style == StyleAutomatic ? 1 : style;
  const std::uint32_t last = style == StyleAutomatic ? kLastBlitStyle : style;
  for (std::uint32_t s = first; s <= last; ++s) {
    if (!directDraw && s != StyleDibSection) continue;  // without DirectDraw only the DIB section
    // Each style starts with no error, so a text left after the walk comes from the last style
    // tried.
    ClearDisplayError();
    Attempt a;
    if (!TryStyle(c, s, style, a)) continue;
    DisplayBuffer* buffer = BuildBuffer(c, s, a);
    if (buffer != nullptr) return buffer;
    ReleaseAttempt(a);
    // A style that worked but got no record ends the walk; later styles are not tried.
    break;
  }

  if (!HasDisplayError()) {
    const std::uint32_t bits = Display().screenBits;
    SetDisplayError(bits >= 1 && bits <= 8 ? kPaletteModeText : kNoStyleText);
  }
  GiveBack(c);
  return nullptr;
}

// Undoes an open in dependency order: the overlay is hidden while its surface still exists, and
// surface and clipper go before the reference that may release the presentation object. The window
// is read for the settings before the record is wiped.
void CloseDisplayBuffer(DisplayBuffer* buffer) {
  if (buffer == nullptr) return;
  const DisplayDevice& device = ActiveDisplayDevice();
  if (buffer->isOverlay != 0) PlaceOverlay(buffer, OverlayToHidden);
  if (buffer->surface != nullptr && buffer->isPrimary == 0) device.ReleaseSurface(buffer->surface);
  if (buffer->clipper != nullptr) device.ReleaseClipper(buffer->clipper);
  if (buffer->dib != nullptr) device.DestroyDib(buffer->dib);
  Free(buffer->dibInfo);
  if (buffer->usesDirectDraw != 0) ReleaseDirectDraw();
  if (buffer->changedScreenMode != 0) ReleaseDisplaySettings(buffer->window);
  std::memset(buffer, 0, sizeof *buffer);
  Free(buffer);
}

}  // namespace zarn
