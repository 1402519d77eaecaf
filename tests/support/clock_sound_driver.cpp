/*
 * Simulates a sound device whose queue empties at the stream's byte rate. Samples are written into
 * a region, Commit books them as queued bytes, and Drain takes off what the elapsed time has
 * played; no sound is heard. Playing starts once enough is queued and stops at an underrun until
 * the queue has filled again. Each output has a working state for the calls and a separate record
 * for the tests, which outlasts Close. The mutex guards only the list of records, not their
 * contents.
 */
#include "tests/support/clock_sound_driver.h"

#include <cstdlib>

#include "base/memory.h"
#include "base/milli_timer.h"
#include "sound/sound_driver.h"

namespace zarn::test {

namespace {
constexpr std::uint32_t kRegionBytes = 4096;
}  // namespace

// The driver's part of a SoundOutput: touched only by the core's calls, which hold the
// movie's sound lock (or come from the thread that opened and closes the movie).
struct ClockSoundDriver::State {
  SoundOutput* sound;
  Output* output;
  std::uint8_t* region;
  std::uint32_t queued;    // bytes committed and not yet played
  std::uint32_t capacity;  // the device's buffer: half a second
  std::uint32_t startAt;   // bytes held before playing starts
  std::uint32_t last;      // MilliTimer time played up to
  std::uint32_t carry;     // byte-milliseconds short of a whole byte
  std::uint32_t commits;
  bool realTime, record, playing, paused, on;
};

ClockSoundDriver& ClockSoundDriver::Instance() {
  static ClockSoundDriver driver;
  return driver;
}

bool ClockSoundDriver::Install() {
  return InstallSoundDriver([](void*) -> OpenSoundOutputFn { return &ClockSoundDriver::Open; }, nullptr) != 0;
}

// The pointers survive later opens, because each record is its own allocation, but not Forget().
std::vector<ClockSoundDriver::Output*> ClockSoundDriver::Outputs() {
  std::lock_guard<std::mutex> hold(guard_);
  std::vector<Output*> list;
  for (auto& o : outputs_) list.push_back(o.get());
  return list;
}

// Open outputs write to their records from Commit, Drain and Close, so their movies must be closed
// before this call.
void ClockSoundDriver::Forget() {
  std::lock_guard<std::mutex> hold(guard_);
  outputs_.clear();
}

std::uint32_t ClockSoundDriver::Open(SoundOutput* sound, std::uint32_t rate, std::uint32_t bits,
                                      std::uint32_t channels, std::uint32_t, std::uint32_t totalAudioBytes) {
  ClockSoundDriver& d = Instance();
  auto* region = static_cast<std::uint8_t*>(Allocate(kRegionBytes));
  if (region == nullptr) return 0;
  Output* output;
  {
    std::lock_guard<std::mutex> hold(d.guard_);
    d.outputs_.push_back(std::make_unique<Output>());
    output = d.outputs_.back().get();
  }
  output->totalAudioBytes = totalAudioBytes;
  output->bytesPerSecond = rate * (bits / 8) * channels;
  *sound = SoundOutput{};
  sound->ops = {
      .Ready = Ready,
      .GetWriteRegion = GetWriteRegion,
      .Commit = Commit,
      .SetVolume = SetVolume,
      .SetPan = SetPan,
      .Pause = Pause,
      .Enable = Enable,
      .Close = Close,
      .Refresh = nullptr,
  };
  sound->coreChunkBytes = 1024;
  sound->enabled = 1;
  // A 16-bit mono stream at 11025 Hz plays 22050 bytes a second, so it holds 11025 bytes and
  // starts at 2205. The mode flags are copied here, so later changes to them leave this output
  // alone.
  State* s = DriverStateOf<State>(sound);
  *s = State{sound, output, region, 0, output->bytesPerSecond / 2, output->bytesPerSecond / 10, 0, 0, 0,
             d.realTime_.load(), d.record_.load(), false, false, true};
  d.open_.fetch_add(1);
  return 1;
}

// Plays what the time since the last look allows; running dry is an underrun.
void ClockSoundDriver::Drain(State* s) {
  if (!s->realTime || !s->playing || s->paused) return;
  const std::uint32_t now = ReadMilliseconds();
  // The remainder is carried so that frequent looks lose nothing: at 22050 bytes a second, three
  // looks 7 ms apart play 154, 154 and 155 bytes. The 32-bit difference stays right when the timer
  // wraps.
  const std::uint64_t owed = std::uint64_t{now - s->last} * s->output->bytesPerSecond + s->carry;
  s->last = now;
  const std::uint64_t bytes = owed / 1000;
  s->carry = static_cast<std::uint32_t>(owed % 1000);
  if (bytes >= s->queued) {
    s->queued = 0;
    // With playing off, later looks return early, so one dry spell counts as one underrun.
    s->playing = false;
    ++s->output->underruns;
    RaiseUnderrun(s->sound);
  } else {
    s->queued -= static_cast<std::uint32_t>(bytes);
  }
}

std::uint32_t ClockSoundDriver::Ready(SoundOutput* sound) {
  State* s = DriverStateOf<State>(sound);
  if (!s->on || s->paused) return 0;
  Drain(s);
  // Asks for room for a whole chunk of 1024 bytes: with a capacity of 11025, the output is ready
  // up to 10001 queued.
  return !s->realTime || s->queued + 1024 <= s->capacity;
}

std::uint32_t ClockSoundDriver::GetWriteRegion(SoundOutput* sound, void** region, std::uint32_t* bytes) {
  State* s = DriverStateOf<State>(sound);
  // Relies on queued never passing capacity, or the subtraction would wrap; commits must stay
  // within the bytes offered here.
  const std::uint32_t room = s->realTime ? s->capacity - s->queued : kRegionBytes;
  *region = s->region;
  *bytes = room < kRegionBytes ? room : kRegionBytes;
  return *bytes != 0;
}

std::uint32_t ClockSoundDriver::Commit(SoundOutput* sound, std::uint32_t bytes) {
  State* s = DriverStateOf<State>(sound);
  if (bytes > kRegionBytes) std::abort();  // more than the region the core was given
  if (s->record) s->output->committed.insert(s->output->committed.end(), s->region, s->region + bytes);
  s->output->committedBytes += bytes;
  s->queued += bytes;
  const std::uint32_t every = Instance().underrunEvery_.load();
  // With 3, commits 3, 6 and 9 run dry. Everything queued is dropped, including the bytes just
  // committed, though committedBytes still counts them.
  if (every != 0 && ++s->commits % every == 0) {
    s->queued = 0;
    s->playing = false;
    ++s->output->underruns;
    RaiseUnderrun(s->sound);
    return 1;
  }
  // With a start level of 2205, chunks of 1024 start the sound at the third. The clock is set here
  // so that time spent filling is not charged as played.
  if (!s->playing && s->queued >= s->startAt) {
    s->playing = true;
    s->last = ReadMilliseconds();
    s->carry = 0;
  }
  return 1;
}

std::uint32_t ClockSoundDriver::Pause(SoundOutput* sound, std::uint32_t pause) {
  State* s = DriverStateOf<State>(sound);
  // Drain must come before the flag, since it does nothing while paused. Resetting the time
  // afterwards keeps the pause itself from being played off on resuming.
  Drain(s);
  s->paused = pause != 0;
  s->last = ReadMilliseconds();
  return pause;
}

std::uint32_t ClockSoundDriver::Enable(SoundOutput* sound, std::uint32_t on) {
  State* s = DriverStateOf<State>(sound);
  s->on = on != 0;
  sound->enabled = on;
  // Switching off drops the queue without counting an underrun; after switching on, the start
  // level must be reached again.
  if (!s->on) {
    s->queued = 0;
    s->playing = false;
  }
  return on;
}

void ClockSoundDriver::Close(SoundOutput* sound) {
  State* s = DriverStateOf<State>(sound);
  Free(s->region);
  s->region = nullptr;
  s->output->closed = true;
  Instance().open_.fetch_sub(1);
}

}  // namespace zarn::test
