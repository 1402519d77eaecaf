// The player's host on Windows: the window class ZarnWin and its window, a message loop
// that never blocks, GDI for black paint and the status line, and message boxes; the
// wide functions throughout, the texts in UTF-8 inside.
#pragma once
#include <windows.h>

#include "player/osd_painter.h"
#include "player/player_host.h"
#include "player/win32/gdi_font.h"

namespace zarn::player::win32 {

class Win32Host final : public PlayerHost {
 public:
  // boxTimeout: milliseconds after which every message box closes by itself (0 never),
  // for unattended runs.
  Win32Host(HINSTANCE instance, std::uint32_t boxTimeout) : instance_(instance), boxTimeout_(boxTimeout) {}
  ~Win32Host() = default;
  Win32Host(const Win32Host&) = delete;
  Win32Host& operator=(const Win32Host&) = delete;

  bool RegisterWindowClass(bool blankCursor) override;
  DisplayWindow CreatePlayerWindow(const WindowLook& look, WindowProcedure& procedure) override;
  void DestroyPlayerWindow() override;
  void MoveWindow(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) override;
  WindowPosition WindowTopLeft() override;
  void RepaintFrame() override;
  void ShowWindowNormally() override;
  void HideWindow() override;
  void InvalidateWithoutErasing(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) override;
  void PaintBlack(const DisplayBuffer* display) override;
  void UpdateAllWindows() override;

  Pump PumpOneMessage() override;
  void PostQuit(int code) override;
  void Inject(InjectedInput input, std::uint32_t character) override;
  void InjectPointer(InjectedPointer input, std::int32_t x, std::int32_t y) override;

  TextExtent MeasureText(const char* text, std::uint32_t length) override;
  void DrawStatusLine(const StatusBand& band, const char* text, const DisplayBuffer* display) override;
  void ShowMessageBox(const char* text, const char* title, BoxIcon icon) override;

  void Sleep(std::uint32_t milliseconds) override;
  // The loop naps in steps paid for by its sleep debt.
  bool WaitsForMessages() const override { return false; }
  void WaitForMessage(std::uint32_t milliseconds) override;
  ScreenSize ReadScreenSize() override;
  SoundDriverInstaller SoundDriver(bool queued) override;
  // The keys beyond the controls table: m (mute), the volume, the seeking keys, the
  // details (i); no full screen.
  bool OffersExtraKeys() override { return true; }
  // The s key's PNG (written without a compression library); the user's pictures folder.
  bool WritePng(const char* path, const std::uint32_t* pixels, std::int32_t pitch, std::int32_t width,
                std::int32_t height) override;
  std::string PicturesFolder() override;
  // The on-screen display in GDI's text, blended over the picture.
  bool ShowOsd(DisplayBuffer* display, const OsdScene& scene, std::uint8_t opacity, std::int32_t clientWidth,
               std::int32_t clientHeight) override;

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  HINSTANCE instance_;
  std::uint32_t boxTimeout_;
  HWND window_ = nullptr;
  WindowProcedure* procedure_ = nullptr;
  HDC paintDc_ = nullptr;  // while the procedure paints
  std::int32_t wheelRest_ = 0;  // of a wheel turned by less than a notch
  GdiFont font_;
  OsdPainter osd_{font_};
};

}  // namespace zarn::player::win32
