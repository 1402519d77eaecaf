/*
 * Holds the process's single choice of sound driver behind one lock and hands out the open
 * function that goes with it. Installing asks the installer for that function while the lock is
 * held. Each opened output is counted, and from the first one on a different installer is refused.
 */
#include "sound/sound_driver.h"

#include "platform/threads.h"

namespace zarn {

namespace {

// The process-wide installation. Movies open on one thread, but the count is read by
// tests from others, so a small lock keeps it consistent.
struct ProcessInstallation {
  platform::Mutex guard;
  SoundInstallation state;
};

ProcessInstallation& Process() {
  // Built on first use, which C++ makes thread-safe, so a call from any thread or static
  // initialiser finds it ready.
  static ProcessInstallation p;
  return p;
}

}  // namespace

std::uint32_t InstallSoundDriverInto(SoundInstallation& installation, SoundDriverInstaller installer,
                                     void* argument) {
  if (!installer) return 0;
  // The installer already in place may run again even after outputs were opened, for example with
  // another argument.
  if (installation.installer && installation.installer != installer) {
    if (installation.openedOutputs != 0) return 0;
  }
  installation.installer = installer;
  OpenSoundOutputFn open = installer(argument);
  if (open) installation.open = open;
  return installation.open != nullptr ? 1u : 0u;
}

std::uint32_t InstallSoundDriver(SoundDriverInstaller installer, void* argument) {
  ProcessInstallation& p = Process();
  platform::MutexHold hold(p.guard);
  return InstallSoundDriverInto(p.state, installer, argument);
}

OpenSoundOutputFn InstalledSoundOutput() {
  ProcessInstallation& p = Process();
  platform::MutexHold hold(p.guard);
  return p.state.open;
}

void CountOpenedSoundOutput() {
  ProcessInstallation& p = Process();
  platform::MutexHold hold(p.guard);
  ++p.state.openedOutputs;
}

std::uint32_t OpenedSoundOutputCount() {
  ProcessInstallation& p = Process();
  platform::MutexHold hold(p.guard);
  return p.state.openedOutputs;
}

}  // namespace zarn
