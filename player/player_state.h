// The running player: its state and the steps of its run, shared by the files that
// implement them (start-up and end, opening a movie, showing it, the idle loop, the
// window procedure).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/accounting.h"
#include "core/movie_face.h"
#include "display/display_buffer.h"
#include "platform/file.h"
#include "player/frame_trace.h"
#include "player/input_script.h"
#include "player/movie_names.h"
#include "player/player.h"
#include "player/player_host.h"
#include "player/target_size.h"

namespace zarn::player {

class Player final : public WindowProcedure {
 public:
  Player(PlayerHost& host, const PlayerRun& run) : host_(host), run_(run) {}
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  int Run();

  // --- WindowProcedure (window_procedure.cpp).
  void OnDestroy() override;
  void OnSetFocus() override;
  void OnKillFocus() override;
  void OnPaint() override;
  void OnPositionChanging(std::int32_t* x, std::int32_t* y, bool noMove) override;
  void OnPositionChanged() override;
  void OnCharacter(std::uint32_t character) override;
  void OnWheel(std::int32_t steps) override;
  void OnDoubleClick() override;
  void OnDrop(const char* const* names, std::uint32_t count) override;
  void OnResized(std::int32_t clientWidth, std::int32_t clientHeight) override;
  void OnPointer(std::int32_t x, std::int32_t y, bool pressed) override;

 private:
  // player_run.cpp: start-up, the end, and giving everything back.
  int StartUp();
  bool MakeWindow();
  bool WaitForDroppedMovie();
  int End();
  void Fail(const char* text, const char* title);
  void CloseCurrentMovie();
  void CloseDisplays();

  // movie_opening.cpp: opening the movie from its source.
  bool OpenFromSource();

  // movie_showing.cpp: everything from the open movie to its first frame due (target
  // size, display buffer, window placement, background), and the full-screen layout.
  bool StartMovie();
  bool OpenDisplay(std::uint32_t flags);
  void PlaceForMovie();
  void LayOutFullScreen();
  void FitPicture(std::int32_t areaWidth, std::int32_t areaHeight);
  void KeepWithinWorkArea();
  bool RestorePlace();
  void RememberPlace();
  void InvalidatePicture();

  // idle_loop.cpp: the loop and its steps.
  int Loop();
  bool EndMovie();
  bool SwitchToNextMovie();
  void WaitForTurn();
  void FrameStep();
  void EndOfPass();
  void DrawStatusLine();
  void InjectDueInput();
  void TellCutShort();

  // window_procedure.cpp: the keys beyond the controls table.
  void ToggleFullScreen();
  void ToggleMute();
  void ChangeVolume(std::int32_t percent);
  void ApplyVolume();

  // osd_control.cpp: the on-screen display: what brings it up, keeping it on the
  // picture, and the picture shown again while the movie stands still.
  bool RefreshOsd();
  void Repaint();
  void Flash(const std::string& message);
  void FlashPosition(std::uint32_t frame);
  void ToggleDetails();
  void TakeScreenshot();
  std::vector<std::string> DetailsLines() const;

  // seeking.cpp: the seeking keys, and the movie put exactly on a frame.
  void SeekKey(std::uint32_t key);
  void SeekToFrame(std::uint32_t frame);

  PlayerHost& host_;
  const PlayerRun& run_;
  PlayerOptions options_;
  OptionString savedList_;  // the whole list, restored for each further pass
  OptionString names_;      // the names still to play in this pass
  OptionString name_;       // the current movie's name
  MovieSource source_;
  bool sourceResolved_ = false;  // source_ is the current name's
  std::uint32_t movieDisplayFlags_ = 0;  // the display flags for the current movie
  std::uint32_t displayOpenFlags_ = 0;   // the flags display_ was opened with
  // The client area's size the picture was laid out for, and the window's place and
  // size before full screen.
  std::int32_t laidOutWidth_ = 0, laidOutHeight_ = 0;
  ScreenArea windowed_;
  bool frameUnknown_ = false;  // the window's frame was not there yet when it was fitted
  bool placeTried_ = false;    // the place kept from the last run was looked for
  TargetSize target_;

  DisplayWindow window_ = nullptr;
  bool windowAlive_ = false;
  bool failed_ = false;  // a failure box was shown: the run ends with 1
  bool windowGone_ = false;  // the viewer closed the window before any movie played
  Movie* movie_ = nullptr;
  DisplayBuffer* display_ = nullptr;
  DisplayBuffer* previousDisplay_ = nullptr;
  platform::FileHandle file_ = platform::kNoFile;

  std::uint32_t userPaused_ = 0;  // 0, or all bits set while the viewer paused
  bool focused_ = false;
  bool pausedForFocus_ = false;  // losing the focus paused the movie (no /J)
  bool destroying_ = false;      // the player itself destroys the window
  bool skipRequested_ = false;
  bool quitRequested_ = false;
  std::uint32_t pendingCopyFlags_ = 0;
  bool keepBackground_ = false;
  std::int32_t videoX_ = 0, videoY_ = 0;
  StatusBand band_;
  TextExtent statusText_;
  std::int32_t nextX_ = -3000, nextY_ = -3000;  // where the next movie's window goes
  PlaybackSummary summary_{};

  // The extra keys.
  bool fullScreen_ = false;
  bool muted_ = false;
  std::uint32_t volumePercent_ = 100;

  // The on-screen display, and what of it the display shows now.
  OnScreenDisplay osd_;
  std::uint32_t osdShownRevision_ = 0xFFFFFFFF;  // none: set the layer anew
  std::uint8_t osdShownOpacity_ = 0;
  bool osdWasShown_ = false;  // the last present showed it: the next converts whole too
  std::int32_t pointerX_ = -1, pointerY_ = -1;

  // The frame whose picture the window shows (0 before the first).
  std::uint32_t frameOnScreen_ = 0;

  FrameTrace trace_;
  InputScript script_;
  std::uint32_t framesPresented_ = 0;
};

}  // namespace zarn::player
