// The buffer queue on SDL audio: written buffers wait in a queue of at most 16, and
// SDL's callback plays them in order, marking each header done once it has all been
// played (silence when the queue is empty or paused). The callback and every call meet
// under the device's mutex; the done flags are atomic, as the driver reads them
// without the mutex.
#include <atomic>
#include <cstring>
#include <new>

#include "platform/threads.h"
#include "sound_drivers/buffer_queue_driver.h"
#include "sound_drivers/platform_devices.h"
#include "sound_drivers/sdl/sdl_audio.h"

namespace zarn {

namespace {

struct SdlQueueHeader {
  std::uint8_t* data;
  std::uint32_t length;
  std::atomic<std::uint32_t> done;
};
constexpr std::uint32_t kHeaderBytes = (sizeof(SdlQueueHeader) + 7) & ~std::uint32_t{7};

struct SdlQueueDevice {
  platform::Mutex guard;
  sdl::Playback device;
  PcmFormat format;
  SdlQueueHeader* queue[kQueueBuffers] = {};
  std::uint32_t head = 0, count = 0;
  std::uint32_t playedInHead = 0;  // bytes of the first queued buffer already played
  bool paused = false;
  sdl::ChannelGains gains;
};

SdlQueueDevice& D(QueueDevice* device) { return *reinterpret_cast<SdlQueueDevice*>(device); }
SdlQueueHeader& H(void* header) { return *static_cast<SdlQueueHeader*>(header); }

void Play(void* user, Uint8* stream, int length) {
  auto& d = *static_cast<SdlQueueDevice*>(user);
  auto left = static_cast<std::uint32_t>(length);
  std::uint8_t* out = stream;
  platform::MutexHold hold(d.guard);
  while (!d.paused && left > 0 && d.count > 0) {
    SdlQueueHeader* h = d.queue[d.head];
    const std::uint32_t rest = h->length - d.playedInHead;
    const std::uint32_t n = left < rest ? left : rest;
    std::memcpy(out, h->data + d.playedInHead, n);
    out += n;
    left -= n;
    d.playedInHead += n;
    if (d.playedInHead == h->length) {
      h->done.store(1, std::memory_order_release);
      d.head = (d.head + 1) % kQueueBuffers;
      --d.count;
      d.playedInHead = 0;
    }
  }
  std::memset(out, d.format.Silence(), left);
  sdl::ApplyGains(stream, static_cast<std::uint32_t>(length) - left, d.format, d.gains);
}

QueueDevice* Open(const PcmFormat& format) {
  if (!sdl::AcquireAudio()) return nullptr;
  auto* d = new SdlQueueDevice;
  d->format = format;
  std::uint32_t period = 0;
  if (!sdl::OpenPlayback(format, &Play, d, &period, &d->device)) {
    delete d;
    sdl::ReleaseAudio();
    return nullptr;
  }
  return reinterpret_cast<QueueDevice*>(d);
}

void Prepare(QueueDevice*, void* header, std::uint8_t* data, std::uint32_t bytes) {
  ::new (header) SdlQueueHeader{data, bytes, {1}};
}

void Write(QueueDevice* device, void* header, std::uint32_t bytes) {
  SdlQueueDevice& d = D(device);
  platform::MutexHold hold(d.guard);
  SdlQueueHeader& h = H(header);
  if (d.count == kQueueBuffers || bytes == 0) {
    h.done.store(1, std::memory_order_release);  // nothing to play: done at once
    return;
  }
  h.length = bytes;
  h.done.store(0, std::memory_order_release);
  d.queue[(d.head + d.count) % kQueueBuffers] = &h;
  ++d.count;
}

bool Done(const void* header) {
  return static_cast<const SdlQueueHeader*>(header)->done.load(std::memory_order_acquire) != 0;
}

void Reset(QueueDevice* device) {
  SdlQueueDevice& d = D(device);
  platform::MutexHold hold(d.guard);
  for (; d.count > 0; --d.count) {
    d.queue[d.head]->done.store(1, std::memory_order_release);
    d.head = (d.head + 1) % kQueueBuffers;
  }
  d.playedInHead = 0;
}

void Unprepare(QueueDevice* device, void* header, std::uint32_t bytes) {
  platform::MutexHold hold(D(device).guard);
  H(header).length = bytes;
  H(header).done.store(1, std::memory_order_release);
}

void Pause(QueueDevice* device) {
  platform::MutexHold hold(D(device).guard);
  D(device).paused = true;
}

void Restart(QueueDevice* device) {
  platform::MutexHold hold(D(device).guard);
  D(device).paused = false;
}

// Levels of 0 to 0xFFFF for each side; a mono stream takes the left one.
void SetVolume(QueueDevice* device, std::uint32_t leftRight) {
  platform::MutexHold hold(D(device).guard);
  D(device).gains.left = (leftRight & 0xFFFF) * 0x10000u / 0xFFFF;
  D(device).gains.right = (leftRight >> 16) * 0x10000u / 0xFFFF;
}

void Close(QueueDevice* device) {
  sdl::ClosePlayback(&D(device).device);  // no callback runs after this
  delete &D(device);
  sdl::ReleaseAudio();
}

}  // namespace

const QueueDeviceOps kPlatformQueueDevice = {
    .name = "SDL audio, buffer queue",
    .headerBytes = kHeaderBytes,
    .Open = &Open,
    .Prepare = &Prepare,
    .Write = &Write,
    .Done = &Done,
    .Reset = &Reset,
    .Unprepare = &Unprepare,
    .Pause = &Pause,
    .Restart = &Restart,
    .SetVolume = &SetVolume,
    .Close = &Close,
};

}  // namespace zarn
