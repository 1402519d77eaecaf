// What both builds of ZarnPlay take from the system they run on before the player starts:
// the option texts, the player's own executable, the trace and input script from the
// environment, and the sound drivers of this system.
#pragma once
#include "player/player.h"
#include "sound/sound_output.h"

namespace zarn::player {

// The run of the player for this process (argc and argv where the system passes the
// arguments one by one; Windows reads its command line itself). The texts it points to
// live as long as the process.
PlayerRun PlatformPlayerRun(int argc, char** argv);

// The installer of this system's driver for /Z (queued) or the default one; null when
// the build has no sound drivers.
SoundDriverInstaller PlatformSoundDriver(bool queued);

}  // namespace zarn::player
