// GDI and the user interface: the screen and the display settings, the DIB section in
// a memory device context, the window's geometry, the cursor and the probe window of
// the cursor test.
#include <cstring>
#include <new>

#include "display/win32/win32_backend.h"

namespace zarn::win32 {

namespace {

// Holds what one window bitmap needs until it is destroyed: the memory device context, the DIB
// section selected into it, and the object that selection displaced. The DeviceBitmap pointers
// given to callers are really pointers to this.
struct Dib {
  HDC memory;
  HBITMAP bitmap;
  HGDIOBJ previous;
};

// A bitmap description with room for 256 colour entries (or three masks).
struct BitmapInfo256 {
  BITMAPINFOHEADER header;
  // Must directly follow the header, since the whole struct is passed to GDI as a BITMAPINFO.
  DWORD colours[256];
};

constexpr const char* kProbeClass = "MouseTypeWind";

LRESULT CALLBACK ProbeProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      // The empty paint pair validates the update region, so WM_PAINT stops coming, and draws
      // nothing over the pixels the probe functions set.
      PAINTSTRUCT paint;
      BeginPaint(window, &paint);
      EndPaint(window, &paint);
      return 0;
    }
    // Nonzero tells Windows the background is already erased, so DefWindowProcA gets no chance to
    // fill it.
    case WM_ERASEBKGND: return 1;
    case WM_DESTROY: return 0;
    default: return DefWindowProcA(window, message, wParam, lParam);
  }
}

}  // namespace

void ScreenSurfaceOrigin(DisplayWindow, std::int32_t* x, std::int32_t* y) { *x = *y = 0; }

ScreenMetrics ReadScreen(DisplayWindow window) {
  ScreenMetrics m{static_cast<std::uint32_t>(GetSystemMetrics(SM_CXSCREEN)),
                  static_cast<std::uint32_t>(GetSystemMetrics(SM_CYSCREEN)), 0};
  HWND hwnd = static_cast<HWND>(window);
  if (HDC dc = GetDC(hwnd)) {
    // Depth is planes times bits per plane: 1 plane of 16 gives 16. Without a device context it
    // stays 0.
    m.bits = static_cast<std::uint32_t>(GetDeviceCaps(dc, PLANES) * GetDeviceCaps(dc, BITSPIXEL));
    ReleaseDC(hwnd, dc);
  }
  return m;
}

bool SwitchScreenMode(DisplayWindow, std::uint32_t width, std::uint32_t height, std::uint32_t bits) {
  // Windows reads only the members flagged here, so a depth of 0 is not requested as such; only
  // the size is.
  const DWORD fields = bits != 0 ? DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT : DM_PELSWIDTH | DM_PELSHEIGHT;
  DEVMODEA mode;
  std::memset(&mode, 0, sizeof mode);
  mode.dmSize = 148;
  mode.dmFields = fields;
  mode.dmBitsPerPel = bits;
  mode.dmPelsWidth = width;
  mode.dmPelsHeight = height;
  // CDS_FULLSCREEN makes the change temporary and leaves the stored settings alone. Any other
  // result, such as one asking for a restart, counts as failure.
  return ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL;
}

// A null mode brings back the settings stored in the registry, which SwitchScreenMode never
// alters.
void RestoreScreenMode(DisplayWindow, bool temporary) { ChangeDisplaySettingsA(nullptr, temporary ? CDS_FULLSCREEN : 0); }

// GDI queues drawing calls per thread; flushing pushes out a StretchBlt that may still be waiting.
void EndPresent(DisplayWindow) { GdiFlush(); }

