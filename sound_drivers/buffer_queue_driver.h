// The buffer-queue driver (the WaveOutDriver of Windows, chosen by /Z): plays from a
// ring of 16 equal buffers of about 1/16 second. The core fills free buffers one at a
// time; the driver holds them back until half a second (or the whole movie's audio, if
// less) is queued, writes them all to the device, and from then on writes each buffer
// as it is committed; asked to play out, it writes what it holds at once. It learns
// which buffers the device has finished from their done flags only; all 16 done while
// playing means the device ran dry (after a play-out: that it played everything).
// Written once against QueueDeviceOps.
#pragma once
#include <cstdint>

#include "sound_drivers/pcm_format.h"
#include "sound_drivers/queue_device.h"
#include "sound/sound_driver.h"
#include "sound/sound_driver_table.h"
#include "sound/sound_output.h"

namespace zarn {

inline constexpr std::uint32_t kQueueBuffers = 16;

struct BufferQueueFigures {
  std::uint32_t bufferSize;      // bytes per second ÷ 16, rounded up to 32
  std::uint32_t threshold;       // bytes per second ÷ 2, rounded up to 32 (before the movie's length)
  std::uint32_t coreChunkBytes;  // the buffer size, doubled at 8 bits
  std::uint32_t memoryBytes;     // the block of buffers, header pointers and headers
};
// False when the format has no bytes or needs more than kMaxSoundDeviceBytes.
bool BufferQueueFiguresFor(const PcmFormat& format, std::uint32_t headerBytes, BufferQueueFigures* figures);

// The device levels (left in the low 16 bits, right in the high) for a volume level of
// 0 to 32767 and a pan of 0 to 65536.
std::uint32_t BufferQueueLevels(std::uint32_t volume, std::uint32_t pan);
// The volume level SetVolume keeps for its argument (0 to 65535).
std::uint32_t BufferQueueVolumeLevel(std::uint32_t volume);

// The driver's open on that device back end.
std::uint32_t OpenBufferQueueOutput(const QueueDeviceOps& ops, SoundOutput* sound, std::uint32_t rate,
                                    std::uint32_t bits, std::uint32_t channels, std::uint32_t movieFlags,
                                    std::uint32_t totalAudioBytes);

// The operations every output of the driver has (Refresh is none).
extern const SoundDriverTable kBufferQueueDriver;

// The driver bound to one back end: its open function and its installer (which ignores
// its argument and cannot fail; a missing device shows when an output opens).
template <const QueueDeviceOps& Ops>
struct BufferQueueDriverOn {
  static std::uint32_t Open(SoundOutput* sound, std::uint32_t rate, std::uint32_t bits, std::uint32_t channels,
                            std::uint32_t movieFlags, std::uint32_t totalAudioBytes) {
    return OpenBufferQueueOutput(Ops, sound, rate, bits, channels, movieFlags, totalAudioBytes);
  }
  static OpenSoundOutputFn Install(void*) { return &Open; }
};

}  // namespace zarn
