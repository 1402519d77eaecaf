// ZarnPlay for Linux: the player on an SDL2 window.
#define SDL_MAIN_HANDLED
#include <cstdio>
#include <cstring>

#include "player/options_help.h"
#include "player/platform_player.h"
#include "player/sdl/sdl_host.h"
#include "zarn/zarn.h"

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
    "  ZARNPLAY_MAX_PIXELS=N       the largest picture a movie may have, in pixels or as\n"
    "                              WIDTHxHEIGHT (default 4096x4096; at most 16384x16384)\n"
    "  ZARNPLAY_KEYS=SCRIPT        scripted input: steps N:KEY (after N frames) or +MS:KEY (MS\n"
    "                              milliseconds after the step before); KEY is a character or\n"
    "                              space, enter, esc, period, comma, left, right, up, down,\n"
    "                              home, end, blur, focus, close\n"
    "\n"
    "Exit code: 0 after playback; 1 after an error, or when unusable switches bring up the help.\n";

int PrintHelp() {
  std::fputs("usage: ZarnPlay [/SWITCHES] MOVIE [[,] MOVIE ...]\n       ZarnPlay --help | --version\n\n", stdout);
  std::fputs(zarn::player::HelpText(), stdout);
  std::fputs(kKeysAndEnvironment, stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) return PrintHelp();
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("ZarnPlay %s\n", ZarnVersion());
    return 0;
  }
  SDL_SetMainReady();

  const zarn::player::PlayerRun run = zarn::player::PlatformPlayerRun(argc, argv);
  zarn::player::sdl::SdlHost host;
  return zarn::player::RunPlayer(host, run);
}
