// The installed sound driver: one per process, exchangeable only until the first
// sound output has been opened.
#pragma once
#include <cstdint>

#include "sound/sound_output.h"

namespace zarn {

// Installation state. The process has one (see InstallSoundDriver); tests may keep
// their own to check the replacement rule.
struct SoundInstallation {
  SoundDriverInstaller installer = nullptr;
  OpenSoundOutputFn open = nullptr;
  std::uint32_t openedOutputs = 0;  // only ever grows
};

// The rule on a given installation: no installer gives 0; a different installer than
// the one installed is refused once any output was opened; the installer is then
// called and a non-null answer becomes the open function (a null one keeps the
// previous). Answers nonzero when an open function is installed afterwards.
std::uint32_t InstallSoundDriverInto(SoundInstallation& installation, SoundDriverInstaller installer,
                                     void* argument);

// The same on the process-wide installation.
std::uint32_t InstallSoundDriver(SoundDriverInstaller installer, void* argument);

// The process-wide open function, or null when no driver is installed.
OpenSoundOutputFn InstalledSoundOutput();
// Counts one more opened output (the core does this after each successful open).
void CountOpenedSoundOutput();
// Outputs opened so far in this process.
std::uint32_t OpenedSoundOutputCount();

}  // namespace zarn
