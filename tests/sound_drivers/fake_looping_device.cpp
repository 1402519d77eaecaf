/*
 * Simulates a looping sound buffer in memory, so that a driver can be tested without hardware or
 * waiting. The functions in kOps get no context argument and find the fake through g_current, so a
 * FakeLoopingDevice must exist before the table is used. Tests arrange failures and cursor
 * positions through the setters, the driver's calls act on them and leave counts and bytes behind,
 * and tests read those back as copies. Playing does not move the cursors by itself: time passes
 * when a test calls Advance. Operations and test methods take the same lock, so they may come from
 * different threads.
 */
#include "tests/sound_drivers/fake_looping_device.h"

#include <algorithm>

#include "sound_drivers/staged_buffer.h"

namespace zarn::test {

namespace {
// Not an owner. The fake constructed last receives the calls.
FakeLoopingDevice* g_current = nullptr;
}

// The back end's operations, each on the current fake under its lock.
struct FakeLoopingDevice::Ops {
  using Lock = std::lock_guard<std::mutex>;
  static FakeLoopingDevice& F() { return *g_current; }
  // The driver's opaque handle is a Buffer in disguise, so only handles that came from
  // CreateBuffer may be passed in.
  static Buffer& B(LoopingBuffer* b) { return *reinterpret_cast<Buffer*>(b); }

