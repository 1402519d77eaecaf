// The loop that plays: messages first, then in each idle turn the next frame when it is
// due, with short naps paid for by a sleep debt in between; or, on a host that waits for
// its messages, a wait for the next due time or the next message.
#include <cstdio>
#include <string>

#include "base/milli_timer.h"
#include "core/copy_to_surface.h"
#include "core/frame_schedule.h"
#include "player/player_state.h"
#include "player/player_texts.h"
#include "player/status_text.h"

namespace zarn::player {

namespace {

// A nap is at most this long, and at most this much credit builds up.
constexpr std::int32_t kLongestNap = 10;
constexpr std::int32_t kMostCredit = -100;
// Debt added by an idle turn that waits, and by a turn that is paused or unfocused.
constexpr std::int32_t kWaitDebt = 1;
constexpr std::int32_t kIdleDebt = 5;
// The longest wait for a message: the loop looks round at least this often whatever
// the host's messages and the movie's clock say.
constexpr std::uint32_t kLongestWait = 250;
// Less than this before the next frame is due, the frame itself shows a change of the
// on-screen display; more, and the picture is shown again for it.
constexpr std::uint32_t kRepaintAhead = 40;

}  // namespace

int Player::Loop() {
  std::int32_t debt = 0;
  const bool waitsForMessages = host_.WaitsForMessages();
  for (;;) {
    InjectDueInput();
    // 1. Messages, one at a time, without blocking.
    const PlayerHost::Pump pumped = host_.PumpOneMessage();
    if (failed_) return kExitFailure;
    if (pumped == PlayerHost::Pump::Quit) return End();
    if (pumped == PlayerHost::Pump::Dispatched) continue;

    // The window is gone: only its quit message is still to come.
    bool idle = false;  // nothing to do before a frame falls due or a message comes
    if (windowAlive_) {
      // 2. Not due yet.
      if (ShouldWait(movie_) != 0 && !quitRequested_) {
        debt += kWaitDebt;
        idle = true;
        // A change of the on-screen display shows at the next frame, or now when that
        // is a while off.
        if (RefreshOsd() && MillisecondsToWait(movie_) > kRepaintAhead) Repaint();
      } else if (skipRequested_ || quitRequested_) {
        // 3. This movie ends.
        if (!EndMovie()) return kExitFailure;
        if (windowAlive_) {
          debt = 0;
          continue;
        }
      } else {
        FrameStep();   // 4.
        EndOfPass();   // 5.
      }
    }
    if (waitsForMessages) {
      // 6 and 7, on a host that waits: until the frame is due or a message comes.
      if (idle) WaitForTurn();
      continue;
    }
    // 6. Pause and lost focus slow the loop down.
    if (userPaused_ != 0 || (!focused_ && !options_.playWithoutFocus)) debt += kIdleDebt;
    // 7. The nap.
    if (debt >= 1) {
      const std::uint32_t start = ReadMilliseconds();
      if (debt > kLongestNap) debt = kLongestNap;
      host_.Sleep(static_cast<std::uint32_t>(debt));
      debt -= static_cast<std::int32_t>(ReadMilliseconds() - start);
      if (debt < kMostCredit) debt = kMostCredit;
    }
  }
}

// The wait of an idle turn: until the next frame is due (as the movie's clock runs
// now), a timed step of the input script falls due, or a message comes.
void Player::WaitForTurn() {
  std::uint32_t wait = MillisecondsToWait(movie_);
  const std::uint32_t now = ReadMilliseconds();
  const std::uint32_t step = script_.MillisecondsToNextStep(now);
  if (step < wait) wait = step;
  const std::uint32_t fade = osdShownOpacity_ > 0 ? osd_.MillisecondsToNextChange(now) : wait;
  if (fade < wait) wait = fade;
  if (wait > kLongestWait) wait = kLongestWait;
  if (wait > 0) host_.WaitForMessage(wait);
}

// The loop's step 3: on to the next movie of the list, the next pass of the list, or the end
// (the window goes; its quit message ends the run). False when the next movie failed.
bool Player::EndMovie() {
  const std::uint32_t frames = PositionOf(movie_).frameCount;
  if (movie_ != nullptr && frames < FactsOf(movie_).declaredFrames && frameOnScreen_ == frames) {
    TellCutShort();
  }
  skipRequested_ = quitRequested_ = false;
  SetPaused(movie_, 1);
  if (!names_.empty()) return SwitchToNextMovie();
  if (--options_.playlistPasses != 0) {
    names_ = savedList_;
    return SwitchToNextMovie();
  }
  destroying_ = true;
  host_.DestroyPlayerWindow();
  return true;
}

bool Player::SwitchToNextMovie() {
  CloseCurrentMovie();  // the movie and the player's own file handle
  previousDisplay_ = display_;
  display_ = nullptr;
  options_.loopCount = 1;
  if (!options_.blackBackground) {
    const WindowPosition at = host_.WindowTopLeft();
    nextX_ = at.x;
    nextY_ = at.y;
  }
  TakeNextName(names_, name_);
  return StartMovie();
}

// The loop's step 4: decode the frame, convert it into the display buffer, present what changed.
void Player::FrameStep() {
  keepBackground_ = false;
  DecodeFrame(movie_);
  // While the on-screen display shows (and once after), each picture is converted and
  // shown whole, so that the display is drawn over a fresh one.
  frameOnScreen_ = PositionOf(movie_).currentFrame;
  RefreshOsd();
  bool whole = osdShownOpacity_ > 0 || osdWasShown_;
  // A picture converted whole after its window was laid out anew (sized by the viewer,
  // full screen) is shown whole: the display buffer may be a new one, shown nowhere yet.
  if ((host_.WindowsResize() || fullScreen_) && ((pendingCopyFlags_ | display_->flags) & ConvertWholeNext) != 0) {
    whole = true;
  }
  if (whole) pendingCopyFlags_ |= ConvertWholeNext;
  if (LockDisplayBuffer(display_) != 0) {
    CopyToSurface(movie_, display_->destination, display_->pitch, display_->height, 0, 0,
                  display_->flags | pendingCopyFlags_);
    pendingCopyFlags_ &= ~ConvertWholeNext;
    UnlockDisplayBuffer(display_);
  }
  const std::uint32_t count = GetChangedRects(movie_, display_->flags);
  if (whole) {
    PresentDisplayBuffer(display_, nullptr, 1);
  } else {
    PresentDisplayBuffer(display_, ChangedRectsOf(movie_), count);
  }
  osdWasShown_ = osdShownOpacity_ > 0;
  ++framesPresented_;
  trace_.FramePresented(*movie_);
}

// The loop's step 5: the last frame of a pass ends the movie once its passes are done; otherwise
// on to the next frame (after the last, the first).
void Player::EndOfPass() {
  if (AtLastFrame(movie_) && --options_.loopCount == 0) {
    skipRequested_ = true;
  } else {
    NextFrame(movie_);
  }
  if (options_.showStatusLine) DrawStatusLine();
  // Enter resumes without clearing the viewer's pause: exactly one frame shows.
  if (userPaused_ != 0) SetPaused(movie_, 1);
}

void Player::DrawStatusLine() {
  RealtimeStats stats{};
  GetRealtimeStats(movie_, &stats, 0);
  char text[kStatusLineCapacity];
  FormatStatusLine(stats, text);
  host_.DrawStatusLine(band_, text, display_);
}

void Player::InjectDueInput() {
  if (script_.empty()) return;
  if (const InputStep* step = script_.Due(framesPresented_, ReadMilliseconds())) {
    if (step->pointer != InjectedPointer::None) {
      host_.InjectPointer(step->pointer, step->x, step->y);
    } else {
      host_.Inject(step->input, step->character);
    }
  }
}

// A salvaged movie that played to its last whole frame: where it ended, and of what.
void Player::TellCutShort() {
  const std::string name(ShownNameOf(source_));
  const std::uint32_t frames = PositionOf(movie_).frameCount, declared = FactsOf(movie_).declaredFrames;
  char text[640];
  std::snprintf(text, sizeof text, "%s is cut short: it ended at frame %u of %u (%.1f of %.1f seconds).",
                name.c_str(), frames, declared, static_cast<double>(FrameStartTime(movie_, frames + 1)) / 1000,
                static_cast<double>(FrameStartTime(movie_, declared + 1)) / 1000);
  host_.ShowMessageBox(text, kWindowTitle, BoxIcon::Information);
}

}  // namespace zarn::player
