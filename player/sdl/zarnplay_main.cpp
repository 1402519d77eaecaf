// ZarnPlay for Linux: the player on an SDL2 window.
#define SDL_MAIN_HANDLED
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "player/options_help.h"
#include "player/platform_player.h"
#include "player/sdl/linux_texts.h"
#include "player/sdl/sdl_host.h"
#include "zarn/zarn.h"

namespace {

int PrintHelp() {
  std::fputs("usage: ZarnPlay [--salvage] [/SWITCHES] MOVIE [[,] MOVIE ...]\n       ZarnPlay --help | --version\n\n", stdout);
  std::fputs(zarn::player::sdl::LinuxHelp(ZarnVersion()).c_str(), stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Recognised only as the sole argument; otherwise the words go on to the option parser.
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) return PrintHelp();
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("ZarnPlay %s\n", ZarnVersion());
    return 0;
  }
  // With SDL_MAIN_HANDLED defined, SDL doesn't wrap main, so it must be told that start-up is done
  // before it is initialised.
  SDL_SetMainReady();

  // --salvage, wherever it stands, is the program's own; the rest is the option text's.
  std::vector<char*> arguments(argv, argv + argc);
  bool salvage = false;
  // Starts after the program's name, if there is one; erase already returns the following element,
  // so only the other branch steps on.
  for (auto at = arguments.begin() + (argc > 0 ? 1 : 0); at != arguments.end();) {
    if (std::strcmp(*at, "--salvage") == 0) {
      salvage = true;
      at = arguments.erase(at);
    } else {
      ++at;
    }
  }
  zarn::player::PlayerRun run =
      zarn::player::PlatformPlayerRun(static_cast<int>(arguments.size()), arguments.data());
  run.salvage = salvage;
  // The host keeps just the pointer, so the string is a named local declared first and is
  // destroyed after the host.
  const std::string helpBox = zarn::player::sdl::LinuxHelpBox(ZarnVersion());
  zarn::player::sdl::SdlHost host(helpBox.c_str());
  return zarn::player::RunPlayer(host, run);
}
