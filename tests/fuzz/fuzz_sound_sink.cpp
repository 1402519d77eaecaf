/*
 * Takes sound without playing it and checks how much is committed. InstallSoundSink registers
 * Installer, which hands back Open; Open fills a SoundOutput with the callbacks through which its
 * sound is then driven. The commit count and pause state live in each output's driver state, while
 * the write region is shared by all outputs.
 */
#include "tests/fuzz/fuzz_sound_sink.h"

#include <cstdint>

#include "sound/sound_driver.h"
#include "sound/sound_output.h"

namespace zarn::fuzz {

namespace {

struct SinkState {
  std::uint32_t commits;
  std::uint32_t paused;
};

alignas(8) unsigned char gRegion[8192];

std::uint32_t Ready(SoundOutput* sound) {
  return sound->enabled != 0 && DriverStateOf<SinkState>(sound)->paused == 0;
}
std::uint32_t GetWriteRegion(SoundOutput*, void** region, std::uint32_t* bytes) {
  *region = gRegion;
  *bytes = sizeof gRegion;
  return 1;
}
// The count is raised before it is tested, so commits 8, 16 and so on run dry, not the first.
std::uint32_t Commit(SoundOutput* sound, std::uint32_t bytes) {
  if (bytes > sizeof gRegion) __builtin_trap();  // the core wrote past the region it was given
  // Every eighth commit the device runs dry.
  if ((++DriverStateOf<SinkState>(sound)->commits & 7) == 0) RaiseUnderrun(sound);
  return 1;
}
void SetVolume(SoundOutput*, std::uint32_t) {}
void SetPan(SoundOutput*, std::uint32_t) {}
std::uint32_t Pause(SoundOutput* sound, std::uint32_t pause) {
  DriverStateOf<SinkState>(sound)->paused = pause;
  return pause;
}
std::uint32_t Enable(SoundOutput* sound, std::uint32_t on) {
  sound->enabled = on;
  return on;
}
void Close(SoundOutput*) {}

// The clearing assignment has to come before the callbacks are set, or it would wipe them.
std::uint32_t Open(SoundOutput* sound, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, const Movie*) {
  *sound = SoundOutput{};
  sound->Ready = Ready;
  sound->GetWriteRegion = GetWriteRegion;
  sound->Commit = Commit;
  sound->SetVolume = SetVolume;
  sound->SetPan = SetPan;
  sound->Pause = Pause;
  sound->Enable = Enable;
  sound->Close = Close;
  sound->coreChunkBytes = 2048;
  sound->enabled = 1;
  *DriverStateOf<SinkState>(sound) = SinkState{0, 0};
  return 1;
}

OpenSoundOutputFn Installer(void*) { return Open; }

}  // namespace

bool InstallSoundSink() { return InstallSoundDriver(Installer, nullptr) != 0; }

}  // namespace zarn::fuzz
