#include "player/platform_player.h"

#include <cstdlib>

#include "platform/file.h"
#include "player/frame_trace.h"
#include "player/input_script.h"
#include "player/movie_names.h"
#include "player/options_platform.h"

#if ZARNPLAY_SOUND_DRIVERS
#include "sound_drivers/sound_drivers.h"
#endif

namespace zarn::player {

PlayerRun PlatformPlayerRun(int argc, char** argv) {
  static PlatformOptionTexts texts;
  ReadPlatformOptionTexts(argc, argv, texts);
  static char executable[MovieSource::kNameCapacity];
  if (!platform::ExecutablePath(executable, sizeof executable)) executable[0] = 0;
  PlayerRun run;
  run.inputs = PlatformOptionInputs(texts, {});
  run.executablePath = executable;
  run.tracePath = std::getenv(kTraceVariable);
  run.inputScript = std::getenv(kInputScriptVariable);
  run.maxPicturePixels = ParseMaxPixels(std::getenv(kMaxPixelsVariable));
  return run;
}

SoundDriverInstaller PlatformSoundDriver(bool queued) {
#if ZARNPLAY_SOUND_DRIVERS
  return PlayerSoundDriver(queued);
#else
  (void)queued;
  return nullptr;
#endif
}

}  // namespace zarn::player
