// Each movie after it opened: its target size, the display buffer, the window's place.
#include <string>

#include "base/memory.h"
#include "player/open_failure.h"
#include "player/player_state.h"
#include "player/player_texts.h"
#include "player/status_text.h"
#include "player/stretch.h"
#include "player/window_memory.h"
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
  const std::string shown(ShownNameOf(source_));
  host_.ShowMovieName(shown.c_str());
  osd_.Clear();
  frameOnScreen_ = 0;
  Flash(shown);
  // The volume and the m key hold for the movies after it too.
  if (muted_ || volumePercent_ != 100) ApplyVolume();

  // The size to show it at; a whole doubling goes to the converters.
  movieDisplayFlags_ = options_.displayFlags;
  MovieShape shape = ShapeOf(movie_);
  target_ = ResolveTargetSize(options_, shape.width, shape.height, shape.openFlags, movieDisplayFlags_);
  ApplyDoubling(target_.doublingMode, shape.width, shape.height, shape.openFlags);
  Reshape(movie_, shape);
  if (options_.blackBackground || options_.showStatusLine) keepBackground_ = false;

  if (!OpenDisplay(movieDisplayFlags_)) {
    host_.HideWindow();
    Fail(GetDisplayError(), kErrorTitle);
    return false;
  }
  SetDisplaySize(display_, target_.width, target_.height);
  PlaceForMovie();
  if (fullScreen_) {
    LayOutFullScreen();
  } else if (host_.WindowsResize() && !options_.blackBackground && !RestorePlace()) {
    KeepWithinWorkArea();
  }

  if (LeavesRowsUnwritten(ScalingModeOf(ShapeOf(movie_).openFlags))) {
    keepBackground_ = false;
    InvalidatePicture();
  }
  return true;
}

// The movie's display buffer. The previous movie's buffer goes once this one is open;
// when this one failed, it is tried again without the old one (which may have held the
// screen).
bool Player::OpenDisplay(std::uint32_t flags) {
  const MovieShape shape = ShapeOf(movie_);
  DisplayBuffer* opened = OpenDisplayBuffer(window_, shape.width, shape.height, flags);
  if (previousDisplay_ != nullptr) {
    CloseDisplayBuffer(previousDisplay_);
    previousDisplay_ = nullptr;
    if (opened == nullptr) opened = OpenDisplayBuffer(window_, shape.width, shape.height, flags);
  }
  display_ = opened;
  displayOpenFlags_ = flags;
  osdShownRevision_ = 0xFFFFFFFF;  // the new buffer gets the layer at the next turn
  osdShownOpacity_ = 0;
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
  laidOutWidth_ = p.windowWidth - static_cast<std::int32_t>(display_->nonClientWidth);
  laidOutHeight_ = p.windowHeight - static_cast<std::int32_t>(display_->nonClientHeight);
  host_.RepaintFrame();
  host_.ShowWindowNormally();
  SetDisplayPosition(display_, videoX_, videoY_);
}

// Full screen (the f key): the window covers the screen, and the picture is shown as
// large as fits, centred on black.
void Player::LayOutFullScreen() {
  FitPicture(static_cast<std::int32_t>(display_->screenWidth), static_cast<std::int32_t>(display_->screenHeight));
}

// The picture as large as fits in a client area of width x height (below the status
// band, with /Q), its shape kept and centred on black, by a display buffer that can
// stretch it when its own size does not fit.
void Player::FitPicture(std::int32_t areaWidth, std::int32_t areaHeight) {
  const MovieShape shape = ShapeOf(movie_);
  const std::uint32_t width = shape.width, height = shape.height;
  const std::int32_t top = options_.showStatusLine ? statusText_.height : 0;
  const std::int32_t pictureHeight = areaHeight - top;
  if (width == 0 || height == 0 || areaWidth <= 0 || pictureHeight <= 0) return;
  // The shape shown is the target's (the movie's, or what /W and /H asked for).
  const std::uint64_t shapeWidth = target_.width != 0 ? target_.width : width;
  const std::uint64_t shapeHeight = target_.height != 0 ? target_.height : height;
  std::uint64_t fitWidth = static_cast<std::uint64_t>(areaWidth);
  std::uint64_t fitHeight = shapeHeight * fitWidth / shapeWidth;
  if (fitHeight > static_cast<std::uint64_t>(pictureHeight)) {
    fitHeight = static_cast<std::uint64_t>(pictureHeight);
    fitWidth = shapeWidth * fitHeight / shapeHeight;
  }
  const auto fitW = static_cast<std::uint32_t>(fitWidth < 1 ? 1 : fitWidth);
  const auto fitH = static_cast<std::uint32_t>(fitHeight < 1 ? 1 : fitHeight);
  std::uint32_t flags = movieDisplayFlags_ & ~StretchCapsMask;
  ResolveStretch(static_cast<std::int32_t>(fitW), 1, width, flags, kStretchWidthUnit, display_->screenWidth);
  ResolveStretch(static_cast<std::int32_t>(fitH), 1, height, flags, kStretchHeightUnit, display_->screenHeight);
  if (flags != displayOpenFlags_) {
    const std::uint32_t was = displayOpenFlags_;
    previousDisplay_ = display_;
    display_ = nullptr;
    if (!OpenDisplay(flags)) {
      // No style can stretch: the picture stays at its own size.
      display_ = OpenDisplayBuffer(window_, width, height, movieDisplayFlags_);
      displayOpenFlags_ = movieDisplayFlags_;
      if (display_ == nullptr) {
        displayOpenFlags_ = was;
        return;
      }
    }
  }
  SetDisplaySize(display_, fitW, fitH);
  band_ = StatusBand{0, 0, areaWidth, top};
  videoX_ = (areaWidth - static_cast<std::int32_t>(display_->displayWidth)) / 2;
  videoY_ = top + (pictureHeight - static_cast<std::int32_t>(display_->displayHeight)) / 2;
  if (videoX_ < 0) videoX_ = 0;
  if (videoY_ < top) videoY_ = top;
  SetDisplayPosition(display_, videoX_, videoY_);
  laidOutWidth_ = areaWidth;
  laidOutHeight_ = areaHeight;
  keepBackground_ = false;
  pendingCopyFlags_ |= ConvertWholeNext;
  host_.InvalidateWithoutErasing(0, 0, areaWidth, areaHeight);
}

