/*
 * Keeps a movie's sound flowing through sixteen equal buffers that the device plays and hands
 * back. One round is Ready, which picks a finished buffer, GetWriteRegion, which gives its
 * address, and Commit, which records its length; a Commit with no buffer picked is refused.
 * Committed buffers wait until enough is gathered and then go out together, while later ones go
 * straight to the device. When Ready finds all of them finished, it returns to the waiting phase.
 * Switching off frees the device and the memory, and switching on begins again with an empty
 * queue.
 */
#include "sound_drivers/buffer_queue_driver.h"

#include <cstring>

#include "base/memory.h"

namespace zarn {

namespace {

// One output's state inside its SoundOutput.
struct QueueState {
  const QueueDeviceOps* ops;
  PcmFormat format;
  // The volume is already reduced to 0..32767 and the pan limited to 0..65536, the ranges
  // BufferQueueLevels expects.
  std::uint32_t volume, pan;
  std::uint32_t paused, started;
  std::uint32_t playingOut;  // PlayOut asked: no threshold, and running dry is the end
  std::int32_t current;  // buffer handed out by Ready, or -1
  std::int32_t last;     // buffer committed last, or -1
  std::uint32_t queued;  // bytes committed since the last (re)start, while not started
  std::uint32_t threshold, movieBytes, bufferSize;
  QueueDevice* device;
  std::uint8_t* memory;   // buffers, then the header pointers, then the headers
  void** headers;
  // Bytes committed into each buffer (held back before the start, or written).
  std::uint32_t lengths[kQueueBuffers];
};

QueueState* StateOf(SoundOutput* sound) { return DriverStateOf<QueueState>(sound); }

std::uint64_t RoundUp32(std::uint64_t v) { return (v + 31) & ~std::uint64_t{31}; }

std::uint8_t* Data(const QueueState* s, std::uint32_t i) { return s->memory + std::size_t{i} * s->bufferSize; }

bool Done(const QueueState* s, std::uint32_t i) { return s->ops->Done(s->headers[i]); }

// The device, its memory and its 16 free buffers, for a fresh start.
bool OpenDevice(QueueState* s) {
  BufferQueueFigures figures{};
  if (!BufferQueueFiguresFor(s->format, s->ops->headerBytes, &figures)) return false;
  s->bufferSize = figures.bufferSize;
  // A movie with less than half a second of audio could not reach the normal threshold by commits
  // alone, so its own length lowers it.
  s->threshold = figures.threshold < s->movieBytes ? figures.threshold : s->movieBytes;
  s->started = 0;
  s->queued = 0;
  s->last = -1;
  s->current = -1;
  s->playingOut = 0;
  auto* memory = static_cast<std::uint8_t*>(Allocate(figures.memoryBytes));
  if (!memory) return false;
  s->memory = memory;
  // The buffer size is a multiple of 32, so the pointers placed after the sixteen buffers are as
  // well aligned as a pointer needs when the block itself is.
  s->headers = reinterpret_cast<void**>(memory + std::size_t{kQueueBuffers} * s->bufferSize);
  auto* header = reinterpret_cast<std::uint8_t*>(s->headers + kQueueBuffers);
  for (std::uint32_t i = 0; i < kQueueBuffers; ++i) s->headers[i] = header + std::size_t{i} * s->ops->headerBytes;
  std::memset(memory, s->format.Silence(), std::size_t{kQueueBuffers} * s->bufferSize);
  s->device = s->ops->Open(s->format);
  if (!s->device) {
    Free(memory);
    s->memory = nullptr;
    s->headers = nullptr;
    return false;
  }
  // Ready can hand these out only if Done reports a prepared but never written header as finished,
  // so a back end has to do that.
  for (std::uint32_t i = 0; i < kQueueBuffers; ++i) {
    std::memset(s->headers[i], 0, s->ops->headerBytes);
    s->ops->Prepare(s->device, s->headers[i], Data(s, i), s->bufferSize);
  }
  return true;
}

void CloseDevice(QueueState* s) {
  if (s->device) {
    // Reset makes the device let go of buffers still queued; only then may their headers be
    // unprepared and the memory freed.
    s->ops->Reset(s->device);
    for (std::uint32_t i = 0; i < kQueueBuffers; ++i) s->ops->Unprepare(s->device, s->headers[i], s->bufferSize);
    s->ops->Close(s->device);
    s->device = nullptr;
  }
  Free(s->memory);
  s->memory = nullptr;
  s->headers = nullptr;
  s->current = -1;
}

void ApplyVolume(const QueueState* s) {
  if (s->device) s->ops->SetVolume(s->device, BufferQueueLevels(s->volume, s->pan));
}

// Writes the buffers held back so far, each with the bytes committed into it.
void StartHeld(QueueState* s) {
  s->started = 1;
  // Before a start, Ready hands the buffers out from index 0 upwards, so 0 to last are exactly the
  // held ones, in playing order.
  for (std::int32_t i = 0; i <= s->last; ++i) {
    s->ops->Write(s->device, s->headers[i], s->lengths[i]);
  }
}

std::uint32_t Ready(SoundOutput* sound) {
  QueueState* s = StateOf(sound);
  if (s->paused || !sound->enabled || !s->device) return 0;
  if (s->started) {
    // A single unfinished buffer shows that the device still has sound, so the scan stops there.
    bool allDone = true;
    for (std::uint32_t i = 0; i < kQueueBuffers && allDone; ++i) allDone = Done(s, i);
    if (allDone) {
      // The device ran dry: back to holding buffers from the first (after a play-out,
      // it has simply played everything).
      if (!s->playingOut) RaiseUnderrun(sound);
      s->started = 0;
      s->queued = 0;
      s->last = -1;
      s->current = -1;
    }
  }
  // A last of -1 selects buffer 0, and 15 wraps round to 0.
  const auto next = static_cast<std::uint32_t>(s->last + 1) % kQueueBuffers;
  if (Done(s, next)) {
    s->current = static_cast<std::int32_t>(next);
    return 1;
  }
  // The next buffer in the ring is still in use, so any finished one will do: the queue plays in
  // the order of writing, not by index.
  for (std::uint32_t i = 0; i < kQueueBuffers; ++i) {
    if (Done(s, i)) {
      s->current = static_cast<std::int32_t>(i);
      return 1;
    }
  }
  s->current = -1;
  return 0;
}

std::uint32_t GetWriteRegion(SoundOutput* sound, void** region, std::uint32_t* bytes) {
  QueueState* s = StateOf(sound);
  if (s->current < 0 || !s->device) return 0;
  *region = Data(s, static_cast<std::uint32_t>(s->current));
  *bytes = s->bufferSize;
  return 1;
}

std::uint32_t Commit(SoundOutput* sound, std::uint32_t bytes) {
  QueueState* s = StateOf(sound);
  if (s->current < 0 || !s->device) return 0;
  const std::uint32_t n = bytes < s->bufferSize ? bytes : s->bufferSize;
  s->last = s->current;
  // Taking the buffer out of current makes a second Commit fail until Ready picks another.
  s->current = -1;
  const auto last = static_cast<std::uint32_t>(s->last);
  s->lengths[last] = n;
  if (s->started) {
    s->ops->Write(s->device, s->headers[last], n);
    return 1;
  }
  s->queued += n;
  // Held back until the threshold is queued, or until every buffer is held: then no
  // free one is left to fill.
  if (s->queued < s->threshold && last + 1 < kQueueBuffers && !s->playingOut) return 1;
  // At 44100 Hz, 16 bits, stereo a buffer holds 11040 bytes and the threshold is 88224: seven full
  // buffers make 77280 and wait, the eighth makes 88320 and starts all eight.
  StartHeld(s);
  return 1;
}

std::uint32_t Unplayed(SoundOutput* sound) {
  QueueState* s = StateOf(sound);
  if (!s->device || !sound->enabled) return 0;
  if (!s->started) return s->queued;
  std::uint32_t unplayed = 0;
  // A buffer the device is part way through counts in full, so the answer falls in steps of a
  // buffer rather than smoothly.
  for (std::uint32_t i = 0; i < kQueueBuffers; ++i) {
    if (!Done(s, i)) unplayed += s->lengths[i];
  }
  return unplayed;
}

void PlayOut(SoundOutput* sound) {
  QueueState* s = StateOf(sound);
  if (!s->device || !sound->enabled) return;
  s->playingOut = 1;
  // With nothing held there is nothing to write yet; the flag alone makes the next Commit start at
  // once.
  if (!s->started && s->queued > 0) StartHeld(s);
}

void SetVolume(SoundOutput* sound, std::uint32_t volume) {
  QueueState* s = StateOf(sound);
  s->volume = BufferQueueVolumeLevel(volume);
  ApplyVolume(s);
}

void SetPan(SoundOutput* sound, std::uint32_t pan) {
  QueueState* s = StateOf(sound);
  // The limit keeps 65536 - pan in BufferQueueLevels from wrapping below zero.
  s->pan = pan < 65536 ? pan : 65536;
  ApplyVolume(s);
}

std::uint32_t Pause(SoundOutput* sound, std::uint32_t pause) {
  QueueState* s = StateOf(sound);
  if (pause) {
    if (s->device) s->ops->Pause(s->device);
    s->paused = 1;
    return 1;
  }
  if (s->device) s->ops->Restart(s->device);
  s->paused = 0;
  return 0;
}

std::uint32_t Enable(SoundOutput* sound, std::uint32_t on) {
  QueueState* s = StateOf(sound);
  // Only a change of state acts, so enabling twice does not open a second device over the first.
  // If opening fails, the output stays off and the answer is 0.
  if (on == 1 && !sound->enabled) {
    if (OpenDevice(s)) sound->enabled = 1;
  } else if (on == 0 && sound->enabled) {
    CloseDevice(s);
    sound->enabled = 0;
  }
  return sound->enabled;
}

void Close(SoundOutput* sound) { CloseDevice(StateOf(sound)); }

}  // namespace

bool BufferQueueFiguresFor(const PcmFormat& format, std::uint32_t headerBytes, BufferQueueFigures* figures) {
  const std::uint64_t bps = std::uint64_t{format.rate} * format.bits * format.channels / 8;
  // A sixteenth of a second: 22050 Hz, 8 bits, mono gives 1378 bytes, rounded up to 1408, and a
  // core chunk of 2816, because 16-bit samples shrink to half at 8 bits.
  const std::uint64_t bufferSize = RoundUp32(bps * 1000 / 16000);
  // The 64-bit arithmetic lets an oversized format be refused here, before the figures are
  // narrowed to 32 bits.
  if (bufferSize == 0 || bufferSize * kQueueBuffers > kMaxSoundDeviceBytes) return false;
  figures->bufferSize = static_cast<std::uint32_t>(bufferSize);
  figures->threshold = static_cast<std::uint32_t>(RoundUp32(bps * 1000 / 2000));
  figures->coreChunkBytes = figures->bufferSize * (format.bits == 8 ? 2u : 1u);
  figures->memoryBytes =
      static_cast<std::uint32_t>((bufferSize + sizeof(void*) + headerBytes) * kQueueBuffers);
  return true;
}

std::uint32_t BufferQueueVolumeLevel(std::uint32_t volume) {
  const std::uint32_t v = volume < 65535 ? volume : 65535;
  // Adding one lets the top reach the full level: 65535 gives 32767, 32767 gives 16383, and 0
  // gives 0.
  return (v + 1) * 32767 / 65536;
}

std::uint32_t BufferQueueLevels(std::uint32_t volume, std::uint32_t pan) {
  std::uint32_t left = volume;
  std::uint32_t right = volume;
  // Only the side away from the pan is lowered. At volume 32767, pan 0 gives right 0, 32767 leaves
  // both sides full, 49152 gives left 16383, and 65536 gives left 0.
  if (pan <= 32767) {
    right = volume * pan / 32767;
  } else {
    left = volume * (65536 - pan) / 32769;
  }
  return (left & 0xFFFF) | (right << 16);
}

std::uint32_t OpenBufferQueueOutput(const QueueDeviceOps& ops, SoundOutput* sound, std::uint32_t rate,
                                    std::uint32_t bits, std::uint32_t channels, std::uint32_t,
                                    std::uint32_t totalAudioBytes) {
  // The result needs no null check: the table's state size comes from this same QueueState, which
  // is checked at compile time to fit.
  QueueState* s = BeginSoundOutput<QueueState>(sound, kBufferQueueDriver);
  s->ops = &ops;
  s->format = PcmFormat{rate, bits, channels};
  s->movieBytes = totalAudioBytes;
  s->volume = 32767;
  s->pan = 32767;
  s->paused = 0;
  s->current = s->last = -1;
  sound->enabled = 1;
  // Clearing the record on failure takes back the operations and the enabled flag set above, so no
  // half-filled output remains.
  if (!OpenDevice(s)) {
    std::memset(static_cast<void*>(sound), 0, sizeof *sound);
    return 0;
  }
  sound->coreChunkBytes = s->bufferSize * (bits == 8 ? 2u : 1u);
  return 1;
}

const SoundDriverTable kBufferQueueDriver = {
    .name = "buffer queue",
    .ops = {
        .Ready = &Ready,
        .GetWriteRegion = &GetWriteRegion,
        .Commit = &Commit,
        .SetVolume = &SetVolume,
        .SetPan = &SetPan,
        .Pause = &Pause,
        .Enable = &Enable,
        .Close = &Close,
        .Refresh = nullptr,
    },
    .stateBytes = SoundStateBytes<QueueState>(),
    .playOut = {.Unplayed = &Unplayed, .PlayOut = &PlayOut},
};

}  // namespace zarn
