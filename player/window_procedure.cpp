// The window procedure: destroy, focus, paint, moves, and the keyboard controls.
#include "core/frame_schedule.h"
#include "player/player_state.h"
#include "player/player_texts.h"

namespace zarn::player {

namespace {

constexpr std::uint32_t kSpace = ' ';
constexpr std::uint32_t kEnter = '\r';
constexpr std::uint32_t kSkip = '.';
constexpr std::uint32_t kEscape = 27;

// The volume the sound drivers play at in full, and muted.
constexpr std::uint32_t kFullVolume = 32767;
constexpr std::uint32_t kMutedVolume = 0;

}  // namespace

void Player::OnDestroy() {
  windowAlive_ = false;
  host_.PostQuit(0);
}

void Player::OnSetFocus() {
  if (!options_.playWithoutFocus) {
    SetPaused(movie_, userPaused_ != 0 ? 1 : 0);
    if (pausedForFocus_) trace_.FocusChanged(true);
    pausedForFocus_ = false;
  }
  focused_ = true;
}

void Player::OnKillFocus() {
  // Only a playing movie's pause is told: the window loses the focus on its way out too.
  if (!options_.playWithoutFocus && movie_ != nullptr && !destroying_ && !pausedForFocus_) {
    trace_.FocusChanged(false);
    pausedForFocus_ = true;
  }
  if (!options_.playWithoutFocus) SetPaused(movie_, 1);
  focused_ = false;
}

void Player::OnPaint() {
  if (!keepBackground_) host_.PaintBlack(display_);
  pendingCopyFlags_ |= ConvertWholeNext;
  if (display_ != nullptr) PresentDisplayBuffer(display_, nullptr, 1);
}

void Player::OnPositionChanging(std::int32_t* x, std::int32_t* y, bool noMove) {
  if (noMove || display_ == nullptr) return;
  *x += videoX_;
  *y += videoY_;
  AlignWindowPosition(display_, x, y);
  *x -= videoX_;
  *y -= videoY_;
}

void Player::OnPositionChanged() {
  if (display_ != nullptr) SetDisplayPosition(display_, videoX_, videoY_);
}

void Player::OnCharacter(std::uint32_t c) {
  const std::uint32_t disabled = options_.disabledControls;
  if (c == kSpace) {
    if ((disabled & DisablePause) != 0) return;
    userPaused_ = ~userPaused_;
    SetPaused(movie_, userPaused_ != 0 ? 1 : 0);
  } else if (c == kEnter) {
    if ((disabled & DisablePause) != 0) return;
    SetPaused(movie_, 0);  // one frame while paused
  } else if (c == kSkip) {
    if ((disabled & DisableSkip) == 0) skipRequested_ = true;
  } else if (c == kEscape) {
    if ((disabled & DisableQuit) != 0) return;
    options_.playlistPasses = 1;
    names_.Assign({});
    quitRequested_ = true;
    GetSummary(movie_, &summary_);
    SetPaused(movie_, 0);
  } else if (host_.OffersExtraKeys()) {
    if (c == 'f' || c == 'F') {
      ToggleFullScreen();
    } else if (c == 'm' || c == 'M') {
      ToggleMute();
    } else {
      SeekKey(c);
    }
  }
}

// --- The keys beyond the controls table.

void Player::ToggleFullScreen() {
  if (display_ == nullptr || movie_ == nullptr || !host_.SetFullScreen(!fullScreen_)) return;
  fullScreen_ = !fullScreen_;
  if (fullScreen_) {
    const WindowPosition at = host_.WindowTopLeft();
    nextX_ = at.x;
    nextY_ = at.y;
    LayOutFullScreen();
    return;
  }
  // Back to the movie's own display buffer and place.
  previousDisplay_ = display_;
  display_ = nullptr;
  if (!OpenDisplay(movieDisplayFlags_)) {
    host_.HideWindow();
    Fail(GetDisplayError(), kErrorTitle);
    return;
  }
  SetDisplaySize(display_, target_.width, target_.height);
  PlaceForMovie();
  keepBackground_ = false;
  pendingCopyFlags_ |= ConvertWholeNext;
  InvalidatePicture();
}

void Player::ToggleMute() {
  muted_ = !muted_;
  ApplyVolume();
}

void Player::ApplyVolume() {
  if (movie_ == nullptr || !HasSoundTrack(movie_) || movie_->sound.ops.SetVolume == nullptr) return;
  movie_->sound.ops.SetVolume(&movie_->sound, muted_ ? kMutedVolume : kFullVolume);
}

}  // namespace zarn::player