// A window larger than the work area is made to fit it (the picture scaled down, its
// shape kept), and placed inside it.
void Player::KeepWithinWorkArea() {
  const ScreenArea work = host_.WorkArea();
  // The frame as the window has it now: a window manager may frame a new window a
  // little after it is shown, and then this is done again.
  WindowGeometry g{};
  if (!ReadWindowGeometry(window_, &g)) return;
  const std::int32_t frameWidth = g.windowWidth - g.clientWidth, frameHeight = g.windowHeight - g.clientHeight;
  frameUnknown_ = frameHeight <= 0 && options_.windowStyle == 0;
  const std::int32_t top = options_.showStatusLine ? statusText_.height : 0;
  const std::int32_t mostWidth = work.width - frameWidth, mostHeight = work.height - frameHeight;
  if (work.width <= 0 || work.height <= 0 || mostWidth <= 0 || mostHeight <= top) return;
  if (static_cast<std::int32_t>(display_->displayWidth) <= mostWidth &&
      static_cast<std::int32_t>(display_->displayHeight) + top <= mostHeight) {
    return;
  }
  FitPicture(mostWidth, mostHeight);
  const std::int32_t clientWidth = static_cast<std::int32_t>(display_->displayWidth);
  const std::int32_t clientHeight = static_cast<std::int32_t>(display_->displayHeight) + top;
  videoX_ = 0;
  videoY_ = top;
  band_ = StatusBand{0, 0, clientWidth, top};
  laidOutWidth_ = clientWidth;
  laidOutHeight_ = clientHeight;
  const std::int32_t x = work.x + (work.width - clientWidth - frameWidth) / 2;
  const std::int32_t y = work.y + (work.height - clientHeight - frameHeight) / 2;
  host_.MoveWindow(x, y, clientWidth + frameWidth, clientHeight + frameHeight);
  SetDisplayPosition(display_, videoX_, videoY_);
}

// The first movie of a run opens where the last run's window was, at its size (the
// picture fitted into it, shape kept), unless the switches place or size it.
bool Player::RestorePlace() {
  if (placeTried_) return false;
  placeTried_ = true;
  const bool placed = options_.windowX != kCentred || options_.windowY != kCentred ||
                      options_.stretchWidthNumerator != 0 || options_.stretchHeightNumerator != 0;
  ScreenArea kept;
  if (placed || !host_.LoadWindowPlace(&kept)) return false;
  kept = WithinWorkArea(kept, host_.WorkArea());
  FitPicture(kept.width, kept.height);
  const std::int32_t top = options_.showStatusLine ? statusText_.height : 0;
  const ScreenArea client{kept.x, kept.y, static_cast<std::int32_t>(display_->displayWidth),
                          static_cast<std::int32_t>(display_->displayHeight) + top};
  videoX_ = 0;
  videoY_ = top;
  band_ = StatusBand{0, 0, client.width, top};
  laidOutWidth_ = client.width;
  laidOutHeight_ = client.height;
  host_.PlaceClient(client);
  SetDisplayPosition(display_, videoX_, videoY_);
  return true;
}

// Keeps the window's place and size (the one before full screen) for the next run.
void Player::RememberPlace() {
  if (!host_.WindowsResize() || movie_ == nullptr) return;
  const ScreenArea place = fullScreen_ ? windowed_ : host_.ClientRect();
  if (place.width > 0 && place.height > 0) host_.SaveWindowPlace(place);
}

void Player::InvalidatePicture() {
  host_.InvalidateWithoutErasing(videoX_, videoY_, static_cast<std::int32_t>(target_.width),
                                 static_cast<std::int32_t>(target_.height));
}

}  // namespace zarn::player
