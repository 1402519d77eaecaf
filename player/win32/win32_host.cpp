/*
 * Connects the player to Windows: it creates the window, pumps its messages and hands the ones
 * that matter to the WindowProcedure given at creation. Messages travel from PumpOneMessage
 * through the static WindowProc, which finds the host stored in the window, to Handle, which
 * translates them into calls on the procedure. window_ and procedure_ tell whether a window is
 * live, and both are cleared when it is destroyed. Injected input mostly goes through the same
 * message queue, so it takes the path of real input. The rest serves painting, message boxes,
 * screenshots and the on-screen display.
 */
#include "player/win32/win32_host.h"

#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "platform/file.h"
#include "platform/threads.h"
#include "platform/wide_name.h"
#include "player/platform_player.h"
#include "player/player_texts.h"
#include "player/png_stored.h"


namespace zarn::player::win32 {

namespace {

// The keys without a character, by their virtual-key codes.
constexpr struct {
  UINT virtualKey;
  std::uint32_t key;
} kKeys[] = {{VK_LEFT, kKeyLeft}, {VK_RIGHT, kKeyRight}, {VK_UP, kKeyUp},
             {VK_DOWN, kKeyDown}, {VK_HOME, kKeyHome}, {VK_END, kKeyEnd}};

std::uint32_t KeyOfVirtualKey(UINT virtualKey) {
  for (const auto& k : kKeys) {
    if (k.virtualKey == virtualKey) return k.key;
  }
  // 0 means the key is not in the table, and WM_KEYDOWN then falls through to the default
  // handling.
  return 0;
}

UINT VirtualKeyOf(std::uint32_t key) {
  for (const auto& k : kKeys) {
    if (k.key == key) return k.virtualKey;
  }
  return 0;
}


using platform::win32::WideText;

// Writes UTF-8 text to the standard error stream: to a console as its characters, to a
// file or pipe as the UTF-8 bytes.
void WriteError(HANDLE error, const char* text, std::size_t length) {
  DWORD mode = 0, written = 0;
  // GetConsoleMode succeeds only for a console handle, which makes it the test for a console as
  // against a file or pipe.
  if (::GetConsoleMode(error, &mode)) {
    const WideText wide(std::string_view(text, length));
    ::WriteConsoleW(error, wide.c_str(), wide.size(), &written, nullptr);
  } else {
    ::WriteFile(error, text, static_cast<DWORD>(length), &written, nullptr);
  }
}

// Where every message box text also goes when the program has a standard error stream
// (started from a console or with its output redirected).
void WriteToStandardError(const char* title, const char* text) {
  HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
  if (error == nullptr || error == INVALID_HANDLE_VALUE) return;
  const std::size_t length = std::strlen(text);
  WriteError(error, title, std::strlen(title));
  WriteError(error, "\n", 1);
  WriteError(error, text, length);
  // Text that does not already end its line gets a newline, so that whatever is written next
  // starts on a fresh one.
  if (length == 0 || text[length - 1] != '\n') WriteError(error, "\n", 1);
}

// #32770 is the window class of system dialogs, message boxes included. Posting IDOK acts like
// pressing OK, and returning TRUE keeps the enumeration going to the thread's other windows.
BOOL CALLBACK CloseMessageBox(HWND window, LPARAM) {
  wchar_t name[16];
  if (::GetClassNameW(window, name, 16) > 0 && std::wcscmp(name, L"#32770") == 0) {
    ::PostMessageW(window, WM_COMMAND, IDOK, 0);
  }
  return TRUE;
}

// A thread timer the box's own message loop runs: closes the boxes of this thread.
void CALLBACK BoxTimeout(HWND, UINT, UINT_PTR id, DWORD) {
  ::KillTimer(nullptr, id);
  ::EnumThreadWindows(::GetCurrentThreadId(), CloseMessageBox, 0);
}

}  // namespace

bool Win32Host::RegisterWindowClass(bool blankCursor) {
  static const WideText className(kWindowClassName);
  WNDCLASSW windowClass{};
  windowClass.style = 0;
  windowClass.lpfnWndProc = &Win32Host::WindowProc;
  windowClass.hInstance = instance_;
  windowClass.hIcon = ::LoadIconW(instance_, MAKEINTRESOURCEW(kIconResource));
  windowClass.hCursor = blankCursor ? ::LoadCursorW(instance_, MAKEINTRESOURCEW(kBlankCursorResource))
                                    : ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // the arrow
  // With no background brush, and WM_ERASEBKGND answered in Handle, Windows never fills the client
  // area before a paint, which would show as flicker.
  windowClass.hbrBackground = nullptr;
  windowClass.lpszMenuName = nullptr;
  windowClass.lpszClassName = className.c_str();
  return ::RegisterClassW(&windowClass) != 0;
}

DisplayWindow Win32Host::CreatePlayerWindow(const WindowLook& look, WindowProcedure& procedure) {
  DWORD extended = look.alwaysOnTop ? WS_EX_TOPMOST : 0;
  // Style 0 gets a caption and the dialog frame, style 2 gets neither, and any other value gets
  // the frame without a caption.
  if (look.windowStyle != 2) extended |= WS_EX_DLGMODALFRAME;
  DWORD style = WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX;
  if (look.windowStyle == 0) style |= WS_CAPTION;
  // CreateWindowExW sends messages before it returns, so the procedure must be in place first.
  // During those messages window_ is still null. The last argument, this, is what WindowProc picks
  // up in WM_NCCREATE.
  procedure_ = &procedure;
  const WideText className(kWindowClassName), title(kWindowTitle);
  window_ = ::CreateWindowExW(extended, className.c_str(), title.c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT, 32, 32,
                              reinterpret_cast<HWND>(look.owner), nullptr, instance_, this);
  if (window_ == nullptr) procedure_ = nullptr;
  return window_;
}

void Win32Host::DestroyPlayerWindow() {
  // DestroyWindow delivers WM_DESTROY before it returns, and Handle clears window_ there, so a
  // second call does nothing.
  if (window_ != nullptr) ::DestroyWindow(window_);
}

void Win32Host::MoveWindow(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
  ::SetWindowPos(window_, nullptr, x, y, width, height, SWP_NOZORDER);
}

WindowPosition Win32Host::WindowTopLeft() {
  RECT r{};
  if (window_ != nullptr) ::GetWindowRect(window_, &r);
  return {r.left, r.top};
}

void Win32Host::RepaintFrame() {
  // A wParam of 1 asks for the whole frame to be repainted, not just a region of it.
  if (window_ != nullptr) ::SendMessageW(window_, WM_NCPAINT, 1, 0);
}

void Win32Host::ShowWindowNormally() {
  if (window_ != nullptr) ::ShowWindow(window_, SW_SHOWNORMAL);
}

void Win32Host::HideWindow() {
  if (window_ != nullptr) ::ShowWindow(window_, SW_HIDE);
}

void Win32Host::InvalidateWithoutErasing(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
  const RECT r{x, y, x + width, y + height};
  if (window_ != nullptr) ::InvalidateRect(window_, &r, FALSE);
}

void Win32Host::PaintBlack(const DisplayBuffer*) {
  // The context exists only while Handle is inside OnPaint; a call at any other time paints
  // nothing.
  if (paintDc_ == nullptr) return;
  const RECT all{0, 0, 4096, 4096};
  ::FillRect(paintDc_, &all, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
}

void Win32Host::UpdateAllWindows() { ::RedrawWindow(nullptr, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN); }

PlayerHost::Pump Win32Host::PumpOneMessage() {
  MSG message;
  // PeekMessageW returns at once when the queue is empty, so the caller's loop keeps running
  // between messages.
  if (!::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) return Pump::Empty;
  if (message.message == WM_QUIT) return Pump::Quit;
  ::TranslateMessage(&message);
  ::DispatchMessageW(&message);
  return Pump::Dispatched;
}

void Win32Host::PostQuit(int code) { ::PostQuitMessage(code); }

void Win32Host::Inject(InjectedInput input, std::uint32_t character) {
  if (window_ == nullptr) return;
  switch (input) {
    case InjectedInput::Character:
      // Values below 0x10000 are posted as characters. Larger ones are looked up among the seeking
      // keys and posted as key presses, and one that is not in the table is dropped.
      if (character < 0x10000) {
        ::PostMessageW(window_, WM_CHAR, character, 1);
      } else if (const UINT key = VirtualKeyOf(character)) {
        ::PostMessageW(window_, WM_KEYDOWN, key, 1);
      }
      break;
    // SetFocus acts immediately, whereas the character and close inputs wait in the queue until
    // they are pumped.
    case InjectedInput::FocusLost: ::SetFocus(nullptr); break;
    case InjectedInput::FocusGained: ::SetFocus(window_); break;
    case InjectedInput::Close: ::PostMessageW(window_, WM_CLOSE, 0, 0); break;
  }
}

void Win32Host::InjectPointer(InjectedPointer input, std::int32_t x, std::int32_t y) {
  if (window_ == nullptr || input == InjectedPointer::None) return;
  // For the wheel, x counts notches: -2 becomes -240 in the high word, which Handle reads back as
  // a signed value and divides into -2 again.
  if (input == InjectedPointer::Wheel) {
    ::PostMessageW(window_, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(x * WHEEL_DELTA)), 0);
    return;
  }
  // The move is posted ahead of the button messages, so a click arrives with the pointer already
  // at its place.
  const LPARAM place = MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y));
  ::PostMessageW(window_, WM_MOUSEMOVE, 0, place);
  if (input == InjectedPointer::Click) {
    ::PostMessageW(window_, WM_LBUTTONDOWN, MK_LBUTTON, place);
    ::PostMessageW(window_, WM_LBUTTONUP, 0, place);
  }
}

