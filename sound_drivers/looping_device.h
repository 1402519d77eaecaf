// The device under the looping-buffer driver: one buffer per output that the device
// plays round and round, with a play cursor (the byte it plays) and a write cursor
// (ahead of which writing is safe), shared by the outputs through one process-wide
// device object. Back ends: DirectSound (win32/), SDL audio (sdl/) and a
// scriptable fake in the tests. Each fills one LoopingDeviceOps table.
#pragma once
#include <cstdint>

#include "sound_drivers/pcm_format.h"

namespace zarn {

struct LoopingDevice;  // the process-wide device object, the back end's own
struct LoopingBuffer;  // one output's buffer, the back end's own

// How a call on a buffer went. Lost: the device took the buffer's memory away; Restore
// gives it back and the call can be made again.
enum class DeviceCall : std::uint32_t { Ok, Lost, Failed };

// A locked range of a buffer: where it wraps at the buffer's end it comes in two parts.
struct LockedRegion {
  void* first = nullptr;
  std::uint32_t firstBytes = 0;
  void* second = nullptr;
  std::uint32_t secondBytes = 0;
};

struct LoopingDeviceOps {
  const char* name;

  // The process-wide side, called on the player's thread only.
  // Makes the device's entry points available (loading its library); false when the
  // device cannot be had in this process.
  bool (*Load)();
  // The shared device object, made when its first user comes; null when no device opens.
  LoopingDevice* (*Create)();
  // Gives back an object that Create made.
  void (*Release)(LoopingDevice* device);
  // Called by each open before its buffer is made; may be null.
  void (*PrepareOutput)(LoopingDevice* device, const PcmFormat& format);
  // One output's buffer of `bytes` bytes, silent or not, stopped at offset 0; null on failure.
  LoopingBuffer* (*CreateBuffer)(LoopingDevice* device, const PcmFormat& format, std::uint32_t bytes);
  void (*ReleaseBuffer)(LoopingBuffer* buffer);

  // One buffer, called under the movie's sound lock.
  // Locks `bytes` bytes from `offset` (below the buffer's size) for writing.
  DeviceCall (*Lock)(LoopingBuffer* buffer, std::uint32_t offset, std::uint32_t bytes, LockedRegion* region);
  // Gives back a locked region; its lengths are the bytes written in each part.
  void (*Unlock)(LoopingBuffer* buffer, const LockedRegion& region);
  // Plays from the current position, looping.
  DeviceCall (*Play)(LoopingBuffer* buffer);
  void (*Stop)(LoopingBuffer* buffer);
  void (*Restore)(LoopingBuffer* buffer);
  // Nonzero while the buffer plays.
  std::uint32_t (*Status)(LoopingBuffer* buffer);
  // The two cursors, below the buffer's size; false when they cannot be read.
  bool (*GetCursors)(LoopingBuffer* buffer, std::uint32_t* play, std::uint32_t* write);
  void (*SetPosition)(LoopingBuffer* buffer, std::uint32_t offset);
  void (*SetFrequency)(LoopingBuffer* buffer, std::uint32_t hz);
  // Hundredths of a decibel: pan < 0 attenuates the right side, > 0 the left; volume is
  // an attenuation from 0 (full) to -10000 (silent).
  void (*SetPan)(LoopingBuffer* buffer, std::int32_t pan);
  void (*SetVolume)(LoopingBuffer* buffer, std::int32_t volume);

  // Waits that long (the retries after a lost buffer, the waits for the cursors).
  void (*Sleep)(std::uint32_t milliseconds);
};

}  // namespace zarn
