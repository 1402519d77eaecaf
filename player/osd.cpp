/*
 * Lays out the on-screen display and decides what it shows and how opaque it is at a given time.
 * The free functions derive sizes from the client area and turn a pointer position into a frame.
 * The class keeps the scene together with the start and length of its hold; opacity is computed
 * from these on request, so no timer runs here. Methods that alter something visible call Changed.
 * Times are 32-bit millisecond counts passed in by the caller, and differences are taken so that a
 * wrap of the counter does no harm.
 */
#include "player/osd.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace zarn::player {

namespace {

constexpr std::uint32_t kFarOff = 0x7FFFFFFF;
// The fade's steps: about thirty a second.
constexpr std::uint32_t kFadeStep = 33;

}  // namespace

// A height of 480 gives 21; 240 would give 10 and is raised to 12, 1080 would give 49 and is held
// at 44.
std::int32_t OsdTextHeight(std::int32_t clientHeight) { return std::clamp(clientHeight / 22, 12, 44); }

std::int32_t OsdMargin(std::int32_t clientHeight) { return std::max(6, OsdTextHeight(clientHeight) * 2 / 3); }

// For 640 by 480 the margin is 14 and the thickness 7, so the track is at 14, 459 and is 612 wide.
// The width stays at least 1 in a very narrow window.
OsdBox OsdBarTrack(std::int32_t clientWidth, std::int32_t clientHeight) {
  const std::int32_t margin = OsdMargin(clientHeight);
  const std::int32_t thickness = std::max(4, OsdTextHeight(clientHeight) / 3);
  return {margin, clientHeight - margin - thickness, std::max(1, clientWidth - 2 * margin), thickness};
}

// Three text heights and a margin at the bottom edge: 77 of 480 lines. The limit to clientHeight
// keeps the top from going above the window.
OsdBox OsdBarZone(std::int32_t clientWidth, std::int32_t clientHeight) {
  const std::int32_t height = std::min(clientHeight, OsdTextHeight(clientHeight) * 3 + OsdMargin(clientHeight));
  return {0, clientHeight - height, clientWidth, height};
}

// Frames count from 1. On a track at 14 and 612 wide with 100 frames, x = 320 is 306 along and
// gives 50 + 1 = 51. The right end would give 101, hence the limit. The product is formed in 64
// bits because it can exceed 32.
std::uint32_t OsdFrameAt(const OsdBox& track, std::int32_t x, std::uint32_t frameCount) {
  if (frameCount == 0 || track.width <= 0) return 1;
  const std::int64_t along = std::clamp<std::int64_t>(x - track.x, 0, track.width);
  const std::uint64_t frame = static_cast<std::uint64_t>(along) * frameCount / static_cast<std::uint64_t>(track.width);
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(frame + 1, frameCount));
}

// Cuts off instead of rounding: 3725400 ms is 1:02:05.4 with tenths and 1:02:05 without. Hours
// appear only when there are some. The result is the length stored, without the terminator, so
// size has to be at least 1.
std::uint32_t OsdTime(std::uint64_t milliseconds, bool tenths, char* text, std::uint32_t size) {
  const std::uint64_t tenthsAll = milliseconds / 100;
  const std::uint64_t seconds = tenthsAll / 10, tenth = tenthsAll % 10;
  const std::uint64_t h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
  int n = 0;
  if (h > 0) {
    n = tenths ? std::snprintf(text, size, "%" PRIu64 ":%02" PRIu64 ":%02" PRIu64 ".%" PRIu64, h, m, s, tenth)
               : std::snprintf(text, size, "%" PRIu64 ":%02" PRIu64 ":%02" PRIu64, h, m, s);
  } else {
    n = tenths ? std::snprintf(text, size, "%" PRIu64 ":%02" PRIu64 ".%" PRIu64, m, s, tenth)
               : std::snprintf(text, size, "%" PRIu64 ":%02" PRIu64, m, s);
  }
  return n < 0 ? 0 : std::min(static_cast<std::uint32_t>(n), size - 1);
}

void OnScreenDisplay::Touch(std::uint32_t now, std::uint32_t hold) {
  // A later end of the hold wins over an earlier one.
  const std::uint32_t end = now + hold;
  // The signed difference compares the two ends correctly across a counter wrap. Restarting during
  // the fade brings the display back to full opacity.
  if (!up_ || Opacity(now) == 0 || static_cast<std::int32_t>(end - (shownAt_ + holdFor_)) > 0) {
    shownAt_ = now;
    holdFor_ = hold;
  }
  up_ = true;
}

