// ZarnPlay: builds the options, creates the window, installs the sound driver and plays
// the named movies one after the other in the idle time of the window's message loop.
#pragma once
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
};

// Runs the player on host; answers the exit code: 0 after normal playback, 1 after any
// error or the help box.
int RunPlayer(PlayerHost& host, const PlayerRun& run);

}  // namespace zarn::player
