// ZarnPlay for Windows: the player on a Win32 window.
#include <windows.h>

#include <cstdlib>

#include "platform/file.h"
#include "player/frame_trace.h"
#include "player/input_script.h"
#include "player/movie_names.h"
#include "player/options_platform.h"
#include "player/player.h"
#include "player/win32/win32_host.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  static zarn::player::PlatformOptionTexts texts;
  zarn::player::ReadPlatformOptionTexts(0, nullptr, texts);
  static char executable[zarn::player::MovieSource::kNameCapacity];
  if (!zarn::platform::ExecutablePath(executable, sizeof executable)) executable[0] = 0;

  zarn::player::PlayerRun run;
  run.inputs = zarn::player::PlatformOptionInputs(texts, {});
  run.executablePath = executable;
  run.tracePath = std::getenv(zarn::player::kTraceVariable);
  run.inputScript = std::getenv(zarn::player::kInputScriptVariable);
  const char* timeout = std::getenv(zarn::player::kBoxTimeoutVariable);

  zarn::player::win32::Win32Host host(instance, timeout != nullptr ? static_cast<std::uint32_t>(std::strtoul(timeout, nullptr, 10)) : 0);
  return zarn::player::RunPlayer(host, run);
}
