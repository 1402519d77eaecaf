// ZarnPlay: builds the options, creates the window, installs the sound driver and plays
// the named movies one after the other in the idle time of the window's message loop.
#pragma once
#include <cstdint>

#include "player/options.h"
#include "player/player_host.h"

namespace zarn::player {

struct PlayerRun {
  // The option texts: the embedded option string, the command line and the profile line.
  // The screen size is read from the host.
  OptionInputs inputs;
  // The player's own executable, which ':' names point into.
  const char* executablePath = "";
  // The frame trace file (frame_trace.h) and the input script (input_script.h); null or
  // empty for none.
  const char* tracePath = nullptr;
  const char* inputScript = nullptr;
  // The largest picture (width x height) a movie may have; 0: the library's default.
  std::uint32_t maxPicturePixels = 0;
  // Movies cut short (a download that did not finish) play up to their last whole frame.
  bool salvage = false;
};

// How an open error box tells of the switch that plays a movie cut short.
inline constexpr const char kSalvageHint[] = "ZarnPlay --salvage plays the frames it holds";

// The environment variable that raises (or lowers) the largest picture the player
// opens: a pixel count, or WIDTHxHEIGHT.
inline constexpr const char kMaxPixelsVariable[] = "ZARNPLAY_MAX_PIXELS";
// Its value as a pixel count (at most 16384 x 16384); 0 when it is none.
std::uint32_t ParseMaxPixels(const char* text);

// Runs the player on host; answers the exit code: 0 after normal playback, 1 after any
// error or the help box.
int RunPlayer(PlayerHost& host, const PlayerRun& run);

}  // namespace zarn::player
