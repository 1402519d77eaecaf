// The window procedure: destroy, focus, paint, moves, and the keyboard controls.
#include <cstdio>
#include <string>
#include <string_view>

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
// Percent of the full volume a volume key and a wheel step change.
constexpr std::int32_t kVolumeStep = 10;
constexpr std::int32_t kWheelStep = 5;

}  // namespace

void Player::OnDestroy() {
  RememberPlace();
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
  if (frameUnknown_ && display_ != nullptr && !fullScreen_) {
    frameUnknown_ = false;
    KeepWithinWorkArea();
  }
}

void Player::OnCharacter(std::uint32_t c) {
  const std::uint32_t disabled = options_.disabledControls;
  if (c == kSpace) {
    if ((disabled & DisablePause) != 0) return;
    userPaused_ = ~userPaused_;
    SetPaused(movie_, userPaused_ != 0 ? 1 : 0);
    Flash(userPaused_ != 0 ? "Paused" : "Playing");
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
    } else if (c == '9' || c == '0') {
      ChangeVolume(c == '0' ? kVolumeStep : -kVolumeStep);
    } else if (c == 'i' || c == 'I') {
      ToggleDetails();
    } else if (c == 's' || c == 'S') {
      TakeScreenshot();
    } else {
      SeekKey(c);
    }
  }
}

// --- The keys beyond the controls table.

void Player::ToggleFullScreen() {
  if (display_ == nullptr || movie_ == nullptr) return;
  const ScreenArea before = host_.ClientRect();
  if (!host_.SetFullScreen(!fullScreen_)) return;
  fullScreen_ = !fullScreen_;
  if (fullScreen_) {
    windowed_ = before;
    const WindowPosition at = host_.WindowTopLeft();
    nextX_ = at.x;
    nextY_ = at.y;
    LayOutFullScreen();
    return;
  }
  if (host_.WindowsResize() && windowed_.width > 0 && windowed_.height > 0) {
    // Back where it was, at the size it had.
    host_.PlaceClient(windowed_);
    FitPicture(windowed_.width, windowed_.height);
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

void Player::OnResized(std::int32_t clientWidth, std::int32_t clientHeight) {
  if (!host_.WindowsResize() || display_ == nullptr || movie_ == nullptr) return;
  if (clientWidth == laidOutWidth_ && clientHeight == laidOutHeight_) return;
  FitPicture(clientWidth, clientHeight);
}

void Player::ToggleMute() {
  muted_ = !muted_;
  ApplyVolume();
  Flash(muted_ ? "Sound off" : "Volume " + std::to_string(volumePercent_) + "%");
}

void Player::ChangeVolume(std::int32_t percent) {
  const std::int32_t volume = static_cast<std::int32_t>(volumePercent_) + percent;
  volumePercent_ = static_cast<std::uint32_t>(volume < 0 ? 0 : (volume > 100 ? 100 : volume));
  muted_ = false;
  ApplyVolume();
  Flash("Volume " + std::to_string(volumePercent_) + "%");
}

void Player::OnWheel(std::int32_t steps) {
  if (host_.OffersExtraKeys()) ChangeVolume(steps * kWheelStep);
}

void Player::OnDoubleClick() {
  // Not on the seek bar, where clicks go to a place.
  if (OsdBarZone(laidOutWidth_, laidOutHeight_).Contains(pointerX_, pointerY_)) return;
  if (host_.OffersExtraKeys()) ToggleFullScreen();
}

// Movies dropped on the window replace the list: they play now, once each, in the
// order given. A name that cannot stand in double quotes, or that the list has no room
// for, is left out.
void Player::OnDrop(const char* const* names, std::uint32_t count) {
  if (!host_.OffersExtraKeys()) return;
  std::string list;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::string_view name(names[i]);
    if (name.empty() || name.find('"') != std::string_view::npos) continue;
    const std::size_t grown = list.size() + name.size() + (list.empty() ? 2 : 5);
    if (grown >= OptionString::kCapacity) break;
    if (!list.empty()) list += " , ";
    list.append("\"").append(name).append("\"");
  }
  if (list.empty()) return;
  savedList_.Assign(list);
  names_ = savedList_;
  options_.playlistPasses = 1;
  options_.loopCount = 1;
  skipRequested_ = true;
  if (userPaused_ != 0) {
    userPaused_ = 0;
    SetPaused(movie_, 0);
  }
}

void Player::ApplyVolume() {
  SetSoundVolume(movie_, muted_ ? kMutedVolume : kFullVolume * volumePercent_ / 100);
}

}  // namespace zarn::player
