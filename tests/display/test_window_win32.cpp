/*
 * Shows test pictures in a real pop-up window and reads its client area back through GDI.
 * StartTestWindows registers the window class that CreateWindowExA names, so it has to run first.
 * A window outlives the test that used it: its wrapper's destructor puts the handle in a shared
 * list, and Create takes from that list before it makes a new window. Create and Resize both pump
 * the waiting messages before they return.
 */
#include <windows.h>

#include <cstring>
#include <vector>

#include "tests/display/test_window.h"

namespace zarn::test {

namespace {

constexpr const char* kClass = "ZarnDisplayTestWindow";

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Reports the background as erased, so the default procedure does no erasing and the presented
  // picture stays.
  if (message == WM_ERASEBKGND) return 1;
  return DefWindowProcA(window, message, wParam, lParam);
}

// Windows of tests that ended. Under Wine without a window manager, taking a shown
// window off the screen (hiding, destroying, moving it away) waits two seconds for a
// window manager to answer; so windows stay where they are, are given to the next test
// and end with the process.
std::vector<HWND> spareWindows;

class Win32Window : public TestWindow {
 public:
  explicit Win32Window(HWND window) : window_(window) {}
  ~Win32Window() override { spareWindows.push_back(window_); }
  DisplayWindow handle() const override { return window_; }
  void Pump() override {
    MSG message;
    // The null window takes messages for every window of this thread, spare ones included. A
    // WM_PAINT stays pending until its window is validated, which DefWindowProcA does; otherwise
    // this loop would not end.
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }
  void Resize(std::uint32_t width, std::uint32_t height) override {
    SetWindowPos(window_, nullptr, 0, 0, static_cast<int>(width), static_cast<int>(height),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    Pump();
  }
  std::vector<std::uint32_t> ReadClient(std::uint32_t width, std::uint32_t height) override {
    std::vector<std::uint32_t> pixels;
    HDC windowDC = GetDC(window_);
    if (windowDC == nullptr) return pixels;
    HDC memory = CreateCompatibleDC(windowDC);
    BITMAPINFO info;
    std::memset(&info, 0, sizeof info);
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = static_cast<LONG>(width);
    // A negative height stores the top row first. Rows of 32-bit pixels have no padding, so the
    // bits can be copied as width * height consecutive words.
    info.bmiHeader.biHeight = -static_cast<LONG>(height);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap != nullptr && bits != nullptr) {
      HGDIOBJ previous = SelectObject(memory, bitmap);
      if (BitBlt(memory, 0, 0, static_cast<int>(width), static_cast<int>(height), windowDC, 0, 0, SRCCOPY)) {
        // GDI may batch its drawing, so the copy has to be finished before the bits are read
        // directly.
        GdiFlush();
        const auto* words = static_cast<const std::uint32_t*>(bits);
        pixels.assign(words, words + std::size_t{width} * height);
        for (std::uint32_t& p : pixels) p &= 0xFFFFFF;
      }
      // A bitmap cannot be deleted while it is selected into a device context, so the previous one
      // goes back first.
      SelectObject(memory, previous);
      DeleteObject(bitmap);
    }
    DeleteDC(memory);
    ReleaseDC(window_, windowDC);
    return pixels;
  }

 private:
  HWND window_;
};

}  // namespace

bool StartTestWindows(const char*, std::string* why) {
  WNDCLASSA type;
  std::memset(&type, 0, sizeof type);
  type.lpfnWndProc = Procedure;
  type.hInstance = GetModuleHandleA(nullptr);
  type.hCursor = LoadCursor(nullptr, IDC_ARROW);
  type.lpszClassName = kClass;
  // The class is never unregistered, so a second start in the same process finds it there, which
  // counts as success.
  if (RegisterClassA(&type) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    *why = "cannot register a window class";
    return false;
  }
  return true;
}

void StopTestWindows() {}

std::unique_ptr<TestWindow> TestWindow::Create(std::int32_t x, std::int32_t y, std::uint32_t width,
                                               std::uint32_t height, std::string* why) {
  // A pop-up window has no frame: the client area is the window.
  if (!spareWindows.empty()) {
    HWND window = spareWindows.back();
    spareWindows.pop_back();
    // A spare window still has the last test's place and size. Putting it on top keeps other spare
    // windows from covering the pixels that ReadClient copies.
    SetWindowPos(window, HWND_TOP, x, y, static_cast<int>(width), static_cast<int>(height), SWP_SHOWWINDOW);
    auto made = std::make_unique<Win32Window>(window);
    made->Pump();
    return made;
  }
  HWND window = CreateWindowExA(0, kClass, "Zarn display test", WS_POPUP | WS_VISIBLE, x, y, static_cast<int>(width),
                                static_cast<int>(height), nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  if (window == nullptr) {
    *why = "cannot create a window";
    return nullptr;
  }
  auto made = std::make_unique<Win32Window>(window);
  made->Pump();
  return made;
}

}  // namespace zarn::test