TextExtent Win32Host::MeasureText(const char* text, std::uint32_t length) {
  SIZE size{};
  // With no window yet, GetDC(nullptr) gives the screen's context, so text can be measured before
  // the window exists. If no context is available the extent is 0 x 0.
  if (HDC dc = ::GetDC(window_)) {
    ::GetTextExtentPoint32A(dc, text, static_cast<int>(length), &size);
    ::ReleaseDC(window_, dc);
  }
  return {size.cx, size.cy};
}

void Win32Host::DrawStatusLine(const StatusBand& band, const char* text, const DisplayBuffer*) {
  HDC dc = ::GetDC(window_);
  if (dc == nullptr) return;
  ::SetTextColor(dc, RGB(255, 255, 0));
  ::SetBkColor(dc, RGB(0, 0, 0));
  ::SetTextAlign(dc, TA_CENTER | TA_TOP);
  // The opaque option fills this whole rectangle with the background colour, wiping the previous
  // text. Centred alignment makes the x passed below the middle of the text: 320 for a band 640
  // wide.
  const RECT r{0, band.top, band.width, band.top + band.height};
  ::ExtTextOutA(dc, band.width / 2, band.top, ETO_OPAQUE, &r, text, static_cast<UINT>(std::strlen(text)), nullptr);
  ::ReleaseDC(window_, dc);
}