// Has to run before new content is set and before Touch, which would make the old content visible
// again.
void OnScreenDisplay::Fresh(std::uint32_t now) {
  // Up afresh: what faded out before is not brought back with it.
  if (Opacity(now) != 0) return;
  if (!scene_.message.empty() || !scene_.details.empty() || scene_.bar) Changed();
  scene_.message.clear();
  scene_.details.clear();
  scene_.bar = false;
}

void OnScreenDisplay::Flash(const std::string& message, std::uint32_t now) {
  Fresh(now);
  // Repeating the same message only extends its hold; the scene is not marked as changed.
  if (scene_.message != message) {
    scene_.message = message;
    Changed();
  }
  Touch(now, kHold);
}

void OnScreenDisplay::ToggleDetails(std::vector<std::string> lines, std::uint32_t now) {
  if (DetailsUp(now)) {
    // Down: the rest fades from now.
    scene_.details.clear();
    Changed();
    shownAt_ = now;
    holdFor_ = 0;
    return;
  }
  Fresh(now);
  scene_.details = std::move(lines);
  scene_.message.clear();  // the details say it all
  Changed();
  // Set directly and not through Touch, so the details' hold replaces whatever was running, even a
  // longer one.
  shownAt_ = now;
  holdFor_ = kDetailsHold;
  up_ = true;
}

// Faded details stay in the scene until Fresh drops them, so the opacity has to be tested too; the
// next toggle then shows them again.
bool OnScreenDisplay::DetailsUp(std::uint32_t now) const { return !scene_.details.empty() && Opacity(now) > 0; }

void OnScreenDisplay::PointerMoved(bool nearBar, std::uint32_t now) {
  if (!nearBar) {
    // Away from the edge the bar goes at once; the rest keeps its time.
    if (scene_.bar) {
      scene_.bar = false;
      Changed();
    }
    return;
  }
  Fresh(now);
  if (!scene_.bar) {
    scene_.bar = true;
    Changed();
  }
  Touch(now, kHold);
}

void OnScreenDisplay::SetPosition(std::uint32_t frame, std::uint32_t frames, std::uint64_t time,
                                  std::uint64_t duration) {
  char now[16], all[16], barTime[sizeof scene_.barTime], position[sizeof scene_.position];
  OsdTime(time, false, now, sizeof now);
  OsdTime(duration, false, all, sizeof all);
  std::snprintf(barTime, sizeof barTime, "%s / %s", now, all);
  OsdTime(time, true, now, sizeof now);
  OsdTime(duration, true, all, sizeof all);
  std::snprintf(position, sizeof position, "%s / %s   frame %u / %u", now, all, frame, frames);
  // Frame 1 is 0 and the last frame 1000: frame 51 of 101 gives 50 * 1000 / 100 = 500. A single
  // frame or frame 0 gives 0, which also avoids dividing by zero.
  const std::uint32_t permille =
      frames > 1 && frame > 0 ? static_cast<std::uint32_t>(std::uint64_t{frame - 1} * 1000 / (frames - 1)) : 0;
  // Compared before the copies below overwrite the old values. These are stored even while nothing
  // shows them, so a bar that appears later is current.
  const bool barChanged = scene_.bar && (permille != scene_.barPermille || std::strcmp(barTime, scene_.barTime) != 0);
  const bool detailsChanged = !scene_.details.empty() && std::strcmp(position, scene_.position) != 0;
  std::memcpy(scene_.barTime, barTime, sizeof barTime);
  std::memcpy(scene_.position, position, sizeof position);
  scene_.barPermille = permille;
  if (barChanged || detailsChanged) Changed();
}

// Takes everything down at once, without a fade.
void OnScreenDisplay::Clear() {
  scene_.message.clear();
  scene_.details.clear();
  scene_.bar = false;
  up_ = false;
  Changed();
}

std::uint8_t OnScreenDisplay::Opacity(std::uint32_t now) const {
  if (!up_) return 0;
  const std::uint32_t since = now - shownAt_;
  if (since <= holdFor_) return 255;
  if (since >= holdFor_ + kFade) return 0;
  // Falls in a straight line from 255: halfway through the fade 127 is subtracted and 128 is left.
  return static_cast<std::uint8_t>(255 - (since - holdFor_) * 255 / kFade);
}

std::uint32_t OnScreenDisplay::MillisecondsToNextChange(std::uint32_t now) const {
  if (!up_) return kFarOff;
  const std::uint32_t since = now - shownAt_;
  if (since < holdFor_) return holdFor_ - since;
  // The last step is shortened to end exactly when the opacity reaches 0.
  if (since < holdFor_ + kFade) return std::min(kFadeStep, holdFor_ + kFade - since);
  return kFarOff;
}

}  // namespace zarn::player
