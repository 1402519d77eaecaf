// ZarnPlay for Linux: the player on an SDL2 window.
#define SDL_MAIN_HANDLED
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/file.h"
#include "player/frame_trace.h"
#include "player/input_script.h"
#include "player/movie_names.h"
#include "player/options_help.h"
#include "player/options_platform.h"
#include "player/player.h"
#include "player/sdl/sdl_host.h"

namespace {

constexpr const char kKeysAndEnvironment[] =
    "\n"
    "Keys while a movie plays:\n"
    "  Space        pause, or play on\n"
    "  Enter        while paused: show the next frame\n"
    "  .            on to the next movie (or the next pass, or the end)\n"
    "  Esc          quit (with /S the playback summary follows)\n"
    "  f            full screen, and back\n"
    "  m            sound off, and on again\n"
    "  Left, Right  back to the key frame before, on to the next key frame\n"
    "Closing the window also ends the run. /U disables Space and Enter (1), '.' (2), Esc (4).\n"
    "\n"
    "Switches also come from the profile line (/!): key ZarnQuickPlay of section [Lumora] in\n"
    "${XDG_CONFIG_HOME:-$HOME/.config}/zarnplay.ini.\n"
    "\n"
    "Environment:\n"
    "  SDL_VIDEODRIVER=offscreen   play without a display (headless)\n"
    "  SDL_AUDIODRIVER=disk        write the sound to SDL_DISKAUDIOFILE instead of playing it;\n"
    "                              without a sound device the movie plays silently\n"
    "  ZARNPLAY_TRACE=FILE         append 'frame N CRC' for each frame shown, 'movie NAME' and\n"
    "                              'exit CODE' (CRC: CRC-32 of the decoded luma plane)\n"
    "  ZARNPLAY_KEYS=SCRIPT        scripted input: steps N:KEY (after N frames) or +MS:KEY (MS\n"
    "                              milliseconds after the step before); KEY is a character or\n"
    "                              space, enter, esc, period, left, right, blur, focus, close\n"
    "\n"
    "Exit code: 0 after playback; 1 after an error, or when unusable switches bring up the help.\n";

int PrintHelp() {
  std::fputs(zarn::player::HelpText(), stdout);
  std::fputs(kKeysAndEnvironment, stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) return PrintHelp();
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) return std::puts("ZarnPlay 1.2d") < 0;
  SDL_SetMainReady();

  static zarn::player::PlatformOptionTexts texts;
  zarn::player::ReadPlatformOptionTexts(argc, argv, texts);
  static char executable[zarn::player::MovieSource::kNameCapacity];
  if (!zarn::platform::ExecutablePath(executable, sizeof executable)) executable[0] = 0;

  zarn::player::PlayerRun run;
  run.inputs = zarn::player::PlatformOptionInputs(texts, {});
  run.executablePath = executable;
  run.tracePath = std::getenv(zarn::player::kTraceVariable);
  run.inputScript = std::getenv(zarn::player::kInputScriptVariable);

  zarn::player::sdl::SdlHost host;
  return zarn::player::RunPlayer(host, run);
}
