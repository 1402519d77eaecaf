#include "tests/stress/stress_support.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "base/memory.h"
#include "base/milli_timer.h"
#include "convert/copy_to_surface.h"
#include "core/frame_schedule.h"
#include "platform/threads.h"
#include "sound/sound_driver.h"

namespace zarn::stress {

namespace {
constexpr std::uint32_t kRegionBytes = 4096;
}  // namespace

// The driver's part of a SoundOutput: touched only by the core's calls, which hold the
// movie's sound lock (or come from the thread that opened and closes the movie).
struct StressSoundDriver::State {
  SoundOutput* sound;
  Output* output;
  std::uint8_t* region;
  std::uint32_t queued;    // bytes committed and not yet played
  std::uint32_t capacity;  // the device's buffer: half a second
  std::uint32_t startAt;   // bytes held before playing starts
  std::uint32_t last;      // MilliTimer time played up to
  std::uint32_t carry;     // byte-milliseconds short of a whole byte
  bool realTime, record, playing, paused, on;
};

StressSoundDriver& StressSoundDriver::Instance() {
  static StressSoundDriver driver;
  return driver;
}

bool StressSoundDriver::Install() {
  return InstallSoundDriver([](void*) -> OpenSoundOutputFn { return &StressSoundDriver::Open; }, nullptr) != 0;
}

std::vector<StressSoundDriver::Output*> StressSoundDriver::Outputs() {
  std::lock_guard<std::mutex> hold(guard_);
  std::vector<Output*> list;
  for (auto& o : outputs_) list.push_back(o.get());
  return list;
}

void StressSoundDriver::Forget() {
  std::lock_guard<std::mutex> hold(guard_);
  outputs_.clear();
}

std::uint32_t StressSoundDriver::Open(SoundOutput* sound, std::uint32_t rate, std::uint32_t bits,
                                      std::uint32_t channels, std::uint32_t, const Movie* movie) {
  StressSoundDriver& d = Instance();
  auto* region = static_cast<std::uint8_t*>(Allocate(kRegionBytes));
  if (region == nullptr) return 0;
  Output* output;
  {
    std::lock_guard<std::mutex> hold(d.guard_);
    d.outputs_.push_back(std::make_unique<Output>());
    output = d.outputs_.back().get();
  }
  output->movie = movie;
  output->bytesPerSecond = rate * (bits / 8) * channels;
  *sound = SoundOutput{};
  sound->Ready = Ready;
  sound->GetWriteRegion = GetWriteRegion;
  sound->Commit = Commit;
  sound->SetVolume = SetVolume;
  sound->SetPan = SetPan;
  sound->Pause = Pause;
  sound->Enable = Enable;
  sound->Close = Close;
  sound->coreChunkBytes = 1024;
  sound->enabled = 1;
  State* s = DriverStateOf<State>(sound);
  *s = State{sound, output, region, 0, output->bytesPerSecond / 2, output->bytesPerSecond / 10, 0, 0,
             d.realTime_.load(), d.record_.load(), false, false, true};
  d.open_.fetch_add(1);
  return 1;
}

// Plays what the time since the last look allows; running dry is an underrun.
void StressSoundDriver::Drain(State* s) {
  if (!s->realTime || !s->playing || s->paused) return;
  const std::uint32_t now = ReadMilliseconds();
  const std::uint64_t owed = std::uint64_t{now - s->last} * s->output->bytesPerSecond + s->carry;
  s->last = now;
  const std::uint64_t bytes = owed / 1000;
  s->carry = static_cast<std::uint32_t>(owed % 1000);
  if (bytes >= s->queued) {
    s->queued = 0;
    s->playing = false;
    ++s->output->underruns;
    RaiseUnderrun(s->sound);
  } else {
    s->queued -= static_cast<std::uint32_t>(bytes);
  }
}

std::uint32_t StressSoundDriver::Ready(SoundOutput* sound) {
  State* s = DriverStateOf<State>(sound);
  if (!s->on || s->paused) return 0;
  Drain(s);
  return !s->realTime || s->queued + 1024 <= s->capacity;
}

std::uint32_t StressSoundDriver::GetWriteRegion(SoundOutput* sound, void** region, std::uint32_t* bytes) {
  State* s = DriverStateOf<State>(sound);
  const std::uint32_t room = s->realTime ? s->capacity - s->queued : kRegionBytes;
  *region = s->region;
  *bytes = room < kRegionBytes ? room : kRegionBytes;
  return *bytes != 0;
}

std::uint32_t StressSoundDriver::Commit(SoundOutput* sound, std::uint32_t bytes) {
  State* s = DriverStateOf<State>(sound);
  if (bytes > kRegionBytes) std::abort();  // more than the region the core was given
  if (s->record) s->output->committed.insert(s->output->committed.end(), s->region, s->region + bytes);
  s->output->committedBytes += bytes;
  s->queued += bytes;
  if (!s->playing && s->queued >= s->startAt) {
    s->playing = true;
    s->last = ReadMilliseconds();
    s->carry = 0;
  }
  return 1;
}

std::uint32_t StressSoundDriver::Pause(SoundOutput* sound, std::uint32_t pause) {
  State* s = DriverStateOf<State>(sound);
  Drain(s);
  s->paused = pause != 0;
  s->last = ReadMilliseconds();
  return pause;
}

std::uint32_t StressSoundDriver::Enable(SoundOutput* sound, std::uint32_t on) {
  State* s = DriverStateOf<State>(sound);
  s->on = on != 0;
  sound->enabled = on;
  if (!s->on) {
    s->queued = 0;
    s->playing = false;
  }
  return on;
}

void StressSoundDriver::Close(SoundOutput* sound) {
  State* s = DriverStateOf<State>(sound);
  Free(s->region);
  s->region = nullptr;
  s->output->closed = true;
  Instance().open_.fetch_sub(1);
}

Watchdog::Watchdog(std::uint32_t seconds, const char* what) {
  thread_ = std::thread([this, seconds, what] {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!done_.wait_for(lock, std::chrono::seconds(seconds), [this] { return dismissed_; })) {
      std::fprintf(stderr, "stress: %s made no progress for %u s (deadlock?)\n", what, seconds);
      std::fflush(stderr);
      std::abort();
    }
  });
}

