/*
 * Acts as a sound device with a buffer queue, held wholly in memory. The driver calls in through
 * kOps, whose functions find the fake through one global pointer, while a test calls the member
 * functions to make time pass. Write queues a header and clears its done flag; Play,
 * FinishOutOfTurn or Reset later takes it out and sets the flag, which the driver polls through
 * Done. Both sides may run on different threads, so they share the state under guard_, except for
 * Done, which reads just the atomic flag. A fake must exist before a call that needs its state
 * comes through kOps.
 */
#include "tests/sound_drivers/fake_queue_device.h"

#include <new>

namespace zarn::test {

namespace {
FakeQueueDevice* g_current = nullptr;
}

// Prepare builds a Header inside the driver's own block, so a larger one would run over whatever
// lies behind it.
static_assert(sizeof(FakeQueueDevice::Header) <= FakeQueueDevice::kHeaderBytes);

struct FakeQueueDevice::Ops {
  using Lock = std::lock_guard<std::mutex>;
  static FakeQueueDevice& F() { return *g_current; }
  static Device& D(QueueDevice* d) { return *reinterpret_cast<Device*>(d); }
  static Header& H(void* h) { return *static_cast<Header*>(h); }

  static QueueDevice* Open(const PcmFormat& format) {
    Lock g(F().guard_);
    // Counted before the scripted failure, so failed opens show up in OpenCalls too.
    ++F().openCalls_;
    if (F().openFails_) return nullptr;
    auto d = std::make_unique<Device>();
    d->format = format;
    // The driver's handle is the Device's address; holding each by unique_ptr keeps it valid when
    // the vector grows.
    F().devices_.push_back(std::move(d));
    return reinterpret_cast<QueueDevice*>(F().devices_.back().get());
  }
  static void Prepare(QueueDevice* d, void* header, std::uint8_t* data, std::uint32_t bytes) {
    Lock g(F().guard_);
    auto* h = ::new (header) Header{data, bytes, {0}, 1};
    // A prepared buffer that was never written reads as done, so it counts as free to fill.
    h->done.store(1, std::memory_order_release);
    ++D(d).prepares;
  }
  static void Write(QueueDevice* d, void* header, std::uint32_t bytes) {
    Lock g(F().guard_);
    H(header).length = bytes;
    H(header).done.store(0, std::memory_order_release);
    D(d).writes.push_back(bytes);
    D(d).queue.push_back(&H(header));
  }
  static bool Done(const void* header) {
    return static_cast<const Header*>(header)->done.load(std::memory_order_acquire) != 0;
  }
  static void Reset(QueueDevice* d) {
    Lock g(F().guard_);
    Device& device = D(d);
    ++device.resets;
    // Dropped buffers become done without their bytes being added to `played`.
    for (Header* h : device.queue) h->done.store(1, std::memory_order_release);
    device.queue.clear();
    device.playedInHead = 0;
  }
  static void Unprepare(QueueDevice* d, void* header, std::uint32_t bytes) {
    Lock g(F().guard_);
    H(header).length = bytes;
    H(header).prepared = 0;
    H(header).done.store(1, std::memory_order_release);
    ++D(d).unprepares;
  }
  static void Pause(QueueDevice* d) {
    Lock g(F().guard_);
    ++D(d).pauses;
    D(d).paused = true;
  }
  static void Restart(QueueDevice* d) {
    Lock g(F().guard_);
    ++D(d).restarts;
    D(d).paused = false;
  }
  static void SetVolume(QueueDevice* d, std::uint32_t leftRight) {
    Lock g(F().guard_);
    D(d).volumes.push_back(leftRight);
  }
  static void Close(QueueDevice* d) {
    Lock g(F().guard_);
    // The Device stays in the list, so a test can still take its Snapshot after the close.
    D(d).closed = true;
  }
};

const QueueDeviceOps FakeQueueDevice::kOps = {
    .name = "fake buffer queue",
    .headerBytes = FakeQueueDevice::kHeaderBytes,
    .Open = &Ops::Open,
    .Prepare = &Ops::Prepare,
    .Write = &Ops::Write,
    .Done = &Ops::Done,
    .Reset = &Ops::Reset,
    .Unprepare = &Ops::Unprepare,
    .Pause = &Ops::Pause,
    .Restart = &Ops::Restart,
    .SetVolume = &Ops::SetVolume,
    .Close = &Ops::Close,
};

FakeQueueDevice::FakeQueueDevice() { g_current = this; }
FakeQueueDevice::~FakeQueueDevice() {
  // A newer fake may have taken over the pointer, and it must stay current.
  if (g_current == this) g_current = nullptr;
}

void FakeQueueDevice::SetOpenFails(bool fails) {
  std::lock_guard<std::mutex> g(guard_);
  openFails_ = fails;
}

std::uint32_t FakeQueueDevice::Play(std::size_t i, std::uint32_t bytes) {
  std::lock_guard<std::mutex> g(guard_);
  Device& d = *devices_[i];
  std::uint32_t played = 0;
  // With buffers of 100 and 50 bytes queued, Play(i, 120) finishes the first, takes 20 bytes of
  // the second and leaves playedInHead at 20, where the next call goes on.
  while (!d.paused && !d.closed && played < bytes && !d.queue.empty()) {
    Header* h = d.queue.front();
    const std::uint32_t left = h->length - d.playedInHead;
    const std::uint32_t n = left < bytes - played ? left : bytes - played;
    d.played.insert(d.played.end(), h->data + d.playedInHead, h->data + d.playedInHead + n);
    d.playedInHead += n;
    played += n;
    if (d.playedInHead == h->length) {
      d.queue.pop_front();
      d.playedInHead = 0;
      // Last use of h: Done takes no lock, so the driver may reuse the header as soon as this is
      // stored.
      h->done.store(1, std::memory_order_release);
    }
  }
  return played;
}

void FakeQueueDevice::PlayAll(std::size_t i) { Play(i, 0xFFFFFFFFu); }

void FakeQueueDevice::FinishOutOfTurn(std::size_t i, std::size_t place) {
  std::lock_guard<std::mutex> g(guard_);
  Device& d = *devices_[i];
  if (place >= d.queue.size()) return;
  // playedInHead belongs to the oldest buffer, so it restarts only when that one goes.
  if (place == 0) d.playedInHead = 0;
  d.queue[place]->done.store(1, std::memory_order_release);
  d.queue.erase(d.queue.begin() + static_cast<std::ptrdiff_t>(place));
}

std::size_t FakeQueueDevice::DeviceCount() const {
  std::lock_guard<std::mutex> g(guard_);
  return devices_.size();
}

std::size_t FakeQueueDevice::PlayedCount(std::size_t i) const {
  std::lock_guard<std::mutex> g(guard_);
  return devices_[i]->played.size();
}

FakeQueueDevice::Device FakeQueueDevice::Snapshot(std::size_t i) const {
  std::lock_guard<std::mutex> g(guard_);
  Device copy = *devices_[i];
  // The queue points into the driver's memory, which the copy could outlive.
  copy.queue.clear();
  return copy;
}

std::size_t FakeQueueDevice::Queued(std::size_t i) const {
  std::lock_guard<std::mutex> g(guard_);
  return devices_[i]->queue.size();
}

std::uint32_t FakeQueueDevice::OpenCalls() const {
  std::lock_guard<std::mutex> g(guard_);
  return openCalls_;
}

}  // namespace zarn::test
