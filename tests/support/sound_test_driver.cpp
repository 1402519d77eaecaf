/*
 * Plays the part of a sound device whose behaviour tests set and whose traffic they read back.
 * Installer leaves the driver in g_installing and Open picks it up there; from then on the Private
 * state inside each SoundOutput leads the callbacks back to that driver and to the output's entry
 * in outputs_. Sound data goes from the buffer lent by GetWriteRegion to Commit, which copies it
 * into the entry and decides when playback starts. The script and the entries are read and changed
 * under guard_.
 */
#include "tests/support/sound_test_driver.h"

#include <cstring>

#include "base/milli_timer.h"
#include "sound/sound_driver_table.h"

namespace zarn::test {

// Kept inside each SoundOutput's driver state.
struct ScriptedSoundDriver::Private {
  ScriptedSoundDriver* driver;
  // Place in outputs_. Entries are never removed, so it stays valid when other outputs close.
  std::size_t index;
  // Allocated by Open, lent out by GetWriteRegion and freed by Close.
  std::uint8_t* region;
  // The size at opening; regionBytes_ may change afterwards.
  std::uint32_t regionLength;
};

namespace {
// Open receives no context argument, so this is how it finds its driver.
ScriptedSoundDriver* g_installing = nullptr;
}

// A null argument clears the driver and yields no open function.
OpenSoundOutputFn ScriptedSoundDriver::Installer(void* argument) {
  g_installing = static_cast<ScriptedSoundDriver*>(argument);
  return g_installing ? &ScriptedSoundDriver::Open : nullptr;
}

ScriptedSoundDriver::~ScriptedSoundDriver() {
  // An Open after this finds no driver and answers 0. A driver installed later is left in place.
  if (g_installing == this) g_installing = nullptr;
}

// Chunk size, latency, speed factor and the presence of Enable are put into an output when it
// opens, so changing them affects later opens only. Readiness, the start threshold and Enable's
// failure are looked up at each call.
void ScriptedSoundDriver::SetOpenFails(bool fails) { std::lock_guard<std::recursive_mutex> g(guard_); openFails_ = fails; }
void ScriptedSoundDriver::SetReady(bool ready) { std::lock_guard<std::recursive_mutex> g(guard_); ready_ = ready; }
void ScriptedSoundDriver::SetRegionBytes(std::uint32_t b) { std::lock_guard<std::recursive_mutex> g(guard_); regionBytes_ = b; }
void ScriptedSoundDriver::SetChunkBytes(std::uint32_t b) { std::lock_guard<std::recursive_mutex> g(guard_); chunkBytes_ = b; }
void ScriptedSoundDriver::SetStartThreshold(std::uint32_t b) { std::lock_guard<std::recursive_mutex> g(guard_); startThreshold_ = b; }
void ScriptedSoundDriver::SetLatency(std::uint32_t ms) { std::lock_guard<std::recursive_mutex> g(guard_); latency_ = ms; }
void ScriptedSoundDriver::SetSpeedFactor(std::uint32_t f) { std::lock_guard<std::recursive_mutex> g(guard_); speedFactor_ = f; }
void ScriptedSoundDriver::SetPlaysAt(std::int64_t b) { std::lock_guard<std::recursive_mutex> g(guard_); playsAt_ = b; }
void ScriptedSoundDriver::SetHasEnable(bool has) { std::lock_guard<std::recursive_mutex> g(guard_); hasEnable_ = has; }
void ScriptedSoundDriver::SetEnableFails(bool fails) {
  std::lock_guard<std::recursive_mutex> g(guard_);
  enableFails_ = fails;
}

void ScriptedSoundDriver::Underrun(std::size_t i) {
  std::lock_guard<std::recursive_mutex> g(guard_);
  if (i >= outputs_.size() || !outputs_[i].sound) return;
  // The committed bytes stay for the test to check. playOuts stays too, so after an earlier
  // PlayOut the next commit of any size starts playback again.
  outputs_[i].started = false;
  outputs_[i].queued = 0;
  RaiseUnderrun(outputs_[i].sound);
}

std::size_t ScriptedSoundDriver::OutputCount() const { std::lock_guard<std::recursive_mutex> g(guard_); return outputs_.size(); }
ScriptedSoundDriver::Output ScriptedSoundDriver::Snapshot(std::size_t i) const {
  std::lock_guard<std::recursive_mutex> g(guard_);
  // An index not opened yet gives a default Output, with a null sound like a closed one.
  return i < outputs_.size() ? outputs_[i] : Output{};
}
std::size_t ScriptedSoundDriver::OpenOutputs() const {
  std::lock_guard<std::recursive_mutex> g(guard_);
  std::size_t n = 0;
  for (const Output& o : outputs_) n += o.sound != nullptr;
  return n;
}
std::uint32_t ScriptedSoundDriver::Opens() const { std::lock_guard<std::recursive_mutex> g(guard_); return opens_; }
std::uint32_t ScriptedSoundDriver::Closes() const { std::lock_guard<std::recursive_mutex> g(guard_); return closes_; }
void ScriptedSoundDriver::ClearCommitted(std::size_t i) {
  std::lock_guard<std::recursive_mutex> g(guard_);
  // Only the record is emptied: queued and commits keep their values, so playback goes on
  // unaffected.
  if (i < outputs_.size()) {
    outputs_[i].committed.clear();
    outputs_[i].commitSizes.clear();
  }
}

std::uint32_t ScriptedSoundDriver::Open(SoundOutput* sound, std::uint32_t rate, std::uint32_t bits,
                                        std::uint32_t channels, std::uint32_t movieFlags, std::uint32_t totalAudioBytes) {
  ScriptedSoundDriver* d = g_installing;
  if (!d) return 0;
  std::lock_guard<std::recursive_mutex> g(d->guard_);
  if (d->openFails_) {
    // A refused open leaves the whole record zeroed.
    std::memset(static_cast<void*>(sound), 0, sizeof *sound);
    return 0;
  }
  Private* p = BeginSoundOutput<Private>(sound, kTable);
  // These changes are made in the output's own record, so kTable still offers everything to the
  // next open.
  if (!d->hasEnable_) sound->ops.Enable = nullptr;
  if (d->playsAt_ < 0) sound->playOut = SoundPlayOutOperations{.Unplayed = nullptr, .PlayOut = nullptr};
  // With the default region of 4096 bytes and no chunk size set, a 16-bit output gets 4096 and an
  // 8-bit one 8192.
  sound->coreChunkBytes = d->chunkBytes_ ? d->chunkBytes_ : d->regionBytes_ * (bits == 8 ? 2u : 1u);
  sound->enabled = 1;
  sound->soundLatency = d->latency_;
  sound->speedFactor = d->speedFactor_;
  p->driver = d;
  // Taken before the push_back below, so it is the new entry's place.
  p->index = d->outputs_.size();
  p->regionLength = d->regionBytes_;
  p->region = new std::uint8_t[d->regionBytes_ ? d->regionBytes_ : 1];
  Output o;
  o.rate = rate;
  o.bits = bits;
  o.channels = channels;
  o.movieFlags = movieFlags;
  o.totalAudioBytes = totalAudioBytes;
  o.sound = sound;
  d->outputs_.push_back(o);
  ++d->opens_;
  return 1;
}

std::uint32_t ScriptedSoundDriver::Ready(SoundOutput* sound) {
  Private* p = DriverStateOf<Private>(sound);
  ScriptedSoundDriver* d = p->driver;
  std::lock_guard<std::recursive_mutex> g(d->guard_);
  Output& o = d->outputs_[p->index];
  // Counted whatever the answer, so tests can see the core asking.
  ++o.readyCalls;
  return (d->ready_ && o.enabled && !o.paused && d->regionBytes_ != 0) ? 1u : 0u;
}

std::uint32_t ScriptedSoundDriver::GetWriteRegion(SoundOutput* sound, void** region, std::uint32_t* bytes) {
  Private* p = DriverStateOf<Private>(sound);
  ScriptedSoundDriver* d = p->driver;
  std::lock_guard<std::recursive_mutex> g(d->guard_);
  // The buffer keeps its opening size, so the smaller length holds: opened at 4096, a script value
  // of 8192 still gives 4096, while 1024 gives 1024.
  std::uint32_t length = d->regionBytes_ < p->regionLength ? d->regionBytes_ : p->regionLength;
  if (length == 0) return 0;
  std::memset(p->region, 0xEE, p->regionLength);  // what the core does not write shows up
  *region = p->region;
  *bytes = length;
  return 1;
}

std::uint32_t ScriptedSoundDriver::Commit(SoundOutput* sound, std::uint32_t bytes) {
  Private* p = DriverStateOf<Private>(sound);
  ScriptedSoundDriver* d = p->driver;
  std::lock_guard<std::recursive_mutex> g(d->guard_);
  Output& o = d->outputs_[p->index];
  // Keeps the copy below inside the buffer.
  if (bytes > p->regionLength) bytes = p->regionLength;
  o.committed.insert(o.committed.end(), p->region, p->region + bytes);
  o.commitSizes.push_back(bytes);
  ++o.commits;
  o.queued += bytes;
  // With a threshold of 8192 and commits of 4096 bytes, the second commit starts playback; with
  // the default of 0 the first one does. Once PlayOut has been called the threshold no longer
  // counts.
  if (!o.started && (o.queued >= d->startThreshold_ || o.playOuts != 0)) {
    o.started = true;
    o.startedAt = ReadMilliseconds();
  }
  return 1;
}

std::uint32_t ScriptedSoundDriver::Unplayed(SoundOutput* sound) {
  Private* p = DriverStateOf<Private>(sound);
  ScriptedSoundDriver* d = p->driver;
  std::lock_guard<std::recursive_mutex> g(d->guard_);
  const Output& o = d->outputs_[p->index];
  // Nothing has played before the start, so all of it is left.
  if (!o.started) return o.queued;
  // Both figures run from the start, since playing does not reduce queued. At 176400 bytes a
  // second, 500 ms plays 88200 bytes, so 100000 queued leaves 11800. The product is taken in 64
  // bits because it can pass 32.
  const std::uint64_t played = std::uint64_t{ReadMilliseconds() - o.startedAt} * static_cast<std::uint64_t>(d->playsAt_) / 1000;
  return played >= o.queued ? 0u : o.queued - static_cast<std::uint32_t>(played);
}

void ScriptedSoundDriver::PlayOut(SoundOutput* sound) {
  Private* p = DriverStateOf<Private>(sound);
  ScriptedSoundDriver* d = p->driver;
  std::lock_guard<std::recursive_mutex> g(d->guard_);
  Output& o = d->outputs_[p->index];
  ++o.playOuts;
  // With nothing queued the call is only counted, and Commit starts playback with the next bytes.
  if (!o.started && o.queued != 0) {
    o.started = true;
    o.startedAt = ReadMilliseconds();
  }
}

void ScriptedSoundDriver::SetVolume(SoundOutput* sound, std::uint32_t volume) {
  Private* p = DriverStateOf<Private>(sound);
  std::lock_guard<std::recursive_mutex> g(p->driver->guard_);
  p->driver->outputs_[p->index].volumes.push_back(volume);
}
// Pan changes are accepted but not recorded.
void ScriptedSoundDriver::SetPan(SoundOutput*, std::uint32_t) {}

std::uint32_t ScriptedSoundDriver::Pause(SoundOutput* sound, std::uint32_t pause) {
  Private* p = DriverStateOf<Private>(sound);
  ScriptedSoundDriver* d = p->driver;
  std::lock_guard<std::recursive_mutex> g(d->guard_);
  Output& o = d->outputs_[p->index];
  ++o.pauseCalls;
  // Ready answers 0 while this is set; the queue and the start time are left alone.
  o.paused = pause != 0;
  return o.paused ? 1u : 0u;
}

std::uint32_t ScriptedSoundDriver::Enable(SoundOutput* sound, std::uint32_t on) {
  Private* p = DriverStateOf<Private>(sound);
  ScriptedSoundDriver* d = p->driver;
  std::lock_guard<std::recursive_mutex> g(d->guard_);
  Output& o = d->outputs_[p->index];
  ++o.enableCalls;
  // Switching off always succeeds, while a scripted failure also leaves the output off after
  // Enable(1), and Ready then answers 0.
  o.enabled = on != 0 && !d->enableFails_;
  // Either direction drops what was queued, so playback has to start anew.
  o.started = false;
  o.queued = 0;
  sound->enabled = o.enabled ? 1u : 0u;
  return sound->enabled;
}

void ScriptedSoundDriver::Close(SoundOutput* sound) {
  Private* p = DriverStateOf<Private>(sound);
  ScriptedSoundDriver* d = p->driver;
  std::lock_guard<std::recursive_mutex> g(d->guard_);
  // The entry itself stays, so tests can still read what a closed output received; the null is
  // what OpenOutputs and Underrun go by.
  d->outputs_[p->index].sound = nullptr;
  ++d->closes_;
  delete[] p->region;
  p->region = nullptr;
}

// stateBytes has to be worked out from Private, the type through which Open and the callbacks
// reach the driver state.
const SoundDriverTable ScriptedSoundDriver::kTable = {
    .name = "scripted test driver",
    .ops = {
        .Ready = &ScriptedSoundDriver::Ready,
        .GetWriteRegion = &ScriptedSoundDriver::GetWriteRegion,
        .Commit = &ScriptedSoundDriver::Commit,
        .SetVolume = &ScriptedSoundDriver::SetVolume,
        .SetPan = &ScriptedSoundDriver::SetPan,
        .Pause = &ScriptedSoundDriver::Pause,
        .Enable = &ScriptedSoundDriver::Enable,
        .Close = &ScriptedSoundDriver::Close,
        .Refresh = nullptr,
    },
    .stateBytes = SoundStateBytes<ScriptedSoundDriver::Private>(),
    .playOut = {.Unplayed = &ScriptedSoundDriver::Unplayed, .PlayOut = &ScriptedSoundDriver::PlayOut},
};

}  // namespace zarn::test