void Win32Host::ShowMessageBox(const char* text, const char* title, BoxIcon icon) {
  WriteToStandardError(title, text);
  // The timer has to be set first, since MessageBoxW does not return until the box is closed.
  if (boxTimeout_ != 0) ::SetTimer(nullptr, 0, boxTimeout_, &BoxTimeout);
  const WideText wideText(text), wideTitle(title);
  ::MessageBoxW(nullptr, wideText.c_str(), wideTitle.c_str(),
                MB_OK | (icon == BoxIcon::Error ? MB_ICONERROR : MB_ICONINFORMATION));
}

void Win32Host::Sleep(std::uint32_t milliseconds) { platform::SleepMilliseconds(milliseconds); }

// With no handles to wait for, this returns on new input or when the time is up, whichever comes
// first.
void Win32Host::WaitForMessage(std::uint32_t milliseconds) {
  ::MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds, QS_ALLINPUT);
}

ScreenSize Win32Host::ReadScreenSize() {
  return {::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
}

SoundDriverInstaller Win32Host::SoundDriver(bool queued) { return PlatformSoundDriver(queued); }

// Through a file beside it that takes its place once whole.
bool Win32Host::WritePng(const char* path, const std::uint32_t* pixels, std::int32_t pitch, std::int32_t width,
                         std::int32_t height) {
  const std::string fresh = std::string(path) + ".part";
  std::FILE* file = platform::OpenStdioFile(fresh.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = WriteStoredPng(file, pixels, pitch, width, height);
  const bool closed = std::fclose(file) == 0;
  const platform::win32::WideFileName from(fresh.c_str()), to(path);
  // The file is closed before it is moved, and the result of closing counts because buffered data
  // may fail to reach the disk only then. On any failure the partial file is deleted and a picture
  // already at path is left as it was.
  if (!written || !closed || !::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    ::DeleteFileW(from.c_str());
    return false;
  }
  return true;
}

std::string Win32Host::PicturesFolder() {
  wchar_t folder[MAX_PATH];
  // An empty string tells the caller that no folder was found.
  if (::SHGetFolderPathW(nullptr, CSIDL_MYPICTURES, nullptr, SHGFP_TYPE_CURRENT, folder) != S_OK) return {};
  char utf8[4 * MAX_PATH];
  const std::uint32_t needed =
      platform::win32::Utf8FromWide(folder, static_cast<std::uint32_t>(std::wcslen(folder)), utf8, sizeof utf8);
  return needed < sizeof utf8 ? std::string(utf8) : std::string();
}

bool Win32Host::ShowOsd(DisplayBuffer* display, const OsdScene& scene, std::uint8_t opacity, std::int32_t clientWidth,
                        std::int32_t clientHeight) {
  if (!font_.usable() || display == nullptr) return false;
  return SetDisplayLayer(display, osd_.Paint(scene, opacity, clientWidth, clientHeight)) != 0;
}

LRESULT CALLBACK Win32Host::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The host pointer is stored here. Messages that arrive earlier find none and get the default
  // handling, as do those that follow WM_DESTROY, once procedure_ is null.
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* host = reinterpret_cast<Win32Host*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (host == nullptr || host->procedure_ == nullptr) return ::DefWindowProcW(window, message, wParam, lParam);
  return host->Handle(window, message, wParam, lParam);
}

LRESULT Win32Host::Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The reference is taken before the switch because WM_DESTROY clears procedure_ and still has to
  // call OnDestroy.
  WindowProcedure& procedure = *procedure_;
  switch (message) {
    case WM_DESTROY:
      window_ = nullptr;
      procedure_ = nullptr;
      procedure.OnDestroy();
      return 0;
    case WM_SETFOCUS: procedure.OnSetFocus(); break;
    case WM_KILLFOCUS: procedure.OnKillFocus(); break;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      // BeginPaint also marks the area as painted; without it Windows would go on sending
      // WM_PAINT.
      paintDc_ = ::BeginPaint(window, &paint);
      procedure.OnPaint();
      ::EndPaint(window, &paint);
      paintDc_ = nullptr;
      return 0;
    }
    case WM_ERASEBKGND: return 1;
    case WM_WINDOWPOSCHANGING: {
      auto* position = reinterpret_cast<WINDOWPOS*>(lParam);
      std::int32_t x = position->x, y = position->y;
      // This message comes before the move takes effect, so the coordinates written back are the
      // ones used. The last argument is true when the window is not being moved and x and y carry
      // no meaning.
      procedure.OnPositionChanging(&x, &y, (position->flags & SWP_NOMOVE) != 0);
      position->x = x;
      position->y = y;
      break;
    }
    case WM_WINDOWPOSCHANGED: procedure.OnPositionChanged(); break;
    case WM_CHAR: procedure.OnCharacter(static_cast<std::uint32_t>(wParam)); return 1;
    case WM_KEYDOWN:
      // The keys that make no character: the seeking keys.
      if (const std::uint32_t key = KeyOfVirtualKey(static_cast<UINT>(wParam))) {
        procedure.OnCharacter(key);
        return 0;
      }
      break;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
      // Client coordinates, signed (a captured pointer may lie left of or above it).
      procedure.OnPointer(static_cast<std::int16_t>(LOWORD(lParam)), static_cast<std::int16_t>(HIWORD(lParam)),
                          message == WM_LBUTTONDOWN);
      return 0;
    case WM_MOUSEWHEEL: {
      // Whole notches; a finer wheel's turns add up to them.
      wheelRest_ += static_cast<std::int16_t>(HIWORD(wParam));
      // Three turns of 50 add up to 150: one notch of 120 is reported and 30 is kept. Division
      // rounds towards zero, so -150 likewise gives -1 and keeps -30.
      const std::int32_t notches = wheelRest_ / WHEEL_DELTA;
      wheelRest_ -= notches * WHEEL_DELTA;
      if (notches != 0) procedure.OnWheel(notches);
      return 0;
    }
    default: break;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace zarn::player::win32
