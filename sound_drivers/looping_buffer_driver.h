// The looping-buffer driver (the DirectSoundDriver of Windows): each output owns one
// looping device buffer of about 0.6 seconds. The driver keeps its own write position
// in it, lets the core write into the space the play cursor has left behind, starts the
// buffer once a threshold is queued (or at once when asked to play out), and keeps the
// space the cursor left behind silent, so that it never plays old sound. It counts what
// the cursor plays: reaching the write position (or a poll 540 ms or more after the
// last) is starvation, answered by writing on at the device's write cursor and the
// underrun flag (after a play-out it is simply the end). The buffer never stops for
// want of data: it loops. Written once against LoopingDeviceOps.
#pragma once
#include <cstdint>

#include "sound_drivers/looping_device.h"
#include "sound_drivers/pcm_format.h"
#include "sound/sound_driver.h"
#include "sound/sound_driver_table.h"
#include "sound/sound_output.h"

namespace zarn {

// The driver's process-wide state for one device back end: the shared device object
// and its users (open outputs, plus one during installation).
struct LoopingDriverProcess {
  const LoopingDeviceOps* ops;
  bool loaded = false;               // Load succeeded
  LoopingDevice* device = nullptr;   // the shared object; null between uses
  std::uint32_t users = 0;
  bool ownDevice = true;             // made by the driver, not given to the installer
};

// The sizes an output works with.
struct LoopingBufferFigures {
  std::uint32_t size;      // bytes per second × 0.6, rounded up to 1024
  std::uint32_t unit;      // the write unit: bytes per second × 0.05, rounded up to 256
  std::uint32_t coreChunkBytes;  // unit, doubled at 8 bits
};
// False when the format has no bytes or needs a buffer beyond kMaxSoundDeviceBytes.
bool LoopingFiguresFor(const PcmFormat& format, LoopingBufferFigures* figures);

inline constexpr std::uint32_t kLoopingPollTimeout = 540;  // ms without a poll that count as starvation
inline constexpr std::uint32_t kLoopingGuardBytes = 1024;  // free space behind the play cursor left alone

// The device's settings for a volume (0 to 32767) and a pan (0 left, 32768 centre,
// 65536 right), in hundredths of a decibel.
std::int32_t LoopingVolumeValue(std::uint32_t volume);
std::int32_t LoopingPanValue(std::uint32_t pan);

// The installer's work: takes the argument as the device object to use (null: the
// driver makes its own), loads the back end and checks that a device object can be
// had, leaving none behind. False when the driver cannot work. While outputs are open
// the device object in use is kept whatever the argument.
bool InstallLoopingBufferDriver(LoopingDriverProcess& process, void* argument);

// The driver's open on that process state.
std::uint32_t OpenLoopingBufferOutput(LoopingDriverProcess& process, SoundOutput* sound, std::uint32_t rate,
                                      std::uint32_t bits, std::uint32_t channels, std::uint32_t movieFlags,
                                      std::uint32_t totalAudioBytes);

// The operations every output of the driver has.
extern const SoundDriverTable kLoopingBufferDriver;

// The driver bound to one back end: its process state, open function and installer.
template <const LoopingDeviceOps& Ops>
struct LoopingBufferDriverOn {
  static LoopingDriverProcess& Process() {
    static LoopingDriverProcess process{&Ops};
    return process;
  }
  static std::uint32_t Open(SoundOutput* sound, std::uint32_t rate, std::uint32_t bits, std::uint32_t channels,
                            std::uint32_t movieFlags, std::uint32_t totalAudioBytes) {
    return OpenLoopingBufferOutput(Process(), sound, rate, bits, channels, movieFlags, totalAudioBytes);
  }
  static OpenSoundOutputFn Install(void* argument) {
    return InstallLoopingBufferDriver(Process(), argument) ? &Open : nullptr;
  }
};

}  // namespace zarn
