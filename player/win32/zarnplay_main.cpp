// ZarnPlay for Windows: the player on a Win32 window.
#include <windows.h>

#include <cstdlib>

#include "player/input_script.h"
#include "player/platform_player.h"
#include "player/win32/win32_host.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  // WinMain gets no argc and argv, so the call passes an empty pair.
  const zarn::player::PlayerRun run = zarn::player::PlatformPlayerRun(0, nullptr);
  const char* timeout = std::getenv(zarn::player::kBoxTimeoutVariable);
  // An unset variable and text that doesn't start with a number both give 0, which leaves message
  // boxes open.
  zarn::player::win32::Win32Host host(instance, timeout != nullptr ? static_cast<std::uint32_t>(std::strtoul(timeout, nullptr, 10)) : 0);
  return zarn::player::RunPlayer(host, run);
}
