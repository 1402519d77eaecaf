// The device under the buffer-queue driver: buffers written to it play one after the
// other, and each buffer's header shows a done flag once the device has finished with
// it; nothing calls back. The headers are the device's own records, kept in memory the
// driver lays out (headerBytes each). Back ends: waveOut (win32/), SDL audio
// (sdl/) and a scriptable fake in the tests. Each fills one QueueDeviceOps table.
#pragma once
#include <cstdint>

#include "sound_drivers/pcm_format.h"

namespace zarn {

struct QueueDevice;  // one open device, the back end's own

struct QueueDeviceOps {
  const char* name;
  // Bytes of one buffer header; a multiple of 8.
  std::uint32_t headerBytes;

  // Opens the device for the format; null when there is none.
  QueueDevice* (*Open)(const PcmFormat& format);
  // Makes the header (uninitialised memory) describe `bytes` bytes of data, ready for
  // writing, and marks it done: the buffer starts out free.
  void (*Prepare)(QueueDevice* device, void* header, std::uint8_t* data, std::uint32_t bytes);
  // Clears the header's done flag and queues the first `bytes` bytes of its data.
  void (*Write)(QueueDevice* device, void* header, std::uint32_t bytes);
  // The header's done flag (the device may set it from its own thread).
  bool (*Done)(const void* header);
  // Stops playing and gives back every queued buffer, done.
  void (*Reset)(QueueDevice* device);
  // Undoes Prepare (the length set to `bytes` first) and marks the header done.
  void (*Unprepare)(QueueDevice* device, void* header, std::uint32_t bytes);
  void (*Pause)(QueueDevice* device);
  void (*Restart)(QueueDevice* device);
  // Left level in the low 16 bits, right in the high 16 (0xFFFF = full).
  void (*SetVolume)(QueueDevice* device, std::uint32_t leftRight);
  void (*Close)(QueueDevice* device);
};

}  // namespace zarn
