// The looping buffer on SDL audio: the buffer is our own memory, and SDL's callback
// plays it round and round from the play cursor while it plays (silence while stopped).
// The write cursor is one callback's worth past the play cursor: the bytes the next call
// takes. A lock hands out a copy of the locked range and the unlock copies it back, so
// the caller never writes memory the callback reads; the callback and every call meet
// under the buffer's mutex.
#include <cstring>
#include <memory>

#include "platform/threads.h"
#include "sound_drivers/platform_devices.h"
#include "sound_drivers/staged_buffer.h"
#include "sound_drivers/sdl/sdl_audio.h"

namespace zarn {

namespace {

struct SdlLoopingBuffer {
  platform::Mutex guard;
  sdl::Playback device;
  PcmFormat format;
  std::uint32_t size = 0;
  std::unique_ptr<std::uint8_t[]> ring;     // what plays
  std::unique_ptr<std::uint8_t[]> staging;  // what locks hand out, at the same offsets
  std::uint32_t play = 0;    // next byte the callback takes
  std::uint32_t period = 0;  // bytes one callback takes
  bool playing = false;
  std::int32_t volume = 0, pan = 0;  // hundredths of a decibel
  sdl::ChannelGains gains;
};

SdlLoopingBuffer& B(LoopingBuffer* buffer) { return *reinterpret_cast<SdlLoopingBuffer*>(buffer); }

void Play(void* user, Uint8* stream, int length) {
  auto& b = *static_cast<SdlLoopingBuffer*>(user);
  auto left = static_cast<std::uint32_t>(length);
  platform::MutexHold hold(b.guard);
  if (!b.playing) {
    std::memset(stream, b.format.Silence(), left);
    return;
  }
  std::uint8_t* out = stream;
  while (left > 0) {
    const std::uint32_t toEnd = b.size - b.play;
    const std::uint32_t n = left < toEnd ? left : toEnd;
    std::memcpy(out, b.ring.get() + b.play, n);
    b.play = b.play + n == b.size ? 0 : b.play + n;
    out += n;
    left -= n;
  }
  sdl::ApplyGains(stream, static_cast<std::uint32_t>(length), b.format, b.gains);
}

bool Load() { return true; }

// Any non-null token: SDL's audio state is SDL's own.
LoopingDevice* Create() {
  static int token;
  return sdl::AcquireAudio() ? reinterpret_cast<LoopingDevice*>(&token) : nullptr;
}

void Release(LoopingDevice*) { sdl::ReleaseAudio(); }

LoopingBuffer* CreateBuffer(LoopingDevice*, const PcmFormat& format, std::uint32_t bytes) {
  auto b = std::make_unique<SdlLoopingBuffer>();
  b->format = format;
  b->size = bytes;
  b->ring.reset(new std::uint8_t[bytes]);
  b->staging.reset(new std::uint8_t[bytes]);
  std::memset(b->ring.get(), format.Silence(), bytes);
  if (!sdl::OpenPlayback(format, &Play, b.get(), &b->period, &b->device)) return nullptr;
  sdl::PausePlayback(&b->device, true);  // made stopped, as the driver expects
  if (b->period >= bytes) b->period = bytes - 1;
  return reinterpret_cast<LoopingBuffer*>(b.release());
}

void ReleaseBuffer(LoopingBuffer* buffer) {
  sdl::ClosePlayback(&B(buffer).device);  // no callback runs after this
  delete &B(buffer);
}

DeviceCall Lock(LoopingBuffer* buffer, std::uint32_t offset, std::uint32_t bytes, LockedRegion* region) {
  SdlLoopingBuffer& b = B(buffer);
  platform::MutexHold hold(b.guard);
  return StageRegion(b.ring.get(), b.staging.get(), b.size, offset, bytes, region) ? DeviceCall::Ok : DeviceCall::Failed;
}

void Unlock(LoopingBuffer* buffer, const LockedRegion& region) {
  SdlLoopingBuffer& b = B(buffer);
  platform::MutexHold hold(b.guard);
  UnstageRegion(b.ring.get(), b.staging.get(), region);
}

// A stopped buffer also stops SDL's device, so that its thread does not run the
// callback for nothing (a paused movie costs no sound work). SDL's pause waits for a
// running callback, which takes the guard: it is called without the guard held.
DeviceCall PlayBuffer(LoopingBuffer* buffer) {
  {
    platform::MutexHold hold(B(buffer).guard);
    B(buffer).playing = true;
  }
  sdl::PausePlayback(&B(buffer).device, false);
  return DeviceCall::Ok;
}

void Stop(LoopingBuffer* buffer) {
  {
    platform::MutexHold hold(B(buffer).guard);
    B(buffer).playing = false;
  }
  sdl::PausePlayback(&B(buffer).device, true);
}

void Restore(LoopingBuffer*) {}

std::uint32_t Status(LoopingBuffer* buffer) {
  platform::MutexHold hold(B(buffer).guard);
  return B(buffer).playing ? 1u : 0u;
}

bool GetCursors(LoopingBuffer* buffer, std::uint32_t* play, std::uint32_t* write) {
  SdlLoopingBuffer& b = B(buffer);
  platform::MutexHold hold(b.guard);
  *play = b.play;
  *write = (b.play + b.period) % b.size;
  return true;
}

void SetPosition(LoopingBuffer* buffer, std::uint32_t offset) {
  SdlLoopingBuffer& b = B(buffer);
  platform::MutexHold hold(b.guard);
  b.play = offset % b.size;
}

// The device was opened at the output's rate, and the driver only ever applies that.
void SetFrequency(LoopingBuffer*, std::uint32_t) {}

void UpdateGains(SdlLoopingBuffer& b) {
  // A positive pan attenuates the left side, a negative one the right; a mono stream
  // has one side and is not panned.
  const bool stereo = b.format.channels == 2;
  const std::int32_t left = b.volume + (stereo && b.pan > 0 ? -b.pan : 0);
  const std::int32_t right = b.volume + (stereo && b.pan < 0 ? b.pan : 0);
  b.gains = sdl::GainsFromDecibels(left, right);
}

void SetPan(LoopingBuffer* buffer, std::int32_t pan) {
  platform::MutexHold hold(B(buffer).guard);
  B(buffer).pan = pan;
  UpdateGains(B(buffer));
}

void SetVolume(LoopingBuffer* buffer, std::int32_t volume) {
  platform::MutexHold hold(B(buffer).guard);
  B(buffer).volume = volume;
  UpdateGains(B(buffer));
}

void Sleep(std::uint32_t milliseconds) { SDL_Delay(milliseconds); }

}  // namespace

const LoopingDeviceOps kPlatformLoopingDevice = {
    .name = "SDL audio, looping buffer",
    .Load = &Load,
    .Create = &Create,
    .Release = &Release,
    .PrepareOutput = nullptr,
    .CreateBuffer = &CreateBuffer,
    .ReleaseBuffer = &ReleaseBuffer,
    .Lock = &Lock,
    .Unlock = &Unlock,
    .Play = &PlayBuffer,
    .Stop = &Stop,
    .Restore = &Restore,
    .Status = &Status,
    .GetCursors = &GetCursors,
    .SetPosition = &SetPosition,
    .SetFrequency = &SetFrequency,
    .SetPan = &SetPan,
    .SetVolume = &SetVolume,
    .Sleep = &Sleep,
};

}  // namespace zarn
