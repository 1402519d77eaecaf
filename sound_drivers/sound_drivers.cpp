/*
 * Binds the looping-buffer and queue driver templates to this platform's two device tables and
 * exposes each as a plain installer function, whose address then also serves as the key for
 * finding its device's name.
 */
#include "sound_drivers/sound_drivers.h"

#include "sound_drivers/buffer_queue_driver.h"
#include "sound_drivers/looping_buffer_driver.h"
#include "sound_drivers/platform_devices.h"

namespace zarn {

namespace {
using Looping = LoopingBufferDriverOn<kPlatformLoopingDevice>;
using Queued = BufferQueueDriverOn<kPlatformQueueDevice>;
}  // namespace

OpenSoundOutputFn DefaultSoundDriver(void* argument) { return Looping::Install(argument); }
OpenSoundOutputFn QueuedSoundDriver(void* argument) { return Queued::Install(argument); }

SoundDriverInstaller PlayerSoundDriver(bool queued) { return queued ? &QueuedSoundDriver : &DefaultSoundDriver; }

// Matches by function address, so null or a wrapper around either installer gets null.
const char* SoundDriverName(SoundDriverInstaller installer) {
  if (installer == &DefaultSoundDriver) return kPlatformLoopingDevice.name;
  if (installer == &QueuedSoundDriver) return kPlatformQueueDevice.name;
  return nullptr;
}

}  // namespace zarn
