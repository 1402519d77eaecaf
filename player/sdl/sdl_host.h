// The player's host on SDL2: an SDL window and its event loop, translated into the
// window procedure's rules (focus, exposure, moves, keys as characters), message boxes
// through SDL (also printed on the standard error stream, and only there when there is
// no display), and the extra keys (full screen, mute, seeking).
#pragma once
#include <SDL2/SDL.h>

#include <string>
#include <vector>

#include "player/player_host.h"
#include "player/osd_painter.h"
#include "player/sdl/text_face.h"

namespace zarn::player::sdl {

class SdlHost final : public PlayerHost {
 public:
  // helpBox: the help box's text (it must outlive the host).
  explicit SdlHost(const char* helpBox) : helpBox_(helpBox) {}
  ~SdlHost();
  SdlHost(const SdlHost&) = delete;
  SdlHost& operator=(const SdlHost&) = delete;

  bool RegisterWindowClass(bool blankCursor) override;
  DisplayWindow CreatePlayerWindow(const WindowLook& look, WindowProcedure& procedure) override;
  void DestroyPlayerWindow() override;
  void MoveWindow(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) override;
  WindowPosition WindowTopLeft() override;
  void RepaintFrame() override {}
  void ShowWindowNormally() override;
  void HideWindow() override;
  void InvalidateWithoutErasing(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override { paintDue_ = true; }
  void PaintBlack(const DisplayBuffer* display) override;
  void UpdateAllWindows() override {}

  Pump PumpOneMessage() override;
  void PostQuit(int code) override;
  void Inject(InjectedInput input, std::uint32_t character) override;
  void InjectPointer(InjectedPointer input, std::int32_t x, std::int32_t y) override;

  TextExtent MeasureText(const char* text, std::uint32_t length) override;
  void DrawStatusLine(const StatusBand& band, const char* text, const DisplayBuffer* display) override;
  void ShowMessageBox(const char* text, const char* title, BoxIcon icon) override;

  void Sleep(std::uint32_t milliseconds) override;
  // The loop waits for the next due time or event instead of napping.
  bool WaitsForMessages() const override { return true; }
  void WaitForMessage(std::uint32_t milliseconds) override;
  ScreenSize ReadScreenSize() override;
  SoundDriverInstaller SoundDriver(bool queued) override;

  bool OffersExtraKeys() override { return true; }
  bool SetFullScreen(bool on) override;
  void ShowMovieName(const char* name) override;
  bool ExplainsInBoxes() override { return true; }
  bool WindowsResize() override { return resizable_; }
  bool ShowOsd(DisplayBuffer* display, const OsdScene& scene, std::uint8_t opacity, std::int32_t clientWidth,
               std::int32_t clientHeight) override;
  ScreenArea WorkArea() override;
  ScreenArea ClientRect() override;
  void PlaceClient(const ScreenArea& client) override;
  bool LoadWindowPlace(ScreenArea* place) override;
  void SaveWindowPlace(const ScreenArea& place) override;
  const char* HelpBoxText() override { return helpBox_; }
  const char* SoundDeviceName() override;
  bool ShowDropPrompt(const char* text) override;
  bool WritePng(const char* path, const std::uint32_t* pixels, std::int32_t pitch, std::int32_t width,
                std::int32_t height) override;
  std::string PicturesFolder() override;

 private:
  bool StartVideo();
  // A driver without a screen or input of its own (offscreen, dummy).
  bool Headless() const;
  void Dispatch(const SDL_Event& event);
  void OnWindowEvent(const SDL_WindowEvent& event);
  void Paint();
  void DrawPrompt();
  void ApplyMoveRule();
  void Borders(int* left, int* top, int* right, int* bottom) const;

  const char* helpBox_;
  std::vector<std::string> dropped_;  // the files of the drop under way
  TextFace face_;
  OsdPainter osd_{face_};
  SDL_Window* window_ = nullptr;
  WindowProcedure* procedure_ = nullptr;
  SDL_Cursor* blankCursor_ = nullptr;
  SDL_Surface* band_ = nullptr;  // the status line is drawn here, then copied to the window
  bool wantBlankCursor_ = false;
  bool videoStarted_ = false;
  bool videoFailed_ = false;
  bool quitPosted_ = false;
  bool paintDue_ = false;
  bool focusGiven_ = false;
  bool moving_ = false;
  bool resizable_ = false;
  const char* prompt_ = nullptr;  // the text of the window that waits for a dropped movie
};

}  // namespace zarn::player::sdl
