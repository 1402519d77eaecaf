#include "sound_drivers/looping_buffer_driver.h"

#include <cstring>

#include "base/milli_timer.h"

namespace zarn {

namespace {

// Tries of a call that keeps reporting a lost buffer, 10 ms apart; then the call counts
// as failed, so that a device that never gives the buffer back cannot hang playback.
constexpr std::uint32_t kLostRetries = 50;
// Cursor reads while waiting for a started buffer's play cursor to come round to the
// first unit, and status reads while waiting for a stopped one to report it stopped.
constexpr std::uint32_t kWaitReads = 100;

// Volume table in hundredths of a decibel: 2000 × log10(i / 127), rounded; entry 0 is
// silence.
constexpr std::int16_t kVolumeTable[128] = {
    -10000, -4208, -3606, -3253, -3003, -2810, -2651, -2517, -2401, -2299, -2208, -2125, -2049, -1980, -1915,
    -1855,  -1799, -1747, -1697, -1650, -1606, -1563, -1523, -1484, -1447, -1412, -1378, -1345, -1313, -1283,
    -1253,  -1225, -1197, -1171, -1145, -1119, -1095, -1071, -1048, -1025, -1003, -982,  -961,  -941,  -921,
    -901,   -882,  -863,  -845,  -827,  -810,  -792,  -776,  -759,  -743,  -727,  -711,  -696,  -681,  -666,
    -651,   -637,  -623,  -609,  -595,  -582,  -569,  -555,  -543,  -530,  -517,  -505,  -493,  -481,  -469,
    -457,   -446,  -435,  -423,  -412,  -401,  -391,  -380,  -369,  -359,  -349,  -339,  -329,  -319,  -309,
    -299,   -290,  -280,  -271,  -261,  -252,  -243,  -234,  -225,  -216,  -208,  -199,  -190,  -182,  -174,
    -165,   -157,  -149,  -141,  -133,  -125,  -117,  -109,  -101,  -94,   -86,   -79,   -71,   -64,   -57,
    -49,    -42,   -35,   -28,   -21,   -14,   -7,    0};

// One output's state inside its SoundOutput.
struct LoopingState {
  LoopingDriverProcess* process;
  LoopingBuffer* buffer;
  PcmFormat format;
  std::uint32_t size, unit, pollTimeout;
  std::uint32_t volume, pan;
  std::uint32_t playing, paused;
  std::uint32_t writePosition;
  std::uint32_t pending;    // bytes the core may write now
  std::uint32_t threshold;  // bytes to queue before the first start
  std::uint32_t lastPlay, lastWrite, lastPoll;
  // Bytes from the play cursor on to the write position: what the device plays before
  // it runs dry. The first `leadSilence` of them are the driver's own silence.
  std::uint32_t ahead, leadSilence;
  // Bytes from the write position on that are known to be silence (never more than the
  // free space): a device that runs dry plays silence, never old sound.
  std::uint32_t silentAhead;
  std::uint32_t playingOut;  // PlayOut asked: no threshold, and running out is the end
  LockedRegion locked;       // the region handed out, until Commit
  std::uint32_t locks;       // 1 while `locked` holds a lock
};

LoopingState* StateOf(SoundOutput* sound) { return DriverStateOf<LoopingState>(sound); }
const LoopingDeviceOps& Ops(const LoopingState* s) { return *s->process->ops; }

std::uint64_t RoundUp(std::uint64_t v, std::uint64_t multiple) { return (v + multiple - 1) / multiple * multiple; }

// Increments the users of the device object, making it for the first one.
bool Initialise(LoopingDriverProcess& p) {
  if (p.users++ > 0) return true;
  if (p.ownDevice) {
    p.device = p.ops->Create();
    if (!p.device) {
      p.users = 0;
      return false;
    }
  }
  return true;
}

// Drops one user; the last one gives back an object the driver made.
void DropUser(LoopingDriverProcess& p) {
  if (p.users == 0) return;
  if (--p.users == 0 && p.ownDevice && p.device) {
    p.ops->Release(p.device);
    p.device = nullptr;
  }
}

// A call retried while it reports a lost buffer.
template <typename Call>
DeviceCall Retried(const LoopingState* s, Call call) {
  DeviceCall result = call();
  for (std::uint32_t tries = 0; result == DeviceCall::Lost && tries < kLostRetries; ++tries) {
    Ops(s).Sleep(10);
    Ops(s).Restore(s->buffer);
    result = call();
  }
  return result == DeviceCall::Lost ? DeviceCall::Failed : result;
}

DeviceCall Lock(const LoopingState* s, std::uint32_t offset, std::uint32_t bytes, LockedRegion* region) {
  *region = LockedRegion{};
  return Retried(s, [&] { return Ops(s).Lock(s->buffer, offset, bytes, region); });
}

// Fills `bytes` bytes from `offset` with silence.
void Silence(const LoopingState* s, std::uint32_t offset, std::uint32_t bytes) {
  LockedRegion r;
  if (Lock(s, offset, bytes, &r) != DeviceCall::Ok) return;
  if (r.first) std::memset(r.first, s->format.Silence(), r.firstBytes);
  if (r.second) std::memset(r.second, s->format.Silence(), r.secondBytes);
  Ops(s).Unlock(s->buffer, r);
}

// Gives back the region handed out, when there is one.
void ReleaseRegion(LoopingState* s) {
  if (!s->locks) return;
  Ops(s).Unlock(s->buffer, s->locked);
  s->locked = LockedRegion{};
  s->locks = 0;
}

void ApplySettings(const LoopingState* s) {
  Ops(s).SetFrequency(s->buffer, s->format.rate);
  Ops(s).SetPan(s->buffer, LoopingPanValue(s->pan));
  Ops(s).SetVolume(s->buffer, LoopingVolumeValue(s->volume));
}

std::uint32_t Distance(const LoopingState* s, std::uint32_t from, std::uint32_t to) {
  return (to % s->size + s->size - from % s->size) % s->size;
}

std::uint32_t FreeSpace(const LoopingState* s) { return s->size - s->ahead; }

// Bytes the core may write: the free space behind the play cursor less the guard,
// in whole 4-byte steps.
std::uint32_t Available(const LoopingState* s) {
  const std::uint32_t free = FreeSpace(s);
  return free < kLoopingGuardBytes ? 0 : (free - kLoopingGuardBytes) & ~3u;
}

// Silences the free space from the write position on (what the play cursor has left
// behind since the last time).
void SilenceFreeSpace(LoopingState* s) {
  const std::uint32_t free = FreeSpace(s);
  if (s->silentAhead >= free) return;
  Silence(s, (s->writePosition + s->silentAhead) % s->size, free - s->silentAhead);
  s->silentAhead = free;
}

// Starts the buffer and waits (bounded) for its play cursor to come round to the first unit.
void Start(LoopingState* s) {
  s->playing = 1;
  Retried(s, [&] { return Ops(s).Play(s->buffer); });
  s->paused = 0;
  for (std::uint32_t i = 0; i < kWaitReads; ++i) {
    std::uint32_t play = 0;
    std::uint32_t write = 0;
    if (!Ops(s).GetCursors(s->buffer, &play, &write)) break;
    s->lastPlay = play;
    s->lastWrite = write;
    if (play <= s->unit) break;
    Ops(s).Sleep(1);
  }
  // The buffer starts at offset 0; what the cursor passed on the way was played.
  const std::uint32_t passed = s->lastPlay < s->ahead ? s->lastPlay : s->ahead;
  s->ahead -= passed;
  s->leadSilence -= passed < s->leadSilence ? passed : s->leadSilence;
  s->lastPoll = ReadMilliseconds();
}

// The device played everything it was given, or went unpolled so long that it may
// have: the next bytes go at its write cursor, the earliest place it has not taken
// yet, and the rest of the buffer is silenced. Outside a play-out that is an underrun.
void RunDry(SoundOutput* sound, LoopingState* s, std::uint32_t play, std::uint32_t write) {
  if (!s->playingOut) RaiseUnderrun(sound);
  s->writePosition = write % s->size;
  s->ahead = s->leadSilence = Distance(s, play, write);
  s->silentAhead = 0;
  SilenceFreeSpace(s);
}

// Reads the cursors and counts what the device played since the last poll; false
// when they cannot be read or disagree (the reading is then ignored).
bool Poll(SoundOutput* sound, LoopingState* s) {
  std::uint32_t play = 0;
  std::uint32_t write = 0;
  if (!Ops(s).GetCursors(s->buffer, &play, &write)) return false;
  const std::uint32_t movedPlay = Distance(s, s->lastPlay, play);
  const std::uint32_t movedWrite = Distance(s, s->lastWrite, write);
  const std::uint32_t disagreement = movedPlay > movedWrite ? movedPlay - movedWrite : movedWrite - movedPlay;
  if (disagreement > s->size / 2) return false;
  s->lastPlay = play;
  s->lastWrite = write;
  const std::uint32_t now = ReadMilliseconds();
  const std::uint32_t sincePoll = now - s->lastPoll;
  s->lastPoll = now;
  // Reaching the write position is running dry; so is a poll so late that the cursor
  // may have gone round the whole buffer since the last one.
  if (sincePoll >= s->pollTimeout || (movedPlay > 0 && movedPlay >= s->ahead)) {
    RunDry(sound, s, play, write);
    return true;
  }
  s->ahead -= movedPlay;
  s->leadSilence -= movedPlay < s->leadSilence ? movedPlay : s->leadSilence;
  SilenceFreeSpace(s);
  return true;
}

std::uint32_t Ready(SoundOutput* sound) {
  LoopingState* s = StateOf(sound);
  if (s->paused || !sound->enabled || !s->buffer) return 0;
  if (!s->playing) return 1;
  if (!Poll(sound, s)) return 0;
  const std::uint32_t available = Available(s);
  if (available < s->unit && (s->pending == 0 || available == 0)) return 0;
  s->pending = available;
  return 1;
}

std::uint32_t GetWriteRegion(SoundOutput* sound, void** region, std::uint32_t* bytes) {
  LoopingState* s = StateOf(sound);
  if (!s->buffer || s->pending == 0) return 0;
  ReleaseRegion(s);  // a region handed out and never committed
  if (Lock(s, s->writePosition, s->pending, &s->locked) != DeviceCall::Ok || !s->locked.first) {
    s->locked = LockedRegion{};
    return 0;
  }
  s->locks = 1;
  // Where the region wraps, the part after the wrap stays locked but is not handed out.
  *region = s->locked.first;
  *bytes = s->locked.firstBytes;
  return 1;
}

std::uint32_t Commit(SoundOutput* sound, std::uint32_t bytes) {
  LoopingState* s = StateOf(sound);
  if (!s->buffer) return 0;
  const std::uint32_t handed = s->locks ? s->locked.firstBytes : 0;
  const std::uint32_t n = bytes < handed ? bytes : handed;
  s->writePosition = (s->writePosition + n) % s->size;
  s->pending -= n < s->pending ? n : s->pending;
  s->ahead += n;
  s->silentAhead -= n < s->silentAhead ? n : s->silentAhead;
  ReleaseRegion(s);
  if (!s->playing && (s->pending == 0 || s->playingOut) && !s->paused) Start(s);
  return 1;
}

std::uint32_t Unplayed(SoundOutput* sound) {
  LoopingState* s = StateOf(sound);
  if (!s->buffer || !sound->enabled) return 0;
  if (s->playing && !s->paused) Poll(sound, s);
  return s->ahead - s->leadSilence;
}

void PlayOut(SoundOutput* sound) {
  LoopingState* s = StateOf(sound);
  if (!s->buffer || !sound->enabled) return;
  s->playingOut = 1;
  if (!s->playing && !s->paused && s->ahead > 0) Start(s);
}

void SetVolume(SoundOutput* sound, std::uint32_t volume) {
  LoopingState* s = StateOf(sound);
  s->volume = volume < 32767 ? volume : 32767;
  if (s->buffer) ApplySettings(s);
}

void SetPan(SoundOutput* sound, std::uint32_t pan) {
  LoopingState* s = StateOf(sound);
  s->pan = pan < 65536 ? pan : 65536;
  if (s->buffer) ApplySettings(s);
}

void Refresh(SoundOutput* sound, std::uint32_t) {
  LoopingState* s = StateOf(sound);
  if (s->buffer) ApplySettings(s);
}

std::uint32_t Pause(SoundOutput* sound, std::uint32_t pause) {
  LoopingState* s = StateOf(sound);
  if (!s->buffer) return pause ? 1u : 0u;
  if (pause) {
    if (s->playing) Ops(s).Stop(s->buffer);
    s->paused = 1;
    return 1;
  }
  if (s->playing) {
    Retried(s, [&] { return Ops(s).Play(s->buffer); });
    s->lastPoll = ReadMilliseconds();
  } else if (sound->enabled && (s->pending == 0 || (s->playingOut && s->ahead > 0))) {
    Start(s);
  }
  s->paused = 0;
  return 0;
}

std::uint32_t Enable(SoundOutput* sound, std::uint32_t on) {
  LoopingState* s = StateOf(sound);
  if (!s->buffer) return 0;
  if (on) {
    if (!sound->enabled) {
      s->playing = 0;
      s->writePosition = 0;
      s->pending = s->threshold;
      s->ahead = s->leadSilence = 0;
      s->silentAhead = s->size;
      s->playingOut = 0;
      sound->enabled = 1;
    }
    return sound->enabled;
  }
  if (sound->enabled) {
    ReleaseRegion(s);
    Ops(s).Stop(s->buffer);
    for (std::uint32_t i = 0; i < kWaitReads && Ops(s).Status(s->buffer) != 0; ++i) Ops(s).Sleep(1);
    Ops(s).SetPosition(s->buffer, 0);
    Silence(s, 0, s->size);
    // Stopped and rewound: a resume while off must not start it again.
    s->playing = 0;
    s->playingOut = 0;
    sound->enabled = 0;
  }
  return sound->enabled;
}

void Close(SoundOutput* sound) {
  LoopingState* s = StateOf(sound);
  if (!s->buffer) return;
  ReleaseRegion(s);
  Ops(s).Stop(s->buffer);
  s->paused = 1;
  Ops(s).ReleaseBuffer(s->buffer);
  s->buffer = nullptr;
  DropUser(*s->process);
}

std::uint32_t FailOpen(SoundOutput* sound) {
  std::memset(static_cast<void*>(sound), 0, sizeof *sound);
  return 0;
}

}  // namespace

bool LoopingFiguresFor(const PcmFormat& format, LoopingBufferFigures* figures) {
  const std::uint64_t bps = format.BytesPerSecond();
  const std::uint64_t size = RoundUp(bps * 600 / 1000, 1024);
  if (size == 0 || size > kMaxSoundDeviceBytes) return false;
  figures->size = static_cast<std::uint32_t>(size);
  figures->unit = static_cast<std::uint32_t>(RoundUp(bps * 50 / 1000, 256));
  figures->coreChunkBytes = figures->unit * (format.bits == 8 ? 2u : 1u);
  return true;
}

std::int32_t LoopingVolumeValue(std::uint32_t volume) {
  const std::uint32_t v = volume < 32767 ? volume : 32767;
  return kVolumeTable[v * 127 / 32767];
}

std::int32_t LoopingPanValue(std::uint32_t pan) {
  if (pan > 65536) return 10000;
  const std::uint32_t p = (pan * 127 + 32768) / 65536;
  std::int32_t value = 0;
  if (p < 64) value = kVolumeTable[2 * p];
  if (p > 64) value = -kVolumeTable[254 - 2 * p];
  return value > -25 && value < 25 ? 0 : value;
}

bool InstallLoopingBufferDriver(LoopingDriverProcess& process, void* argument) {
  if (process.users == 0) {
    process.device = static_cast<LoopingDevice*>(argument);
    process.ownDevice = argument == nullptr;
  }
  if (process.ownDevice && !process.loaded) {
    if (!process.ops->Load()) return false;
    process.loaded = true;
  }
  if (!Initialise(process)) return false;
  DropUser(process);
  return true;
}

std::uint32_t OpenLoopingBufferOutput(LoopingDriverProcess& process, SoundOutput* sound, std::uint32_t rate,
                                      std::uint32_t bits, std::uint32_t channels, std::uint32_t,
                                      std::uint32_t totalAudioBytes) {
  LoopingState* s = BeginSoundOutput<LoopingState>(sound, kLoopingBufferDriver);
  const PcmFormat format{rate, bits, channels};
  LoopingBufferFigures figures{};
  if (!LoopingFiguresFor(format, &figures) || (process.ownDevice && !process.loaded)) return FailOpen(sound);
  if (!Initialise(process)) return FailOpen(sound);
  const LoopingDeviceOps& ops = *process.ops;
  if (ops.PrepareOutput) ops.PrepareOutput(process.device, format);
  LoopingBuffer* buffer = ops.CreateBuffer(process.device, format, figures.size);
  if (!buffer) {
    DropUser(process);  // this open's use of the device object ends here
    return FailOpen(sound);
  }
  s->process = &process;
  s->buffer = buffer;
  s->format = format;
  s->size = figures.size;
  s->unit = figures.unit;
  s->pollTimeout = kLoopingPollTimeout;
  sound->coreChunkBytes = figures.coreChunkBytes;
  s->volume = 32767;
  s->pan = 32767;
  ApplySettings(s);
  Silence(s, 0, s->size);
  s->silentAhead = s->size;
  // Whole sample frames, so that the write position never splits one.
  const std::uint32_t threshold = totalAudioBytes < s->size ? totalAudioBytes : s->size;
  s->threshold = s->pending = threshold - threshold % format.BlockAlign();
  sound->enabled = 1;
  return 1;
}

const SoundDriverTable kLoopingBufferDriver = {
    .name = "looping buffer",
    .ops = {
        .Ready = &Ready,
        .GetWriteRegion = &GetWriteRegion,
        .Commit = &Commit,
        .SetVolume = &SetVolume,
        .SetPan = &SetPan,
        .Pause = &Pause,
        .Enable = &Enable,
        .Close = &Close,
        .Refresh = &Refresh,
    },
    .stateBytes = SoundStateBytes<LoopingState>(),
    .playOut = {.Unplayed = &Unplayed, .PlayOut = &PlayOut},
};

}  // namespace zarn
