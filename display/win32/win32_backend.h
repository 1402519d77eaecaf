// The Windows back end of the display device: DirectDraw for the primary, overlay and
// off-screen surfaces (win32_presentation.cpp), GDI, the display settings, the window
// and the cursor (win32_screen.cpp), the layer over the video (win32_layer.cpp).
#pragma once
#include <windows.h>

#include <cstdint>

#include "display/display_device.h"

namespace zarn::win32 {

// DirectDraw: the surface service, the screen surface, overlays, off-screen surfaces,
// the clipper (win32_presentation.cpp).
bool FindService();
bool OpenService(DisplayWindow window);
bool SetScreenUse(DisplayWindow window, bool exclusive);
bool SetScreenMode(std::uint32_t width, std::uint32_t height, std::uint32_t bits);
bool OpenScreenSurface();
void CloseService();
StretchAbilities Stretching();
DeviceSurface* ScreenSurface();
DeviceSurface* CreateSurface(SurfaceKind kind, const DevicePixelFormat* format, std::uint32_t width,
                             std::uint32_t height);
void ReleaseSurface(DeviceSurface* surface);
bool SurfaceFormat(DeviceSurface* surface, DevicePixelFormat* format);
LockStatus Lock(DeviceSurface* surface, DeviceLock* lock);
bool Restore(DeviceSurface* surface);
void Unlock(DeviceSurface* surface, void* address);
bool Blit(DeviceSurface* source, const DeviceRect& from, const DeviceRect& to);
bool FillScreen(const DeviceRect& rect, std::uint32_t colour);
bool SetOverlay(DeviceSurface* overlay, const DeviceRect* from, const DeviceRect* to, bool shown,
                std::uint32_t colourKey);
DeviceClip* CreateWindowClip();
void BindWindowClip(DeviceClip* clip, DisplayWindow window);
void ClipScreen(DeviceClip* clip);
void ReleaseWindowClip(DeviceClip* clip);
// Whether an overlay is shown on the screen now.
bool OverlayShowing();

// GDI, display settings, window, cursor (win32_screen.cpp).
void ScreenSurfaceOrigin(DisplayWindow window, std::int32_t* x, std::int32_t* y);
ScreenMetrics ReadScreen(DisplayWindow window);
bool SwitchScreenMode(DisplayWindow window, std::uint32_t width, std::uint32_t height, std::uint32_t bits);
void RestoreScreenMode(DisplayWindow window, bool temporary);
void EndPresent(DisplayWindow window);
bool ScreenBitFields(DisplayWindow window, std::uint32_t* redMask);
DeviceBitmap* CreateBitmap(DisplayWindow window, const BitmapLayout& layout, std::uint8_t** bits);
void StretchBitmap(DeviceBitmap* bitmap, DisplayWindow window, const DeviceRect& to, const DeviceRect& from);
void DestroyBitmap(DeviceBitmap* bitmap);
bool ReadWindow(DisplayWindow window, WindowGeometry* geometry);
bool WindowVisible(DisplayWindow window);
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

// The layer over the video, blended onto the window with GDI (win32_layer.cpp).
// ForgetLayer lets go of its copies.
void DrawLayer(DisplayWindow window, const DisplayLayer* layer, const DeviceRect& picture);
void ForgetLayer();

}  // namespace zarn::win32
