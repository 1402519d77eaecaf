// The platform's two sound devices, defined by its back end (win32/ or sdl/).
#pragma once

#include "sound_drivers/looping_device.h"
#include "sound_drivers/queue_device.h"

namespace zarn {

extern const LoopingDeviceOps kPlatformLoopingDevice;
extern const QueueDeviceOps kPlatformQueueDevice;

}  // namespace zarn
