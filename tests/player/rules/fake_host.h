// A host whose system the test scripts: the window, its message queue, the clock the
// naps move on, text sizes, failures. It records what the player asked of it, and lets
// the test act as the viewer (keys, focus, dragging the window, closing it).
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "player/player_host.h"
#include "tests/display/fake_display.h"
#include "tests/support/sound_test_driver.h"
#include "tests/support/fake_clock.h"

namespace zarn::test {

class FakeHost final : public player::PlayerHost {
 public:
  FakeHost(FakeClock& clock, FakeDisplay& display) : clock_(clock), display_(display) {}

  // --- The scripted system.
  bool registerFails = false;
  bool createFails = false;
  bool extraKeys = false;
  bool resizes = false;         // the viewer sizes the window (WindowsResize)
  player::ScreenArea workArea;  // none: the whole screen
  player::ScreenArea keptPlace;  // the place the last run left (width 0: none)
  std::vector<player::ScreenArea> savedPlaces;
  // Started without a movie: whether the window can wait for one, and what is dropped on
  // it then (nothing: the viewer closes it).
  bool dropPrompt = false;
  std::vector<std::string> dropOnPrompt;
  bool fullScreenWorks = true;
  bool focusOnShow = true;  // showing the window gives it the focus, as on Windows
  player::ScreenSize screen{640, 480};
  player::TextExtent text{400, 16};
  // The sound driver the player installs (whichever /Z asks for); none when null.
  ScriptedSoundDriver* sound = nullptr;
  bool askedForQueuedSound = false;
  // Past this time the viewer closes the window (a run that would not end).
  std::uint32_t giveUpAfter = 120000;
  // The loop waits for the due time or a message (as on Linux) rather than napping.
  bool waitsForMessages = false;
  // Called after the window is shown for each movie (the count of shows so far).
  std::function<void(FakeHost&, int)> onShow;

  // --- What was done.
  struct Box {
    std::string text, title;
    player::BoxIcon icon;
  };
  std::vector<Box> boxes;
  std::vector<std::string> log;  // window calls in order (see the .cpp)
  struct Status {
    std::uint32_t time;
    std::string text;
  };
  std::vector<Status> statusLines;  // each status line drawn, with the time
  std::vector<std::uint32_t> sleeps;
  std::vector<std::uint32_t> waits;  // each wait for a message, the time asked for
  player::WindowLook look;
  bool blankCursor = false;
  int shows = 0;
  bool destroyed = false;

  // Makes the window anew for another run of the player (the observations stay).
  void StartRun();

  // --- The viewer, through the message queue.
  void PostCharacter(std::uint32_t c);
  void PostFocus(bool gained);
  void PostClose();
  void PostDrag(std::int32_t x, std::int32_t y);
  void PostWheel(std::int32_t steps);
  void PostDrop(std::vector<std::string> names);
  // The viewer drags the window's corner: the client area gets this size.
  void PostResize(std::int32_t clientWidth, std::int32_t clientHeight);

  // The log lines that start with prefix.
  std::vector<std::string> Logged(const std::string& prefix) const;

  // --- PlayerHost.
  bool RegisterWindowClass(bool blank) override;
  DisplayWindow CreatePlayerWindow(const player::WindowLook& look, player::WindowProcedure& procedure) override;
  void DestroyPlayerWindow() override;
  void MoveWindow(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) override;
  player::WindowPosition WindowTopLeft() override;
  void RepaintFrame() override { log.push_back("frame"); }
  void ShowWindowNormally() override;
  void HideWindow() override { log.push_back("hide"); }
  void InvalidateWithoutErasing(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) override;
  void PaintBlack(const DisplayBuffer* display) override;
  void UpdateAllWindows() override { log.push_back("update"); }
  Pump PumpOneMessage() override;
  void PostQuit(int code) override;
  void Inject(player::InjectedInput input, std::uint32_t character) override;
  player::TextExtent MeasureText(const char* text, std::uint32_t length) override;
  void DrawStatusLine(const player::StatusBand& band, const char* text, const DisplayBuffer* display) override;
  void ShowMessageBox(const char* text, const char* title, player::BoxIcon icon) override;
  void Sleep(std::uint32_t milliseconds) override;
  bool WaitsForMessages() const override { return waitsForMessages; }
  void WaitForMessage(std::uint32_t milliseconds) override;
  player::ScreenSize ReadScreenSize() override { return screen; }
  SoundDriverInstaller SoundDriver(bool queued) override;
  bool OffersExtraKeys() override { return extraKeys; }
  bool SetFullScreen(bool on) override;
  bool WindowsResize() override { return resizes; }
  player::ScreenArea WorkArea() override;
  player::ScreenArea ClientRect() override;
  void PlaceClient(const player::ScreenArea& client) override;
  bool LoadWindowPlace(player::ScreenArea* place) override;
  void SaveWindowPlace(const player::ScreenArea& place) override { savedPlaces.push_back(place); }
  bool ExplainsInBoxes() override { return dropPrompt; }
  bool ShowDropPrompt(const char* prompt) override;

 private:
  struct Event {
    enum Kind { Character, FocusGained, FocusLost, Close, Drag, Wheel, Drop, Resize } kind;
    std::uint32_t character = 0;
    std::int32_t x = 0, y = 0;
    std::vector<std::string> names = {};
  };
  void Place(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);

  FakeClock& clock_;
  FakeDisplay& display_;
  player::WindowProcedure* procedure_ = nullptr;
  std::deque<Event> queue_;
  bool quit_ = false;
  bool paintDue_ = false;
  bool focused_ = false;
  bool fullScreen_ = false;
};

}  // namespace zarn::test
