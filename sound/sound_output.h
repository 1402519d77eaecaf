// The sound output: a table of operations that a sound driver fills in, embedded in
// every Movie that plays a track. The core never starts the device itself; it keeps
// offering data through Ready / GetWriteRegion / Commit and the driver starts playing
// once it holds enough. The driver reports starvation through underrunFlag only.
#pragma once
#include <atomic>
#include <cstdint>

namespace zarn {

struct SoundOutput;

// Bytes of the record that belong to the driver (its private state).
inline constexpr std::uint32_t kSoundDriverStateBytes = 256;

// The nine operations of a sound output, which its driver fills in.
struct SoundOperations {
  // Nonzero when a write region of useful size is available now (and prepares it).
  // Before playback has started: nonzero whenever on and not paused. Zero while
  // paused or off.
  std::uint32_t (*Ready)(SoundOutput* sound);
  // The region the core may fill, in the device's sample format; valid until Commit.
  std::uint32_t (*GetWriteRegion)(SoundOutput* sound, void** region, std::uint32_t* bytes);
  // The core wrote that many bytes at the start of the region.
  std::uint32_t (*Commit)(SoundOutput* sound, std::uint32_t bytes);
  void (*SetVolume)(SoundOutput* sound, std::uint32_t volume);
  // 0 = left, 32768 = centre, 65536 = right.
  void (*SetPan)(SoundOutput* sound, std::uint32_t pan);
  // 1 = pause, 0 = resume; answers the new paused state.
  std::uint32_t (*Pause)(SoundOutput* sound, std::uint32_t pause);
  // 1 = on, 0 = off (device stopped and released or silenced); answers the new state.
  std::uint32_t (*Enable)(SoundOutput* sound, std::uint32_t on);
  // Stops and releases everything; the record is dead afterwards.
  void (*Close)(SoundOutput* sound);
  // Re-applies rate, pan and volume; the value is not used. Optional.
  void (*Refresh)(SoundOutput* sound, std::uint32_t unused);
};

// Two operations a driver may add, so that a movie is heard to its last sample and its
// pictures can follow the device's own clock. Both are optional (null: the core times
// the end by its clock alone), both are called under the movie's sound lock.
struct SoundPlayOutOperations {
  // Bytes (in the device's format) committed and not played yet, the silence the driver
  // put in front of them included. Polls the device as Ready does (and may find it
  // starved, as Ready would).
  std::uint32_t (*Unplayed)(SoundOutput* sound);
  // From now on plays what was committed without waiting for more: a device that has
  // not started starts with what it holds, even below its start threshold, and nothing
  // but silence follows the last committed byte. Commits afterwards play on after it;
  // running out is then no underrun. Pause keeps its meaning; Enable(0) ends it.
  void (*PlayOut)(SoundOutput* sound);
};

struct SoundOutput {
  // The record's size in bytes, set by the core after the driver's open (which clears
  // the whole record): a driver built for an older record touches nothing beyond it.
  std::uint32_t size;
  SoundOperations ops;
  // Bytes of 16-bit PCM the core must hold before it asks for a region (the driver's
  // write unit, doubled when the device runs at 8 bits).
  std::uint32_t coreChunkBytes;
  // Set to 1 by the driver when playback ran dry; read and cleared by the core. Use
  // RaiseUnderrun / TakeUnderrun: the pump may run on the sound service thread.
  std::uint32_t underrunFlag;
  // 1 while the output is on.
  std::uint32_t enabled;
  // Milliseconds of delay the device adds (set by the driver; 0 for ours).
  std::uint32_t soundLatency;
  // 16.16 speed of the playback clock (0x10000 = 1.0); the core puts in 1.0 when a
  // driver leaves it 0.
  std::uint32_t speedFactor;

  // The rest belongs to the driver. Use DriverStateOf to reach it as a typed record.
  alignas(8) unsigned char driverState[kSoundDriverStateBytes];

  // Added after the driver state, so that a driver built for the record without them
  // leaves them null (the core clears the record before the driver's open).
  SoundPlayOutOperations playOut;
};

// The driver's private record inside the SoundOutput.
template <typename T>
T* DriverStateOf(SoundOutput* sound) {
  static_assert(sizeof(T) <= kSoundDriverStateBytes, "driver state does not fit the SoundOutput");
  static_assert(alignof(T) <= 8, "driver state needs a larger alignment");
  return reinterpret_cast<T*>(sound->driverState);
}

inline void RaiseUnderrun(SoundOutput* sound) {
  std::atomic_ref<std::uint32_t>(sound->underrunFlag).store(1, std::memory_order_release);
}
// Clears the flag and answers whether it was set.
inline bool TakeUnderrun(SoundOutput* sound) {
  return std::atomic_ref<std::uint32_t>(sound->underrunFlag).exchange(0, std::memory_order_acq_rel) != 0;
}

// A driver's open: clears the whole record, fills in the operations and its state and
// answers nonzero on success. rate in Hz, bits 8 or 16, channels 1 or 2; the movie
// flags are passed along for the driver; totalAudioBytes is the movie's whole audio
// length at this rate, bits and channels (see TotalAudioBytes; kUnlimitedAudioBytes
// when nothing limits it).
using OpenSoundOutputFn = std::uint32_t (*)(SoundOutput* sound, std::uint32_t rate, std::uint32_t bits,
                                            std::uint32_t channels, std::uint32_t movieFlags,
                                            std::uint32_t totalAudioBytes);
inline constexpr std::uint32_t kUnlimitedAudioBytes = 0xFFFFFFFFu;

// Prepares a driver and answers its open function, or null when the driver cannot work.
using SoundDriverInstaller = OpenSoundOutputFn (*)(void* argument);

// A movie's whole audio length in bytes: bytes per second × frames × rate denominator ÷
// rate numerator, 64-bit intermediate, truncated (0 when the numerator is 0); a length
// beyond 32 bits answers kUnlimitedAudioBytes.
std::uint32_t TotalAudioBytes(std::uint32_t bytesPerSecond, std::uint32_t frameCount,
                              std::uint32_t rateNumerator, std::uint32_t rateDenominator);

}  // namespace zarn
