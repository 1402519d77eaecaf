// One constant table per sound driver: its name, its operations and the size of
// its private state. A driver's open fills its SoundOutput from the table with
// BeginSoundOutput, so each driver reads as one unit: the table at the end of its file.
#pragma once
#include <cstdint>
#include <cstring>
#include <new>

#include "sound/sound_output.h"

namespace zarn {

struct SoundDriverTable {
  const char* name;
  SoundOperations ops;  // Refresh may be null
  // Bytes of the record's driver state the driver uses (see SoundStateBytes).
  std::uint32_t stateBytes;
  SoundPlayOutOperations playOut;  // either may be null
};

// The state size of a driver whose private record is State; refuses at compile time a
// record that does not fit the SoundOutput.
template <typename State>
constexpr std::uint32_t SoundStateBytes() {
  static_assert(sizeof(State) <= kSoundDriverStateBytes, "driver state does not fit the SoundOutput");
  static_assert(alignof(State) <= 8, "driver state needs a larger alignment");
  return static_cast<std::uint32_t>(sizeof(State));
}

// Clears the whole record and fills in the operations from the table; every other
// field is left 0 for the driver to set. Answers the driver state, or null (and the
// record stays cleared) when the table claims more state than the record holds.
inline void* BeginSoundOutput(SoundOutput* sound, const SoundDriverTable& table) {
  std::memset(static_cast<void*>(sound), 0, sizeof *sound);
  if (table.stateBytes > kSoundDriverStateBytes) return nullptr;
  sound->ops = table.ops;
  sound->playOut = table.playOut;
  return sound->driverState;
}

// The same with the driver's private record value-initialised in the state.
template <typename State>
State* BeginSoundOutput(SoundOutput* sound, const SoundDriverTable& table) {
  static_cast<void>(SoundStateBytes<State>());
  void* state = BeginSoundOutput(sound, table);
  return state ? ::new (state) State{} : nullptr;
}

}  // namespace zarn
