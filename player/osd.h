// The on-screen display: what is shown over the picture (a message such as "Paused" or
// the time after a seek, the movie's details, the seek bar along the lower edge), where,
// at what size, and how opaque it is from moment to moment: fully for a while after the
// last thing that brought it up, then fading out. Times are the player's milliseconds.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zarn::player {

// What the display shows now; `revision` changes whenever anything in it does.
struct OsdScene {
  std::uint32_t revision = 0;
  std::string message;               // top left; empty for none
  std::vector<std::string> details;  // under the message while the details are up
  // Where the movie is, "0:05.2 / 0:20.0  frame 156 / 600": the details' last line.
  char position[80] = {};
  bool bar = false;                  // the seek bar along the lower edge
  std::uint32_t barPermille = 0;     // how far the movie is, 0 to 1000
  char barTime[40] = {};             // "0:05 / 0:20", over the bar's left end
};

struct OsdBox {
  std::int32_t x = 0, y = 0, width = 0, height = 0;
  bool Contains(std::int32_t px, std::int32_t py) const {
    return px >= x && px < x + width && py >= y && py < y + height;
  }
};

// The height of the display's text in a client area of that height (scaled with the
// window, within readable bounds), and the margin kept from the window's edges.
std::int32_t OsdTextHeight(std::int32_t clientHeight);
std::int32_t OsdMargin(std::int32_t clientHeight);
// The seek bar's track in a client area of that size, and the strip along the lower edge
// where the pointer brings the bar up.
OsdBox OsdBarTrack(std::int32_t clientWidth, std::int32_t clientHeight);
OsdBox OsdBarZone(std::int32_t clientWidth, std::int32_t clientHeight);
// The frame a click at x on the track goes to, of frameCount.
std::uint32_t OsdFrameAt(const OsdBox& track, std::int32_t x, std::uint32_t frameCount);

// "m:ss.t" (or "h:mm:ss.t") for milliseconds into text; whole seconds without the
// tenth. Answers the length written.
std::uint32_t OsdTime(std::uint64_t milliseconds, bool tenths, char* text, std::uint32_t size);

class OnScreenDisplay {
 public:
  // How long it stays fully shown after the last thing that brought it up, how long it
  // then takes to fade, and how long the details stay.
  static constexpr std::uint32_t kHold = 1500;
  static constexpr std::uint32_t kFade = 500;
  static constexpr std::uint32_t kDetailsHold = 5000;

  const OsdScene& scene() const { return scene_; }

  // A message, shown now.
  void Flash(const std::string& message, std::uint32_t now);
  // The details up (with their lines) or down again.
  void ToggleDetails(std::vector<std::string> lines, std::uint32_t now);
  bool DetailsUp(std::uint32_t now) const;
  // The pointer moved: near the lower edge the bar comes up (and stays while it moves).
  void PointerMoved(bool nearBar, std::uint32_t now);
  // Where the movie is, for the bar and the details (frame of frames, and the times in
  // milliseconds); a change only when what is shown changes.
  void SetPosition(std::uint32_t frame, std::uint32_t frames, std::uint64_t time, std::uint64_t duration);
  // Everything down at once (another movie, the window gone).
  void Clear();

  // The opacity at `now`, 0 (nothing shows) to 255.
  std::uint8_t Opacity(std::uint32_t now) const;
  // Milliseconds until the opacity next changes (while it fades: the next step); a large
  // number when nothing is due.
  std::uint32_t MillisecondsToNextChange(std::uint32_t now) const;

 private:
  void Touch(std::uint32_t now, std::uint32_t hold);
  void Fresh(std::uint32_t now);
  void Changed() { ++scene_.revision; }

  OsdScene scene_;
  std::uint32_t shownAt_ = 0;   // when it was last brought up
  std::uint32_t holdFor_ = 0;   // for how long, from then, before it fades
  bool up_ = false;
};

}  // namespace zarn::player
