// DirectDraw, loaded at run time: the object and its primary surface, the overlay and
// off-screen surfaces, their locks, blits and overlay updates, and the clipper.
#include <cstring>

#include "display/win32/ddraw_interfaces.h"
#include "display/win32/fx_stretch.h"
#include "display/win32/win32_backend.h"

namespace zarn::win32 {

namespace {

// Drives DirectDraw through one shared record of the library, its object, the primary surface and
// whether an overlay is shown. FindService loads the library, OpenService makes the object, and
// SetScreenUse, SetScreenMode, OpenScreenSurface and Stretching then call through that object, so
// they need a successful OpenService first. Blits, fills and overlay updates all go to the primary
// surface. CloseService releases the primary and the object but keeps the library, so OpenService
// can run again without another FindService.
struct Presentation {
  HMODULE library;
  DirectDrawCreateFn create;
  DdObject* object;
  DdSurface* primary;
  bool overlayShown;
};

// Starts out all null, which is how the functions below recognise a service or screen surface that
// is not open.
Presentation presentation{};

// The device's opaque handles are the DirectDraw pointers themselves under another type. The cast
// adds no reference and keeps null as null, which the callers below test for.
DdSurface* AsDd(DeviceSurface* surface) { return reinterpret_cast<DdSurface*>(surface); }
DdClipper* AsDd(DeviceClip* clip) { return reinterpret_cast<DdClipper*>(clip); }

RECT ToRect(const DeviceRect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

// DirectDraw checks the size member and refuses a record whose size it does not know. The rest is
// zeroed so that only members announced in flags carry a meaning.
DdSurfaceDescription NewDescription() {
  DdSurfaceDescription d;
  std::memset(&d, 0, sizeof d);
  d.size = sizeof d;
  return d;
}

}  // namespace

bool FindService() {
  // No system error box when the library is missing.
  const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  presentation.library = LoadLibraryA("DDRAW.DLL");
  SetErrorMode(previous);
  if (presentation.library == nullptr) return false;
  // The detour through void* avoids a direct cast between unrelated function types, which
  // compilers warn about.
  presentation.create =
      reinterpret_cast<DirectDrawCreateFn>(reinterpret_cast<void*>(GetProcAddress(presentation.library, "DirectDrawCreate")));
  return presentation.create != nullptr;
}

bool OpenService(DisplayWindow) {
  // Cleared first, so that a failed creation leaves null and not an old pointer.
  presentation.object = nullptr;
  return presentation.create != nullptr && presentation.create(nullptr, &presentation.object, nullptr) == kOk &&
         presentation.object != nullptr;
}

bool SetScreenUse(DisplayWindow window, bool exclusive) {
  DdObject* o = presentation.object;
  return o->methods->SetCooperativeLevel(o, static_cast<HWND>(window),
                                         exclusive ? kCooperateExclusiveFullScreen : kCooperateNormal) == kOk;
}

bool SetScreenMode(std::uint32_t width, std::uint32_t height, std::uint32_t bits) {
  DdObject* o = presentation.object;
  return o->methods->SetDisplayMode(o, width, height, bits) == kOk;
}

bool OpenScreenSurface() {
  DdSurfaceDescription d = NewDescription();
  // Only the caps are described: the primary surface takes its size and format from the current
  // display mode.
  d.flags = kDescribeCaps;
  d.caps = kCapsPrimary;
  DdObject* o = presentation.object;
  presentation.primary = nullptr;
  return o->methods->CreateSurface(o, &d, &presentation.primary, nullptr) == kOk && presentation.primary != nullptr;
}

void CloseService() {
  ForgetLayer();
  presentation.overlayShown = false;
  // The surface goes before the object that made it. Both pointers are nulled afterwards, so a
  // second call releases nothing twice.
  if (presentation.primary != nullptr) presentation.primary->methods->Release(presentation.primary);
  if (presentation.object != nullptr) presentation.object->methods->Release(presentation.object);
  presentation.primary = nullptr;
  presentation.object = nullptr;
}

StretchAbilities Stretching() {
  // The capability record has grown over the library's versions; the effects word
  // is the fifth one in all of them.
  static constexpr DWORD kSizes[] = {380, 364, 316};
  // Some systems fill in the hardware's record only when the emulation's is asked too.
  DWORD caps[96], emulation[96];
  DdObject* o = presentation.object;
  // Tries the largest record first and falls back to smaller ones for libraries that refuse its
  // size. The biggest, 380 bytes, is 95 words and fits the 96-word buffers. If all three are
  // refused, no stretching is reported.
  for (DWORD size : kSizes) {
    std::memset(caps, 0, sizeof caps);
    std::memset(emulation, 0, sizeof emulation);
    caps[0] = emulation[0] = size;
    if (o->methods->GetCaps(o, caps, emulation) == kOk) return StretchingFromFx(caps[4]);
  }
  return {0, 0};
}

DeviceSurface* ScreenSurface() { return reinterpret_cast<DeviceSurface*>(presentation.primary); }

DeviceSurface* CreateSurface(SurfaceKind kind, const DevicePixelFormat* format, std::uint32_t width,
                             std::uint32_t height) {
  DdSurfaceDescription d = NewDescription();
  d.flags = kDescribeCaps | kDescribeWidth | kDescribeHeight;
  d.width = width;
  d.height = height;
  switch (kind) {
    case SurfaceKind::Overlay: d.caps = kCapsOverlay | kCapsVideoMemory; break;
    case SurfaceKind::OffscreenVideo: d.caps = kCapsOffscreenPlain | kCapsVideoMemory; break;
    case SurfaceKind::OffscreenSystem: d.caps = kCapsOffscreenPlain | kCapsSystemMemory; break;
    // Naming no memory leaves the choice between video and system memory to DirectDraw.
    case SurfaceKind::OffscreenAnywhere: d.caps = kCapsOffscreenPlain; break;
  }
  // Only FourCC formats are passed on. For a null or RGB format the description stays silent, and
  // DirectDraw gives an off-screen surface the display's own pixel format.
  if (format != nullptr && format->fourCC != 0) {
    d.flags |= kDescribePixelFormat;
    d.pixelFormat.size = sizeof d.pixelFormat;
    d.pixelFormat.flags = kPixelFourCC;
    d.pixelFormat.fourCC = format->fourCC;
  }
  DdSurface* surface = nullptr;
  DdObject* o = presentation.object;
  if (o == nullptr || o->methods->CreateSurface(o, &d, &surface, nullptr) != kOk) return nullptr;
  return reinterpret_cast<DeviceSurface*>(surface);
}

void ReleaseSurface(DeviceSurface* surface) {
  if (DdSurface* s = AsDd(surface)) s->methods->Release(s);
}

bool SurfaceFormat(DeviceSurface* surface, DevicePixelFormat* format) {
  DdSurface* s = AsDd(surface);
  if (s == nullptr) return false;
  DdPixelFormat p;
  std::memset(&p, 0, sizeof p);
  p.size = sizeof p;
  if (s->methods->GetPixelFormat(s, &p) != kOk) return false;
  *format = DevicePixelFormat{};
  // For a FourCC surface the colour masks stay zero, as they mean nothing there.
  if ((p.flags & kPixelFourCC) != 0) {
    format->fourCC = p.fourCC;
    format->bits = p.rgbBitCount;
    return true;
  }
  format->bits = (p.flags & kPixelPalette8) != 0 ? 8 : p.rgbBitCount;
  format->red = p.redMask;
  format->green = p.greenMask;
  format->blue = p.blueMask;
  // The mask counts only when the surface declares alpha, because SurfaceFormatOfPixels tells
  // Bgrx32 from Bgra32 by a zero alpha mask.
  format->alpha = (p.flags & kPixelAlpha) != 0 ? p.alphaMask : 0;
  return true;
}

LockStatus Lock(DeviceSurface* surface, DeviceLock* lock) {
  DdSurface* s = AsDd(surface);
  if (s == nullptr) return LockStatus::Failed;
  DdSurfaceDescription d = NewDescription();
  // The null rectangle locks the whole surface, and kLockWait makes DirectDraw wait while a blit
  // keeps the surface busy.
  const HRESULT result = s->methods->Lock(s, nullptr, &d, kLockWait, nullptr);
  // Reported apart from other failures because a lost surface can be locked again after Restore,
  // though its contents are gone.
  if (result == kSurfaceLost) return LockStatus::Lost;
  if (result != kOk || d.surface == nullptr) return LockStatus::Failed;
  const bool planar = (d.pixelFormat.flags & kPixelFourCC) != 0 && d.pixelFormat.fourCC == FourCCYv12;
  *lock = DeviceLock{static_cast<std::uint8_t*>(d.surface), d.pitch, d.width, d.height,
                     planar ? 12u : static_cast<std::uint32_t>(d.pixelFormat.rgbBitCount)};
  return LockStatus::Locked;
}

bool Restore(DeviceSurface* surface) {
  DdSurface* s = AsDd(surface);
  return s != nullptr && s->methods->Restore(s) == kOk;
}

void Unlock(DeviceSurface* surface, void* address) {
  if (DdSurface* s = AsDd(surface)) s->methods->Unlock(s, address);
}

bool Blit(DeviceSurface* source, const DeviceRect& from, const DeviceRect& to) {
  DdSurface* p = presentation.primary;
  if (p == nullptr) return false;
  RECT f = ToRect(from), t = ToRect(to);
  // The target rectangle is in primary surface coordinates, and DirectDraw stretches when the two
  // sizes differ.
  return p->methods->Blt(p, &t, AsDd(source), &f, kBlitWait, nullptr) == kOk;
}

bool FillScreen(const DeviceRect& rect, std::uint32_t colour) {
  DdSurface* p = presentation.primary;
  if (p == nullptr) return false;
  DdBlitEffects fx;
  std::memset(&fx, 0, sizeof fx);
  fx.size = sizeof fx;
  // A raw pixel value in the screen's own format, not a general RGB colour.
  fx.fillColour = colour;
  RECT r = ToRect(rect);
  return p->methods->Blt(p, &r, nullptr, nullptr, kBlitColourFill | kBlitWait, &fx) == kOk;
}

bool SetOverlay(DeviceSurface* overlay, const DeviceRect* from, const DeviceRect* to, bool shown,
                std::uint32_t colourKey) {
  DdSurface* s = AsDd(overlay);
  if (s == nullptr || presentation.primary == nullptr) return false;
  presentation.overlayShown = shown && from != nullptr && to != nullptr;
  // Without both rectangles there is nothing to place, so the overlay is hidden whatever shown
  // says.
  if (from == nullptr || to == nullptr) {
    return s->methods->UpdateOverlay(s, nullptr, presentation.primary, nullptr, kOverlayHide, nullptr) == kOk;
  }
  const DWORD flags = (shown ? kOverlayShow : kOverlayHide) | kOverlayKeyOverride;
  DdOverlayEffects fx;
  std::memset(&fx, 0, sizeof fx);
  fx.size = sizeof fx;
  // Low and high are equal, so the key is exactly one colour: the overlay appears only where the
  // screen holds it. The override flag makes DirectDraw take the key from this record and not from
  // the surface.
  fx.destKey = {colourKey, colourKey};
  RECT f = ToRect(*from), t = ToRect(*to);
  return s->methods->UpdateOverlay(s, &f, presentation.primary, &t, flags, &fx) == kOk;
}

// DrawLayer asks this to decide whether its images lie on the picture or on black.
bool OverlayShowing() { return presentation.overlayShown; }

DeviceClip* CreateWindowClip() {
  DdClipper* clipper = nullptr;
  DdObject* o = presentation.object;
  if (o == nullptr || o->methods->CreateClipper(o, 0, &clipper, nullptr) != kOk) return nullptr;
  return reinterpret_cast<DeviceClip*>(clipper);
}

void BindWindowClip(DeviceClip* clip, DisplayWindow window) {
  // Tied to a window, the clipper follows that window's visible region by itself, so moving or
  // covering the window needs no new clip list.
  if (DdClipper* c = AsDd(clip)) c->methods->SetHWnd(c, 0, static_cast<HWND>(window));
}

void ClipScreen(DeviceClip* clip) {
  // Limits later blits to the primary surface to the clip's region; a null clip removes the limit.
  if (DdSurface* p = presentation.primary) p->methods->SetClipper(p, AsDd(clip));
}

void ReleaseWindowClip(DeviceClip* clip) {
  if (DdClipper* c = AsDd(clip)) c->methods->Release(c);
}

}  // namespace zarn::win32
