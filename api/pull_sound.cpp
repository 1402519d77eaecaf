#include "api/pull_sound.h"

#include <cstring>
#include <mutex>
#include <new>

#include "base/memory.h"
#include "sound/sound_output.h"

namespace zarn::api {

namespace {

// Bytes the pump moves at a time, and how much the queue holds: a quarter of a second
// (the movie's own ring holds the rest of its lead), of which a tenth of a second must
// be there before the mixer gets any, as a device waits for its start.
constexpr std::uint32_t kChunkBytes = 2048;
constexpr std::uint32_t kQueueMilliseconds = 250;
constexpr std::uint32_t kStartMilliseconds = 100;

}  // namespace

// The pump (the movie's playing thread or the library's sound thread, under the movie's
// sound lock) and the mixer meet under `lock`, held only for the counts and the
// mixer's copy; the pump writes its region outside it, into bytes the mixer cannot
// reach until they are committed.
struct PullQueue {
  const Allocator* allocator = nullptr;
  std::mutex lock;
  std::uint8_t* buffer = nullptr;
  std::uint32_t size = 0;         // bytes, a multiple of 4
  std::uint32_t startBytes = 0;
  std::uint32_t bytesPerSecond = 0;
  std::uint32_t blockAlign = 2;   // bytes of one sample of every channel
  std::uint64_t written = 0;      // bytes committed since the open
  std::uint64_t taken = 0;        // bytes gone: taken by the mixer or given up
  bool started = false;           // the mixer is being given sound
  bool paused = false;
  bool on = false;
  SoundOutput* output = nullptr;  // the movie's, for its underrun flag
  std::uint64_t played = 0;       // bytes of sound the mixer took: the clock
};

namespace {

PullQueue* QueueOf(SoundOutput* sound) { return *DriverStateOf<PullQueue*>(sound); }

std::uint32_t FreeBytes(const PullQueue& q) { return q.size - static_cast<std::uint32_t>(q.written - q.taken); }

std::uint32_t PullReady(SoundOutput* sound) {
  PullQueue* q = QueueOf(sound);
  const std::lock_guard<std::mutex> hold(q->lock);
  return q->on && !q->paused && FreeBytes(*q) >= kChunkBytes ? 1u : 0u;
}

std::uint32_t PullRegion(SoundOutput* sound, void** region, std::uint32_t* bytes) {
  PullQueue* q = QueueOf(sound);
  const std::lock_guard<std::mutex> hold(q->lock);
  const auto at = static_cast<std::uint32_t>(q->written % q->size);
  const std::uint32_t free = FreeBytes(*q);
  const std::uint32_t toEnd = q->size - at;
  *region = q->buffer + at;
  *bytes = free < toEnd ? free : toEnd;
  return *bytes != 0 ? 1u : 0u;
}

std::uint32_t PullCommit(SoundOutput* sound, std::uint32_t bytes) {
  PullQueue* q = QueueOf(sound);
  const std::lock_guard<std::mutex> hold(q->lock);
  q->written += bytes;
  if (!q->started && q->written - q->taken >= q->startBytes) q->started = true;
  return 1;
}

void PullNoVolume(SoundOutput*, std::uint32_t) {}

std::uint32_t PullPause(SoundOutput* sound, std::uint32_t pause) {
  PullQueue* q = QueueOf(sound);
  const std::lock_guard<std::mutex> hold(q->lock);
  q->paused = pause != 0;
  return pause;
}

std::uint32_t PullEnable(SoundOutput* sound, std::uint32_t on) {
  PullQueue* q = QueueOf(sound);
  const std::lock_guard<std::mutex> hold(q->lock);
  q->on = on != 0;
  // Off gives up what is queued; on starts again as a device does, once enough is there.
  q->taken = q->written;
  q->started = false;
  return on;
}

void PullClose(SoundOutput* sound) {
  PullQueue* q = QueueOf(sound);
  const std::lock_guard<std::mutex> hold(q->lock);
  q->on = false;
  q->output = nullptr;
}

std::uint32_t OpenPull(void* context, SoundOutput* sound, std::uint32_t rate, std::uint32_t bits,
                       std::uint32_t channels, std::uint32_t, std::uint32_t) {
  auto* q = static_cast<PullQueue*>(context);
  // The movie's ring is 16-bit; the program's mixer takes 16-bit samples whatever the
  // track asks for.
  if (bits != 16 && bits != 8) return 0;
  const std::uint64_t perSecond = std::uint64_t{rate} * 2 * channels;
  const std::uint64_t size = (perSecond * kQueueMilliseconds / 1000 + kChunkBytes + 3) & ~std::uint64_t{3};
  if (perSecond == 0 || size > (16u << 20)) return 0;
  zarn::Free(q->buffer);
  q->buffer = static_cast<std::uint8_t*>(Allocate(q->allocator, static_cast<std::uint32_t>(size)));
  if (!q->buffer) return 0;
  std::memset(static_cast<void*>(sound), 0, sizeof *sound);
  sound->ops = SoundOperations{.Ready = PullReady,
                               .GetWriteRegion = PullRegion,
                               .Commit = PullCommit,
                               .SetVolume = PullNoVolume,
                               .SetPan = PullNoVolume,
                               .Pause = PullPause,
                               .Enable = PullEnable,
                               .Close = PullClose,
                               .Refresh = nullptr};
  sound->coreChunkBytes = kChunkBytes;
  sound->enabled = 1;
  *DriverStateOf<PullQueue*>(sound) = q;
  const std::lock_guard<std::mutex> hold(q->lock);
  q->size = static_cast<std::uint32_t>(size);
  q->startBytes = static_cast<std::uint32_t>(perSecond * kStartMilliseconds / 1000) & ~3u;
  q->bytesPerSecond = static_cast<std::uint32_t>(perSecond);
  q->blockAlign = 2 * channels;
  q->on = true;
  q->output = sound;
  return 1;
}

std::uint32_t ClockNow(void* context) {
  auto* q = static_cast<PullQueue*>(context);
  const std::lock_guard<std::mutex> hold(q->lock);
  // Never 0: the movie's clock reads 0 as "not anchored".
  return q->bytesPerSecond ? static_cast<std::uint32_t>(q->played * 1000 / q->bytesPerSecond) + 1 : 1;
}

}  // namespace

PullQueue* CreatePullQueue(const Allocator* allocator) {
  void* memory = Allocate(allocator, sizeof(PullQueue));
  if (!memory) return nullptr;
  auto* q = new (memory) PullQueue;
  q->allocator = allocator;
  return q;
}

void DestroyPullQueue(PullQueue* queue) {
  if (!queue) return;
  zarn::Free(queue->buffer);
  queue->~PullQueue();
  zarn::Free(queue);
}

OpenSettings::OwnSoundOutput PullOutput(PullQueue* queue) { return {OpenPull, queue}; }
MovieClock PullClock(PullQueue* queue) { return {ClockNow, queue}; }

bool PullQueueOpened(const PullQueue* queue) { return queue && queue->buffer; }

std::uint32_t TakeSound(PullQueue* q, void* buffer, std::uint32_t bytes) {
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::uint32_t given = 0;
  {
    const std::lock_guard<std::mutex> hold(q->lock);
    if (q->started && q->on && !q->paused) {
      const auto queued = static_cast<std::uint32_t>(q->written - q->taken);
      given = queued < bytes ? queued : bytes;
      given -= given % q->blockAlign;
      const auto at = static_cast<std::uint32_t>(q->taken % q->size);
      const std::uint32_t first = given < q->size - at ? given : q->size - at;
      std::memcpy(out, q->buffer + at, first);
      std::memcpy(out + first, q->buffer, given - first);
      q->taken += given;
      q->played += given;
      if (given < bytes) {
        // Ran dry while playing: the movie re-primes as after a device's underrun, and
        // the mixer gets sound again once enough is queued.
        q->started = false;
        if (q->output) RaiseUnderrun(q->output);
      }
    }
  }
  std::memset(out + given, 0, bytes - given);
  return given;
}

}  // namespace zarn::api
