// The platform's two sound devices, defined by its back end (sound/win32 or sound/sdl).
#pragma once

#include "sound/drivers/looping_device.h"
#include "sound/drivers/queue_device.h"

namespace zarn {

extern const LoopingDeviceOps kPlatformLoopingDevice;
extern const QueueDeviceOps kPlatformQueueDevice;

}  // namespace zarn