  static bool Load() {
    Lock g(F().guard_);
    // Counted before the outcome is chosen, so failed attempts show up as well; Create does the
    // same.
    ++F().calls_.loads;
    return !F().loadFails_;
  }
  static LoopingDevice* Create() {
    Lock g(F().guard_);
    ++F().calls_.creates;
    return F().createFails_ ? nullptr : F().Object();
  }
  static void Release(LoopingDevice*) {
    Lock g(F().guard_);
    ++F().calls_.releases;
  }
  static void PrepareOutput(LoopingDevice*, const PcmFormat&) {
    Lock g(F().guard_);
    ++F().calls_.prepares;
  }
  static LoopingBuffer* CreateBuffer(LoopingDevice*, const PcmFormat& format, std::uint32_t bytes) {
    Lock g(F().guard_);
    if (F().bufferFails_) return nullptr;
    auto b = std::make_unique<Buffer>();
    b->format = format;
    b->size = bytes;
    b->memory.assign(bytes, 0x5A);  // not silence: the driver must silence it
    b->staging.assign(bytes, 0);
    // Starts the write cursor at the lead but keeps it inside the buffer: a lead of 5000 in 4000
    // bytes gives 3999. The size must be at least 1, or the subtraction wraps.
    b->write = std::min(F().lead_, bytes - 1);
    F().buffers_.push_back(std::move(b));
    // The list holds pointers to the buffers, so this handle stays valid when the list grows.
    return reinterpret_cast<LoopingBuffer*>(F().buffers_.back().get());
  }
  static void ReleaseBuffer(LoopingBuffer* b) {
    Lock g(F().guard_);
    // Only marked, not freed: tests can still read what was played after the driver has closed,
    // and the indexes of other buffers do not shift.
    B(b).released = true;
    B(b).playing = false;
  }
  static DeviceCall LockRegion(LoopingBuffer* b, std::uint32_t offset, std::uint32_t bytes, LockedRegion* r) {
    Lock g(F().guard_);
    Buffer& buffer = B(b);
    // Play draws on the same counter. After LoseCalls(2) the next two locks or plays report Lost
    // and the third goes through; a lost call leaves the buffer's own counts alone.
    if (F().lose_ > 0) {
      --F().lose_;
      return DeviceCall::Lost;
    }
    if (!StageRegion(buffer.memory.data(), buffer.staging.data(), buffer.size, offset, bytes, r)) {
      return DeviceCall::Failed;
    }
    ++buffer.locks;
    ++buffer.lockedNow;
    buffer.lastLockOffset = offset;
    buffer.lastLockBytes = bytes;
    return DeviceCall::Ok;
  }
  static void Unlock(LoopingBuffer* b, const LockedRegion& r) {
    Lock g(F().guard_);
    Buffer& buffer = B(b);
    // An unlock without a matching lock must not take the count below zero.
    if (buffer.lockedNow > 0) --buffer.lockedNow;
    UnstageRegion(buffer.memory.data(), buffer.staging.data(), r);
  }
  static DeviceCall Play(LoopingBuffer* b) {
    Lock g(F().guard_);
    if (F().lose_ > 0) {
      --F().lose_;
      return DeviceCall::Lost;
    }
    Buffer& buffer = B(b);
    ++buffer.plays;
    buffer.playing = true;
    // 0xFFFFFFFF means that Play leaves the cursors where they are. Any other value makes playback
    // start there, wrapped to the size: 5000 in a buffer of 4000 becomes 1000, and a lead of 500
    // puts the write cursor at 1500.
    if (F().cursorOnPlay_ != 0xFFFFFFFFu) {
      buffer.play = F().cursorOnPlay_ % buffer.size;
      buffer.write = (buffer.play + F().lead_) % buffer.size;
    }
    return DeviceCall::Ok;
  }
  static void Stop(LoopingBuffer* b) {
    Lock g(F().guard_);
    ++B(b).stops;
    // The cursors stay put, so a later Play goes on from the same place.
    B(b).playing = false;
  }
  static void Restore(LoopingBuffer* b) {
    Lock g(F().guard_);
    // Restoring neither changes the memory nor shortens a run of lost calls.
    ++B(b).restores;
  }
  static std::uint32_t Status(LoopingBuffer* b) {
    Lock g(F().guard_);
    return B(b).playing || F().statusStuck_ ? 1u : 0u;
  }
  static bool GetCursors(LoopingBuffer* b, std::uint32_t* play, std::uint32_t* write) {
    Lock g(F().guard_);
    // The caller's two variables are not written on failure.
    if (F().cursorsFail_) return false;
    *play = B(b).play;
    *write = B(b).write;
    return true;
  }
  static void SetPosition(LoopingBuffer* b, std::uint32_t offset) {
    Lock g(F().guard_);
    Buffer& buffer = B(b);
    // Logged before wrapping, so a test sees the exact offset the driver asked for.
    buffer.positions.push_back(offset);
    buffer.play = offset % buffer.size;
    buffer.write = (buffer.play + F().lead_) % buffer.size;
  }
  static void SetFrequency(LoopingBuffer* b, std::uint32_t hz) {
    Lock g(F().guard_);
    B(b).frequency = hz;
    // Only the frequency call is counted here; pan and volume just keep their latest value.
    ++B(b).settingsApplied;
  }
  static void SetPan(LoopingBuffer* b, std::int32_t pan) {
    Lock g(F().guard_);
    B(b).pan = pan;
  }
  static void SetVolume(LoopingBuffer* b, std::int32_t volume) {
    Lock g(F().guard_);
    B(b).volume = volume;
  }
  // Returns at once and adds up the time asked for. The cursors do not move meanwhile, so a driver
  // that waits for progress sees none unless a test provides it.
  static void Sleep(std::uint32_t ms) {
    Lock g(F().guard_);
    ++F().calls_.sleeps;
    F().calls_.sleptMs += ms;
  }
};

const LoopingDeviceOps FakeLoopingDevice::kOps = {
    .name = "fake looping device",
    .Load = &Ops::Load,
    .Create = &Ops::Create,
    .Release = &Ops::Release,
    .PrepareOutput = &Ops::PrepareOutput,
    .CreateBuffer = &Ops::CreateBuffer,
    .ReleaseBuffer = &Ops::ReleaseBuffer,
    .Lock = &Ops::LockRegion,
    .Unlock = &Ops::Unlock,
    .Play = &Ops::Play,
    .Stop = &Ops::Stop,
    .Restore = &Ops::Restore,
    .Status = &Ops::Status,
    .GetCursors = &Ops::GetCursors,
    .SetPosition = &Ops::SetPosition,
    .SetFrequency = &Ops::SetFrequency,
    .SetPan = &Ops::SetPan,
    .SetVolume = &Ops::SetVolume,
    .Sleep = &Ops::Sleep,
};

FakeLoopingDevice::FakeLoopingDevice() { g_current = this; }
FakeLoopingDevice::~FakeLoopingDevice() {
  // An older fake that goes away must not detach a newer one that has taken over.
  if (g_current == this) g_current = nullptr;
}

void FakeLoopingDevice::SetLoadFails(bool fails) { std::lock_guard<std::mutex> g(guard_); loadFails_ = fails; }
void FakeLoopingDevice::SetCreateFails(bool fails) { std::lock_guard<std::mutex> g(guard_); createFails_ = fails; }
void FakeLoopingDevice::SetBufferFails(bool fails) { std::lock_guard<std::mutex> g(guard_); bufferFails_ = fails; }
// Existing write cursors stay as they are until the next operation that derives them from the play
// cursor.
void FakeLoopingDevice::SetWriteLead(std::uint32_t bytes) { std::lock_guard<std::mutex> g(guard_); lead_ = bytes; }
// Replaces what is left of an earlier count and does not add to it.
void FakeLoopingDevice::LoseCalls(std::uint32_t count) { std::lock_guard<std::mutex> g(guard_); lose_ = count; }
void FakeLoopingDevice::SetCursorsFail(bool fails) { std::lock_guard<std::mutex> g(guard_); cursorsFail_ = fails; }
void FakeLoopingDevice::SetStatusStuck(bool stuck) { std::lock_guard<std::mutex> g(guard_); statusStuck_ = stuck; }
void FakeLoopingDevice::SetCursorOnPlay(std::uint32_t play) { std::lock_guard<std::mutex> g(guard_); cursorOnPlay_ = play; }

// Plays byte by byte into the log and wraps at the end: from position 3 in a buffer of 4, two
// bytes log positions 3 and 0 and leave the cursor at 1. More bytes than the size repeat the old
// content, as a looping buffer does. A stopped buffer does not move.
void FakeLoopingDevice::Advance(std::size_t i, std::uint32_t bytes) {
  std::lock_guard<std::mutex> g(guard_);
  Buffer& b = At(i);
  if (!b.playing) return;
  for (std::uint32_t k = 0; k < bytes; ++k) {
    b.played.push_back(b.memory[b.play]);
    b.play = b.play + 1 == b.size ? 0 : b.play + 1;
  }
  b.write = (b.play + lead_) % b.size;
}

// Places both cursors freely, without regard to the lead, and logs nothing as played.
void FakeLoopingDevice::SetCursors(std::size_t i, std::uint32_t play, std::uint32_t write) {
  std::lock_guard<std::mutex> g(guard_);
  At(i).play = play % At(i).size;
  At(i).write = write % At(i).size;
}

// Unlike SetCursors, keeps the write cursor the set lead ahead.
void FakeLoopingDevice::SetPlayCursor(std::size_t i, std::uint32_t play) {
  std::lock_guard<std::mutex> g(guard_);
  At(i).play = play % At(i).size;
  At(i).write = (At(i).play + lead_) % At(i).size;
}

std::size_t FakeLoopingDevice::BufferCount() const {
  std::lock_guard<std::mutex> g(guard_);
  return buffers_.size();
}

std::size_t FakeLoopingDevice::PlayedCount(std::size_t i) const {
  std::lock_guard<std::mutex> g(guard_);
  // Avoids copying the whole buffer as Snapshot does, but the index must exist.
  return buffers_[i]->played.size();
}

FakeLoopingDevice::Buffer FakeLoopingDevice::Snapshot(std::size_t i) const {
  std::lock_guard<std::mutex> g(guard_);
  // A copy made under the lock, so later device calls do not alter it. An unknown index yields a
  // default Buffer.
  return i < buffers_.size() ? *buffers_[i] : Buffer{};
}

FakeLoopingDevice::Counters FakeLoopingDevice::Calls() const {
  std::lock_guard<std::mutex> g(guard_);
  return calls_;
}

}  // namespace zarn::test