// Asks GDI how a bitmap compatible with the window is laid out, using a 1 by 1 sample. redMask is
// written only when the result is true.
bool ScreenBitFields(DisplayWindow window, std::uint32_t* redMask) {
  HWND hwnd = static_cast<HWND>(window);
  HDC dc = GetDC(hwnd);
  if (dc == nullptr) return false;
  bool fields = false;
  if (HBITMAP bitmap = CreateCompatibleBitmap(dc, 1, 1)) {
    BitmapInfo256 info;
    // The zeroed biBitCount matters: it makes the first GetDIBits call describe the bitmap instead
    // of returning colours.
    std::memset(&info, 0, sizeof info);
    info.header.biSize = sizeof info.header;
    // The first call fills in the header, the second the masks.
    GetDIBits(dc, bitmap, 0, 1, nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    GetDIBits(dc, bitmap, 0, 1, nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    if (info.header.biCompression == BI_BITFIELDS) {
      fields = true;
      *redMask = info.colours[0];
    }
    DeleteObject(bitmap);
  }
  ReleaseDC(hwnd, dc);
  return fields;
}

// The window bitmap is a top-down DIB section selected into a memory device context.
DeviceBitmap* CreateBitmap(DisplayWindow window, const BitmapLayout& layout, std::uint8_t** bits) {
  HWND hwnd = static_cast<HWND>(window);
  HDC windowDC = GetDC(hwnd);
  if (windowDC == nullptr) return nullptr;
  HDC memory = CreateCompatibleDC(windowDC);
  // The window's context served only as the model for the memory one, so it can go back at once.
  ReleaseDC(hwnd, windowDC);
  if (memory == nullptr) return nullptr;
  BitmapInfo256 info;
  std::memset(&info, 0, sizeof info);
  info.header.biSize = sizeof info.header;
  info.header.biWidth = layout.width;
  // Negative height puts the top row first: 480 rows are passed as -480, and *bits then points at
  // the top-left pixel.
  info.header.biHeight = -layout.height;
  info.header.biPlanes = 1;
  info.header.biBitCount = static_cast<WORD>(layout.bitsPerPixel);
  info.header.biCompression = layout.bitFields ? BI_BITFIELDS : BI_RGB;
  info.colours[0] = layout.red;
  info.colours[1] = layout.green;
  info.colours[2] = layout.blue;
  void* pixels = nullptr;
  HBITMAP bitmap = CreateDIBSection(memory, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &pixels, nullptr, 0);
  auto* dib = bitmap != nullptr && pixels != nullptr ? new (std::nothrow) Dib{memory, bitmap, nullptr} : nullptr;
  // Shared exit for a failed section or allocation. The bitmap is not selected yet, so it can be
  // deleted directly.
  if (dib == nullptr) {
    if (bitmap != nullptr) DeleteObject(bitmap);
    DeleteDC(memory);
    return nullptr;
  }
  // The displaced object is kept for DestroyBitmap. The pixels belong to the section, so *bits is
  // valid only until then.
  dib->previous = SelectObject(memory, bitmap);
  *bits = static_cast<std::uint8_t*>(pixels);
  return reinterpret_cast<DeviceBitmap*>(dib);
}

void StretchBitmap(DeviceBitmap* device, DisplayWindow window, const DeviceRect& to, const DeviceRect& from) {
  auto* dib = reinterpret_cast<Dib*>(device);
  HWND hwnd = static_cast<HWND>(window);
  HDC dc = dib != nullptr ? GetDC(hwnd) : nullptr;
  if (dc == nullptr) return;
  // Shrinking drops rows and columns instead of merging their colours. Right and bottom are
  // exclusive: left 10 and right 330 give a width of 320.
  SetStretchBltMode(dc, COLORONCOLOR);
  StretchBlt(dc, to.left, to.top, to.right - to.left, to.bottom - to.top, dib->memory, from.left, from.top,
             from.right - from.left, from.bottom - from.top, SRCCOPY);
  ReleaseDC(hwnd, dc);
}

void DestroyBitmap(DeviceBitmap* device) {
  auto* dib = reinterpret_cast<Dib*>(device);
  if (dib == nullptr) return;
  // The order matters: a bitmap still selected into a context cannot be deleted, so the old object
  // goes back first.
  SelectObject(dib->memory, dib->previous);
  DeleteObject(dib->bitmap);
  DeleteDC(dib->memory);
  delete dib;
}

bool ReadWindow(DisplayWindow window, WindowGeometry* g) {
  HWND hwnd = static_cast<HWND>(window);
  RECT outer, client;
  POINT origin{0, 0};
  // The client rectangle is relative to itself, so its screen position comes from mapping (0, 0).
  // On failure g stays untouched.
  if (!GetWindowRect(hwnd, &outer) || !GetClientRect(hwnd, &client) || !ClientToScreen(hwnd, &origin)) return false;
  *g = WindowGeometry{outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top,
                      origin.x, origin.y, client.right - client.left, client.bottom - client.top};
  return true;
}

bool WindowVisible(DisplayWindow window) { return IsWindowVisible(static_cast<HWND>(window)) != FALSE; }

bool HasMouse() { return GetSystemMetrics(SM_MOUSEPRESENT) != 0; }

bool CursorPosition(std::int32_t* x, std::int32_t* y) {
  POINT p;
  if (!GetCursorPos(&p)) return false;
  *x = p.x;
  *y = p.y;
  return true;
}

void CursorSize(std::uint32_t* width, std::uint32_t* height) {
  *width = static_cast<std::uint32_t>(GetSystemMetrics(SM_CXCURSOR));
  *height = static_cast<std::uint32_t>(GetSystemMetrics(SM_CYCURSOR));
}

// Returns the new display counter, not a flag: the cursor shows while it is 0 or more, so hides
// and shows must balance.
std::int32_t ShowCursorRequest(bool show) { return ShowCursor(show ? TRUE : FALSE); }

DeviceCursor* WindowCursor(DisplayWindow window) {
  return reinterpret_cast<DeviceCursor*>(GetClassLongPtrA(static_cast<HWND>(window), GCLP_HCURSOR));
}

DeviceCursor* SetCursorTo(DeviceCursor* cursor) {
  return reinterpret_cast<DeviceCursor*>(SetCursor(reinterpret_cast<HCURSOR>(cursor)));
}

DeviceProbe* CreateProbe(DeviceCursor* cursor, std::int32_t x, std::int32_t y) {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSA type;
  std::memset(&type, 0, sizeof type);
  type.style = 0x200;
  type.lpfnWndProc = ProbeProcedure;
  type.hInstance = instance;
  // As the class cursor, it is what DefWindowProcA sets while the pointer is over the probe.
  type.hCursor = reinterpret_cast<HCURSOR>(cursor);
  type.lpszClassName = kProbeClass;
  RegisterClassA(&type);
  HWND probe = CreateWindowExA(WS_EX_TOPMOST, kProbeClass, "", WS_POPUP | WS_VISIBLE, x, y, 32, 32, nullptr, nullptr,
                               instance, nullptr);
  if (probe == nullptr) {
    UnregisterClassA(kProbeClass, instance);
    return nullptr;
  }
  MSG message;
  // Removes nothing from the queue, but lets messages sent to the new window be delivered before
  // the caller uses it.
  PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);
  return reinterpret_cast<DeviceProbe*>(probe);
}

void ProbeFromScreen(DeviceProbe* probe, std::int32_t* x, std::int32_t* y) {
  POINT p{*x, *y};
  // The popup has no border, so a probe at (100, 50) turns screen point (110, 60) into (10, 10).
  ScreenToClient(reinterpret_cast<HWND>(probe), &p);
  *x = p.x;
  *y = p.y;
}

// The colour has red in the lowest byte, so pure red is 0x0000FF. A result of 0 means black or no
// device context.
std::uint32_t ReadProbePixel(DeviceProbe* probe, std::int32_t x, std::int32_t y) {
  HWND hwnd = reinterpret_cast<HWND>(probe);
  HDC dc = GetDC(hwnd);
  if (dc == nullptr) return 0;
  const COLORREF colour = GetPixel(dc, x, y);
  ReleaseDC(hwnd, dc);
  return colour;
}

void WriteProbePixel(DeviceProbe* probe, std::int32_t x, std::int32_t y, std::uint32_t colour) {
  HWND hwnd = reinterpret_cast<HWND>(probe);
  if (HDC dc = GetDC(hwnd)) {
    SetPixel(dc, x, y, colour);
    ReleaseDC(hwnd, dc);
  }
}

void DestroyProbe(DeviceProbe* probe) {
  // The window goes first, because a class cannot be unregistered while a window of it exists.
  DestroyWindow(reinterpret_cast<HWND>(probe));
  UnregisterClassA(kProbeClass, GetModuleHandleA(nullptr));
}

}  // namespace zarn::win32
