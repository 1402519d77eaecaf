// The on-screen display in the player: the messages the keys bring up, the details (i),
// the seek bar under the pointer, and keeping the display's layer in step with them.
#include <cstdio>

#include "base/milli_timer.h"
#include "core/copy_to_surface.h"
#include "core/frame_schedule.h"
#include "convert/surface_format.h"
#include "core/movie_face.h"
#include "player/player_state.h"
#include "player/screenshot_name.h"

namespace zarn::player {

// Brings the display's layer in step with the scene and its opacity; true when what it
// shows changed.
bool Player::RefreshOsd() {
  if (!host_.OffersExtraKeys() || display_ == nullptr || movie_ == nullptr) return false;
  const std::uint32_t now = ReadMilliseconds();
  const std::uint32_t frame = frameOnScreen_ != 0 ? frameOnScreen_ : 1;
  osd_.SetPosition(frame, PositionOf(movie_).frameCount, FrameStartTime(movie_, frame), MovieDuration(movie_));
  const std::uint8_t opacity = osd_.Opacity(now);
  const std::uint32_t revision = osd_.scene().revision;
  if (opacity == osdShownOpacity_ && (opacity == 0 || revision == osdShownRevision_)) return false;
  const bool shown = host_.ShowOsd(display_, osd_.scene(), opacity, laidOutWidth_, laidOutHeight_);
  osdShownOpacity_ = shown ? opacity : 0;
  osdShownRevision_ = revision;
  return shown || osdWasShown_;
}

// The picture on screen drawn again, whole (the layer over it changed while no frame
// comes).
void Player::Repaint() {
  if (display_ == nullptr || movie_ == nullptr || frameOnScreen_ == 0) return;
  if (LockDisplayBuffer(display_) != 0) {
    CopyToSurface(movie_, display_->destination, display_->pitch, display_->height, 0, 0,
                  display_->flags | pendingCopyFlags_ | ConvertWholeNext | CopyNeverSkip);
    pendingCopyFlags_ &= ~ConvertWholeNext;
    UnlockDisplayBuffer(display_);
  }
  PresentDisplayBuffer(display_, nullptr, 1);
  osdWasShown_ = osdShownOpacity_ > 0;
}

void Player::Flash(const std::string& message) {
  if (host_.OffersExtraKeys()) osd_.Flash(message, ReadMilliseconds());
}

void Player::FlashPosition(std::uint32_t frame) {
  if (movie_ == nullptr) return;
  char time[16], all[16], text[64];
  OsdTime(FrameStartTime(movie_, frame), true, time, sizeof time);
  OsdTime(MovieDuration(movie_), true, all, sizeof all);
  std::snprintf(text, sizeof text, "%s / %s   frame %u / %u", time, all, frame, PositionOf(movie_).frameCount);
  Flash(text);
}

void Player::ToggleDetails() {
  if (!host_.OffersExtraKeys() || movie_ == nullptr) return;
  osd_.ToggleDetails(DetailsLines(), ReadMilliseconds());
}

std::vector<std::string> Player::DetailsLines() const {
  std::vector<std::string> lines;
  lines.emplace_back(ShownNameOf(source_));
  char text[160];
  const MovieFacts facts = FactsOf(movie_);
  const double rate =
      facts.rateDenominator != 0 ? static_cast<double>(facts.rateNumerator) / facts.rateDenominator : 0.0;
  std::snprintf(text, sizeof text, "%u x %u at %.3g frames a second, %u frames", facts.codedWidth,
                facts.codedHeight, rate, PositionOf(movie_).frameCount);
  lines.emplace_back(text);
  const char* style = display_ != nullptr ? GetBlitStyleName(display_) : nullptr;
  std::snprintf(text, sizeof text, "Shown by: %s, at %u x %u", style != nullptr ? style : "none",
                display_ != nullptr ? display_->displayWidth : 0, display_ != nullptr ? display_->displayHeight : 0);
  lines.emplace_back(text);
  if (facts.soundTrack >= 0) {
    std::snprintf(text, sizeof text, "Sound: track %d (id %u), %u Hz %s, %u bits%s", facts.soundTrack,
                  facts.soundTrackId, facts.soundRate, facts.soundChannels == 2 ? "stereo" : "mono", facts.soundBits,
                  muted_ ? ", muted" : "");
  } else {
    std::snprintf(text, sizeof text, "Sound: none (%u track%s in the movie)", facts.trackCount,
                  facts.trackCount == 1 ? "" : "s");
  }
  lines.emplace_back(text);
  return lines;
}

// The s key: the picture on screen, as decoded (its own size), in a PNG beside the movie
// or in the pictures folder.
void Player::TakeScreenshot() {
  if (!host_.OffersExtraKeys() || movie_ == nullptr || frameOnScreen_ == 0) return;
  const MovieShape shape = ShapeOf(movie_);
  const auto width = static_cast<std::int32_t>(shape.width), height = static_cast<std::int32_t>(shape.height);
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  CopyToSurface(movie_, pixels.data(), width * 4, static_cast<std::uint32_t>(height), 0, 0,
                Bgrx32 | ConvertWholeNext | CopyNeverSkip);
  const std::string name = ScreenshotName(ShownNameOf(source_), FrameStartTime(movie_, frameOnScreen_));
  // Beside the movie (the current folder for a name without one), else in the pictures folder.
  const std::string pictures = host_.PicturesFolder();
  const std::string folders[] = {FolderOf(source_.fileName), pictures};
  for (std::size_t i = 0; i < (pictures.empty() ? 1u : 2u); ++i) {
    const std::string path = folders[i].empty() ? name : folders[i] + "/" + name;
    if (host_.WritePng(path.c_str(), pixels.data(), width, width, height)) {
      Flash("Screenshot: " + path);
      return;
    }
  }
  Flash("The screenshot could not be written");
}

void Player::OnPointer(std::int32_t x, std::int32_t y, bool pressed) {
  if (!host_.OffersExtraKeys() || movie_ == nullptr) return;
  pointerX_ = x;
  pointerY_ = y;
  const OsdBox zone = OsdBarZone(laidOutWidth_, laidOutHeight_);
  osd_.PointerMoved(zone.Contains(x, y), ReadMilliseconds());
  if (!pressed || !zone.Contains(x, y)) return;
  // A click on the bar goes to its place.
  const std::uint32_t frame = OsdFrameAt(OsdBarTrack(laidOutWidth_, laidOutHeight_), x, PositionOf(movie_).frameCount);
  SeekToFrame(frame);
}

}  // namespace zarn::player
