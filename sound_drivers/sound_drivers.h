// The player's two sound drivers on this platform, as installers for InstallSoundDriver
// (sound/sound_driver.h):
//
//   InstallSoundDriver(PlayerSoundDriver(options.waveOut), nullptr);   // once, at start
//
// DefaultSoundDriver is the looping-buffer driver: DirectSound on Windows (loaded at
// run time from "DSOUND.DLL"), SDL audio filled from its callback elsewhere. Its
// argument may name a device object the caller owns (on Windows an IDirectSound; with
// SDL any non-null value says the caller keeps SDL's audio initialised itself); null,
// as the player passes, lets the driver make and release its own. It answers null when
// no device can be had at all, and the core then plays every movie silently.
//
// QueuedSoundDriver is the 16-buffer driver the /Z switch asks for: waveOut on Windows,
// a queue of SDL audio buffers elsewhere. It ignores its argument and never fails; an
// output whose device cannot be opened fails on its own, and that movie plays silently.
//
// Both are safe to install again (the same one) after movies were opened. Outputs are
// opened, paused and closed by the core on the player's thread; the device's own thread
// (SDL's audio thread, DirectSound's mixer, waveOut's) never calls into the core.
#pragma once

#include "sound/sound_driver.h"

namespace zarn {

OpenSoundOutputFn DefaultSoundDriver(void* argument);
OpenSoundOutputFn QueuedSoundDriver(void* argument);

// The installer the player's switches ask for: QueuedSoundDriver with /Z, else the default.
SoundDriverInstaller PlayerSoundDriver(bool queued);

// A short name of the installer's device on this platform ("DirectSound", "waveOut",
// "SDL audio, looping buffer", "SDL audio, buffer queue"), or null for other installers.
const char* SoundDriverName(SoundDriverInstaller installer);

}  // namespace zarn
