/*
 * Gathers what a run takes from the process and its environment into a PlayerRun, and picks the
 * sound driver installer by a compile-time switch.
 */
#include "player/platform_player.h"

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
  // Static, like the buffers below, because the returned PlayerRun keeps pointers into them after
  // this function ends; a second call would overwrite what the first result points to.
  static PlatformOptionTexts texts;
  ReadPlatformOptionTexts(argc, argv, texts);
  static char executable[MovieSource::kNameCapacity];
  if (!platform::ExecutablePath(executable, sizeof executable)) executable[0] = 0;
  // The two variables of unattended runs, in the program's own encoding.
  static char trace[MovieSource::kNameCapacity], script[4096];
  PlayerRun run;
  run.inputs = PlatformOptionInputs(texts, {});
  run.executablePath = executable;
  run.tracePath = platform::ReadEnvironmentVariable(kTraceVariable, trace, sizeof trace) ? trace : nullptr;
  run.inputScript = platform::ReadEnvironmentVariable(kInputScriptVariable, script, sizeof script) ? script : nullptr;
  static char maxPixels[64];
  // Parsed at once into a number; when the variable cannot be read, the field keeps its default of
  // 0.
  if (platform::ReadEnvironmentVariable(kMaxPixelsVariable, maxPixels, sizeof maxPixels)) {
    run.maxPicturePixels = ParseMaxPixels(maxPixels);
  }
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
