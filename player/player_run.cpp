// Start-up, the end of the run and giving everything back.
#include <cstdio>
#include <cstring>
#include <string>

#include "base/milli_timer.h"
#include "player/options_help.h"
#include "player/player_state.h"
#include "player/player_texts.h"
#include "player/status_text.h"
#include "sound/sound_driver.h"

namespace zarn::player {

// The Player keeps references to host and run, so both must outlive the call. Its destructor runs
// after Run has settled the exit code.
int RunPlayer(PlayerHost& host, const PlayerRun& run) {
  Player player(host, run);
  return player.Run();
}

// After End or Fail this is a second closing: the members are null and kNoFile by then, so the two
// close functions get null.
Player::~Player() {
  CloseCurrentMovie();
  CloseDisplays();
}

// A trace or script that cannot be read costs a line on stderr, not the run. The script's clock
// starts before StartUp, so the time spent opening the window counts. Every way out of StartUp
// returns here, which puts the exit code of failures and of the help into the trace too.
int Player::Run() {
  if (!trace_.Open(run_.tracePath)) std::fprintf(stderr, "%s: cannot open %s\n", kTraceVariable, run_.tracePath);
  if (!script_.Parse(run_.inputScript)) std::fprintf(stderr, "%s: cannot read the script\n", kInputScriptVariable);
  script_.Start(ReadMilliseconds());
  const int code = StartUp();
  trace_.Exit(code);
  return code;
}

int Player::StartUp() {
  OptionInputs inputs = run_.inputs;
  inputs.screen = host_.ReadScreenSize();
  const OptionsVerdict verdict = ReadPlayerOptions(inputs, options_, savedList_);

  if (options_.displayMode.width != 0) {
    RequestDisplayMode(options_.displayMode.width, options_.displayMode.height, options_.displayMode.depthCode);
  }
  // Registered before the verdict is looked at, because the wait for a dropped movie below already
  // makes a window.
  if (!host_.RegisterWindowClass(options_.hideCursor)) return kExitFailure;
  if (verdict.fault != OptionTextFault::None) {
    host_.ShowMessageBox(OptionTextFaultMessage(verdict.fault), kErrorTitle, BoxIcon::Error);
    return kExitFailure;
  }
  if (!verdict.usable) {
    const std::string_view unknown = FirstSwitchLeft(savedList_);
    if (host_.ExplainsInBoxes() && !unknown.empty()) {
      const std::string text = "The switch " + std::string(unknown) +
                               " is unknown, given twice, or its argument is not of its form.\n" + kFullHelpPointer;
      host_.ShowMessageBox(text.c_str(), kErrorTitle, BoxIcon::Error);
      return kHelpExitCode;
    }
    // The wait runs only on a host that explains in boxes and with no switch left over. When it
    // fails, failed_ gives 1, a closed window gives 0, and neither flag (no prompt can be shown)
    // leads to the help. When it succeeds, savedList_ holds a movie and start-up goes on below.
    if (!host_.ExplainsInBoxes() || !unknown.empty() || !WaitForDroppedMovie()) {
      if (failed_ || windowGone_) return failed_ ? kExitFailure : kExitNormal;
      const char* help = host_.HelpBoxText();
      host_.ShowMessageBox(help != nullptr ? help : HelpText(), kHelpTitle, BoxIcon::Information);
      return kHelpExitCode;
    }
  }

  if (!MakeWindow()) return kExitFailure;

  if (SoundDriverInstaller installer = host_.SoundDriver(options_.useWaveOut)) InstallSoundDriver(installer, nullptr);

  // Names are taken from a copy, so savedList_ stays whole for further passes.
  names_ = savedList_;
  TakeNextName(names_, name_);
  nextX_ = options_.windowX;
  nextY_ = options_.windowY;
  if (!StartMovie()) return kExitFailure;
  return Loop();
}

// Returns at once when there is a window: after a drop, StartUp asks for it a second time.
bool Player::MakeWindow() {
  if (window_ != nullptr) return true;
  WindowLook look;
  look.windowStyle = options_.windowStyle;
  look.alwaysOnTop = options_.alwaysOnTop;
  look.owner = options_.parentWindow;
  window_ = host_.CreatePlayerWindow(look, *this);
  if (window_ == nullptr) {
    host_.ShowMessageBox(kWindowCreationError, kWindowsTitle, BoxIcon::Error);
    failed_ = true;
    return false;
  }
  windowAlive_ = true;
  keepBackground_ = true;
  return true;
}

// Started without a movie on a desktop: the window asks for one to be dropped on it.
// True once one was (the list holds it); false when the viewer closed the window
// instead (windowGone_), or no movie can be dropped here.
bool Player::WaitForDroppedMovie() {
  if (!MakeWindow()) return false;
  if (!host_.ShowDropPrompt(kDropPrompt)) return false;
  while (savedList_.empty()) {
    const PlayerHost::Pump pumped = host_.PumpOneMessage();
    if (pumped == PlayerHost::Pump::Quit || !windowAlive_) {
      windowGone_ = true;
      return false;
    }
    // Pauses only once the queue is empty, so queued messages are handled back to back; without
    // the pause the loop would spin.
    if (pumped == PlayerHost::Pump::Empty) {
      if (host_.WaitsForMessages()) {
        host_.WaitForMessage(250);
      } else {
        host_.Sleep(20);
      }
    }
  }
  skipRequested_ = false;  // the drop's: there is no movie to end
  return true;
}

int Player::End() {
  const bool show = options_.showSummary && summary_.framesPlayed != 0;
  char text[kSummaryCapacity];
  if (show) {
    SummaryDisplay shown;
    if (display_ != nullptr) {
      shown.blitStyleName = GetBlitStyleName(display_);
      shown.screenWidth = display_->screenWidth;
      shown.screenHeight = display_->screenHeight;
      shown.screenBits = display_->screenBits;
    }
    // Made while display_ is still open, since the style name and the screen's figures come from
    // it; the box follows after the closing.
    FormatSummary(summary_, shown, text);
    if (host_.ExplainsInBoxes()) {
      // What plays the sound, after the screen's line.
      const char* device = host_.SoundDeviceName();
      const std::size_t length = std::strlen(text);
      // Starts on the terminator at length and is bounded by what is left of the buffer, so a long
      // device name is cut.
      std::snprintf(text + length, sizeof text - length, "Sound device: %s\n", device != nullptr ? device : "none");
    }
  }
  CloseCurrentMovie();
  CloseDisplays();
  if (show) {
    host_.UpdateAllWindows();
    host_.Sleep(10);
    host_.ShowMessageBox(text, kSummaryTitle, BoxIcon::Information);
  }
  return kExitNormal;
}

// A movie or display failure: its box, then the window goes and the run ends with 1.
void Player::Fail(const char* text, const char* title) {
  // Set before the box and the clean-up; control then goes back to the caller, which has to leave
  // the run itself.
  failed_ = true;
  destroying_ = true;  // the box takes the focus on the way out
  host_.ShowMessageBox(text, title, BoxIcon::Error);
  if (windowAlive_) host_.DestroyPlayerWindow();
  CloseCurrentMovie();
  CloseDisplays();
}

// The movie goes before its file. Resetting both members keeps a later call from closing either
// twice.
void Player::CloseCurrentMovie() {
  CloseMovie(movie_);
  movie_ = nullptr;
  if (file_ != platform::kNoFile) platform::CloseFile(file_);
  file_ = platform::kNoFile;
}

void Player::CloseDisplays() {
  CloseDisplayBuffer(previousDisplay_);
  previousDisplay_ = nullptr;
  CloseDisplayBuffer(display_);
  display_ = nullptr;
}

}  // namespace zarn::player
