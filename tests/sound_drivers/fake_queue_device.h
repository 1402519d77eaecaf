// A buffer-queue sound device that tests drive by hand: Play takes bytes from the
// written buffers in order (keeping them) and marks each buffer done once it has all
// been played; failures are scripted and every call is read back. One fake at a time
// is the device behind FakeQueueDevice::kOps; its calls may come from the sound
// service thread.
#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "sound_drivers/queue_device.h"

namespace zarn::test {

class FakeQueueDevice {
 public:
  // The fake's header, in the memory the driver lays out (kHeaderBytes each, as a
  // 32-bit system's own).
  struct Header {
    std::uint8_t* data;
    std::uint32_t length;
    std::atomic<std::uint32_t> done;
    std::uint32_t prepared;
  };
  static constexpr std::uint32_t kHeaderBytes = 32;

  struct Device {
    PcmFormat format;
    bool closed = false, paused = false;
    std::uint32_t resets = 0, pauses = 0, restarts = 0, prepares = 0, unprepares = 0;
    std::vector<std::uint32_t> volumes;       // every SetVolume
    std::vector<std::uint32_t> writes;        // the length of every write, in order
    std::vector<std::uint8_t> played;         // every byte played, in order
    std::deque<Header*> queue;                // written, not yet done
    std::uint32_t playedInHead = 0;           // bytes of the first queued buffer played
  };

  FakeQueueDevice();
  ~FakeQueueDevice();
  FakeQueueDevice(const FakeQueueDevice&) = delete;
  FakeQueueDevice& operator=(const FakeQueueDevice&) = delete;

  void SetOpenFails(bool fails);
  // The device playing: device i takes up to `bytes` bytes from its queue (none while
  // paused). Answers the bytes played.
  std::uint32_t Play(std::size_t i, std::uint32_t bytes);
  // Plays every written buffer through.
  void PlayAll(std::size_t i);
  // Device i finishes the buffer at that place in its queue (0 = the oldest) out of turn.
  void FinishOutOfTurn(std::size_t i, std::size_t place);

  std::size_t DeviceCount() const;
  // A copy without the queue.
  Device Snapshot(std::size_t i) const;
  // How many bytes device i has played (without copying them).
  std::size_t PlayedCount(std::size_t i) const;
  std::size_t Queued(std::size_t i) const;
  std::uint32_t OpenCalls() const;

  static const QueueDeviceOps kOps;

 private:
  struct Ops;
  mutable std::mutex guard_;
  bool openFails_ = false;
  std::uint32_t openCalls_ = 0;
  std::vector<std::unique_ptr<Device>> devices_;
};

}  // namespace zarn::test