Watchdog::~Watchdog() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    dismissed_ = true;
  }
  done_.notify_all();
  thread_.join();
}

std::vector<std::uint32_t> PlayInRealTime(const std::vector<Movie*>& movies, std::uint32_t milliseconds) {
  std::vector<std::uint32_t> frames(movies.size(), 0);
  std::vector<std::uint8_t> surface;
  const std::uint32_t start = ReadMilliseconds();
  while (ReadMilliseconds() - start < milliseconds) {
    bool any = false;
    for (std::size_t k = 0; k < movies.size(); ++k) {
      Movie* m = movies[k];
      if (ShouldWait(m)) continue;
      any = true;
      if (DecodeFrame(m) != 0) continue;
      surface.resize(std::size_t{m->width} * m->height * 4);
      CopyToSurface(m, surface.data(), static_cast<std::ptrdiff_t>(m->width) * 4, m->height, 0, 0, Bgrx32);
      ++frames[k];
      NextFrame(m);
    }
    if (!any) platform::SleepMilliseconds(1);
  }
  return frames;
}

std::uint32_t OpenDescriptors() {
#ifdef __linux__
  std::uint32_t n = 0;
  std::error_code error;
  for (auto it = std::filesystem::directory_iterator("/proc/self/fd", error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    ++n;
  }
  return n;
#else
  return 0;
#endif
}

std::uint32_t ProcessThreads() {
#ifdef __linux__
  std::uint32_t n = 0;
  std::error_code error;
  for (auto it = std::filesystem::directory_iterator("/proc/self/task", error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    ++n;
  }
  return n;
#else
  return 0;
#endif
}

}  // namespace zarn::stress
