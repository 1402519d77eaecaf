// Each movie after it opened: its target size, the display buffer, the window's place.
#include <string>

#include "base/memory.h"
#include "player/open_failure.h"
#include "player/player_state.h"
#include "player/player_texts.h"
#include "player/status_text.h"
#include "player/stretch.h"
#include "player/window_placement.h"

namespace zarn::player {

namespace {

// Scaling modes that leave rows of the picture unwritten.
bool LeavesRowsUnwritten(std::uint32_t mode) { return mode == 2 || mode == 5 || mode == 6; }

}  // namespace

bool Player::StartMovie() {
  if (!OpenFromSource()) {
    std::string text = GetLastErrorText();
    if (host_.ExplainsInBoxes()) {
      text += '\n';
      text += ExplainOpenFailure(name_.view(), source_, sourceResolved_, run_.salvage ? "" : kSalvageHint);
    }
    Fail(text.c_str(), kErrorTitle);
    return false;
  }
  trace_.MovieOpened(name_.c_str());
  const std::string_view shown = ShownNameOf(source_);
  host_.ShowMovieName(std::string(shown).c_str());
  // The volume and the m key hold for the movies after it too.
  if (muted_ || volumePercent_ != 100) ApplyVolume();

  // The size to show it at; a whole doubling goes to the converters.
  movieDisplayFlags_ = options_.displayFlags;
  target_ = ResolveTargetSize(options_, movie_->width, movie_->height, movie_->openFlags, movieDisplayFlags_);
  ApplyDoubling(target_.doublingMode, movie_->width, movie_->height, movie_->openFlags);
  if (options_.blackBackground || options_.showStatusLine) keepBackground_ = false;

  if (!OpenDisplay(movieDisplayFlags_)) {
    host_.HideWindow();
    Fail(GetDisplayError(), kErrorTitle);
    return false;
  }
  SetDisplaySize(display_, target_.width, target_.height);
  PlaceForMovie();
  if (fullScreen_) LayOutFullScreen();

  if (LeavesRowsUnwritten(ScalingModeOf(movie_->openFlags))) {
    keepBackground_ = false;
    InvalidatePicture();
  }
  return true;
}

// The movie's display buffer. The previous movie's buffer goes once this one is open;
// when this one failed, it is tried again without the old one (which may have held the
// screen).
bool Player::OpenDisplay(std::uint32_t flags) {
  DisplayBuffer* opened = OpenDisplayBuffer(window_, movie_->width, movie_->height, flags);
  if (previousDisplay_ != nullptr) {
    CloseDisplayBuffer(previousDisplay_);
    previousDisplay_ = nullptr;
    if (opened == nullptr) opened = OpenDisplayBuffer(window_, movie_->width, movie_->height, flags);
  }
  display_ = opened;
  return display_ != nullptr;
}

void Player::PlaceForMovie() {
  PlacementRequest request;
  request.x = nextX_;
  request.y = nextY_;
  request.blackBackground = options_.blackBackground;
  request.statusLine = options_.showStatusLine;
  if (request.statusLine) {
    statusText_ = host_.MeasureText(kStatusSampleText, kStatusSampleLength);
    request.statusText = statusText_;
  }
  const Placement p = PlaceWindow(*display_, request);
  videoX_ = p.videoX;
  videoY_ = p.videoY;
  band_ = p.band;
  host_.MoveWindow(p.windowX, p.windowY, p.windowWidth, p.windowHeight);
  host_.RepaintFrame();
  host_.ShowWindowNormally();
  SetDisplayPosition(display_, videoX_, videoY_);
}

// Full screen (the f key): the window covers the screen, and the picture is shown as
// large as fits, centred on black, by a display buffer that can stretch it.
void Player::LayOutFullScreen() {
  const std::uint32_t screenWidth = display_->screenWidth, screenHeight = display_->screenHeight;
  const std::uint32_t width = movie_->width, height = movie_->height;
  if (width == 0 || height == 0 || screenWidth == 0 || screenHeight == 0) return;
  std::uint32_t fitWidth = screenWidth;
  auto fitHeight = static_cast<std::uint32_t>(std::uint64_t{height} * screenWidth / width);
  if (fitHeight > screenHeight) {
    fitHeight = screenHeight;
    fitWidth = static_cast<std::uint32_t>(std::uint64_t{width} * screenHeight / height);
  }
  std::uint32_t flags = movieDisplayFlags_ & ~StretchCapsMask;
  ResolveStretch(static_cast<std::int32_t>(fitWidth), 1, width, flags, kStretchWidthUnit, screenWidth);
  ResolveStretch(static_cast<std::int32_t>(fitHeight), 1, height, flags, kStretchHeightUnit, screenHeight);
  if (flags != movieDisplayFlags_) {
    previousDisplay_ = display_;
    display_ = nullptr;
    if (!OpenDisplay(flags)) {
      // No style can stretch: the picture stays at its own size.
      display_ = OpenDisplayBuffer(window_, width, height, movieDisplayFlags_);
      if (display_ == nullptr) return;
    }
  }
  SetDisplaySize(display_, fitWidth, fitHeight);
  const std::int32_t top = options_.showStatusLine ? statusText_.height : 0;
  band_ = StatusBand{0, 0, static_cast<std::int32_t>(screenWidth), top};
  videoX_ = (static_cast<std::int32_t>(screenWidth) - static_cast<std::int32_t>(display_->displayWidth)) / 2;
  videoY_ = top + (static_cast<std::int32_t>(screenHeight) - top - static_cast<std::int32_t>(display_->displayHeight)) / 2;
  if (videoY_ < top) videoY_ = top;
  SetDisplayPosition(display_, videoX_, videoY_);
  keepBackground_ = false;
  pendingCopyFlags_ |= ConvertWholeNext;
  host_.InvalidateWithoutErasing(0, 0, static_cast<std::int32_t>(screenWidth), static_cast<std::int32_t>(screenHeight));
}

void Player::InvalidatePicture() {
  host_.InvalidateWithoutErasing(videoX_, videoY_, static_cast<std::int32_t>(target_.width),
                                 static_cast<std::int32_t>(target_.height));
}

}  // namespace zarn::player
