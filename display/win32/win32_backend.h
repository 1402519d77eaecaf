// The Windows back end of the display device: DirectDraw for the primary, overlay and
// off-screen surfaces (win32_presentation.cpp), GDI, the display settings, the window
// and the cursor (win32_screen.cpp).
#pragma once
#include <windows.h>

#include <cstdint>

#include "display/display_device.h"

namespace zarn::win32 {

// DirectDraw.
bool FindLibrary();
// Needs a successful FindLibrary first and returns false without it.
bool CreateObject(DisplayWindow window);
// Call only after CreateObject has succeeded, as the object is used directly. The same holds for
// SetMode, CreatePrimary and FxCaps.
bool SetCooperation(DisplayWindow window, bool exclusive);
bool SetMode(std::uint32_t width, std::uint32_t height, std::uint32_t bits);
bool CreatePrimary();
// Drops the primary surface and the object but keeps the library loaded, so CreateObject can
// follow again without FindLibrary.
void ReleaseObject();
std::uint32_t FxCaps();
// Null until CreatePrimary succeeds and again after ReleaseObject. No reference is added, so the
// caller must not release the result.
DeviceSurface* Primary();
DeviceSurface* CreateSurface(SurfaceKind kind, const DevicePixelFormat* format, std::uint32_t width,
                             std::uint32_t height);
void ReleaseSurface(DeviceSurface* surface);
bool SurfaceFormat(DeviceSurface* surface, DevicePixelFormat* format);
// Fills in the lock only when it returns Locked. Lost is kept apart from Failed because a lost
// surface can be brought back with Restore and locked again.
LockStatus Lock(DeviceSurface* surface, DeviceLock* lock);
bool Restore(DeviceSurface* surface);
void Unlock(DeviceSurface* surface, void* address);
bool Blit(DeviceSurface* source, const DeviceRect& from, const DeviceRect& to);
bool FillPrimary(const DeviceRect& rect, std::uint32_t colour);
// When either rectangle is null, both rectangles and the colour key are left out and only the
// flags take effect.
bool UpdateOverlay(DeviceSurface* overlay, const DeviceRect* from, const DeviceRect* to, std::uint32_t flags,
                   std::uint32_t colourKey);
DeviceClipper* CreateClipper();
void BindClipper(DeviceClipper* clipper, DisplayWindow window);
void SetPrimaryClipper(DeviceClipper* clipper);
void ReleaseClipper(DeviceClipper* clipper);

// GDI, display settings, window, cursor.
void PrimaryOrigin(DisplayWindow window, std::int32_t* x, std::int32_t* y);
ScreenMetrics ReadScreen(DisplayWindow window);
bool ChangeSettings(DisplayWindow window, std::uint32_t width, std::uint32_t height, std::uint32_t bits,
                    std::uint32_t fields);
void RestoreSettings(DisplayWindow window, bool fullScreen);
void EndPresent(DisplayWindow window);
bool ProbeBitFields(DisplayWindow window, std::uint32_t* redMask);
DeviceDib* CreateDib(DisplayWindow window, const DibDescription& description, std::uint8_t** bits);
void StretchDib(DeviceDib* dib, DisplayWindow window, std::int32_t dx, std::int32_t dy, std::int32_t dw,
                std::int32_t dh, std::int32_t sx, std::int32_t sy, std::int32_t sw, std::int32_t sh);
void DestroyDib(DeviceDib* dib);
bool ReadWindow(DisplayWindow window, WindowGeometry* geometry);
bool WindowVisible(DisplayWindow window);
// HasMouse, FindLibrary and CreatePrimary share one signature, and win32_device.cpp fills its
// table by position, so swapping them there would still compile but call the wrong function.
bool HasMouse();
bool CursorPosition(std::int32_t* x, std::int32_t* y);
void CursorSize(std::uint32_t* width, std::uint32_t* height);
std::int32_t ShowCursorRequest(bool show);
DeviceCursor* WindowCursor(DisplayWindow window);
DeviceCursor* SetCursorTo(DeviceCursor* cursor);
DeviceProbe* CreateProbe(DeviceCursor* cursor, std::int32_t x, std::int32_t y);
void ProbeFromScreen(DeviceProbe* probe, std::int32_t* x, std::int32_t* y);
std::uint32_t ReadProbePixel(DeviceProbe* probe, std::int32_t x, std::int32_t y);
void WriteProbePixel(DeviceProbe* probe, std::int32_t x, std::int32_t y, std::uint32_t colour);
void DestroyProbe(DeviceProbe* probe);

}  // namespace zarn::win32
