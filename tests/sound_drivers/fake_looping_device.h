// A looping sound device that tests drive by hand: they move each buffer's play cursor
// (Advance keeps every byte the cursor passes while the buffer plays), script failures
// and lost buffers, and read back every call. One fake at a time is the device behind
// FakeLoopingDevice::kOps; its calls may come from the sound service thread.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "sound_drivers/looping_device.h"

namespace zarn::test {

class FakeLoopingDevice {
 public:
  struct Buffer {
    PcmFormat format;
    std::uint32_t size = 0;
    std::vector<std::uint8_t> memory;
    std::uint32_t play = 0, write = 0;  // the cursors
    bool playing = false;
    bool released = false;
    std::int32_t pan = 0, volume = 0;
    std::uint32_t frequency = 0;
    std::uint32_t plays = 0, stops = 0, restores = 0, locks = 0, settingsApplied = 0;
    std::uint32_t lockedNow = 0;        // locks not given back yet
    std::uint32_t lastLockOffset = 0, lastLockBytes = 0;
    std::vector<std::uint32_t> positions;  // every SetPosition
    std::vector<std::uint8_t> played;   // every byte the play cursor passed while playing
    std::vector<std::uint8_t> staging;  // what a lock hands out, copied in on Unlock
  };
  struct Counters {
    std::uint32_t loads = 0, creates = 0, releases = 0, prepares = 0, sleeps = 0, sleptMs = 0;
  };

  FakeLoopingDevice();
  ~FakeLoopingDevice();
  FakeLoopingDevice(const FakeLoopingDevice&) = delete;
  FakeLoopingDevice& operator=(const FakeLoopingDevice&) = delete;

  // The script.
  void SetLoadFails(bool fails);
  void SetCreateFails(bool fails);
  void SetBufferFails(bool fails);
  void SetWriteLead(std::uint32_t bytes);  // the write cursor runs this far ahead (default 512)
  void LoseCalls(std::uint32_t count);     // the next `count` Lock and Play calls report a lost buffer
  void SetCursorsFail(bool fails);
  void SetStatusStuck(bool stuck);         // Status keeps answering "playing" after Stop
  void SetCursorOnPlay(std::uint32_t play);  // each Play puts the play cursor there (default: stays)

  // The device playing: buffer i's play cursor moves on by `bytes` (while it plays).
  void Advance(std::size_t i, std::uint32_t bytes);
  // Puts the cursors where the test wants them (played bytes are not kept).
  void SetCursors(std::size_t i, std::uint32_t play, std::uint32_t write);
  void SetPlayCursor(std::size_t i, std::uint32_t play);  // the write cursor follows at the lead

  // Observations, copied under the fake's lock.
  std::size_t BufferCount() const;
  Buffer Snapshot(std::size_t i) const;
  // How many bytes buffer i has played (without copying them).
  std::size_t PlayedCount(std::size_t i) const;
  Counters Calls() const;
  // The object Create hands out.
  LoopingDevice* Object() { return reinterpret_cast<LoopingDevice*>(this); }

  static const LoopingDeviceOps kOps;

 private:
  struct Ops;
  Buffer& At(std::size_t i) { return *buffers_[i]; }

  mutable std::mutex guard_;
  bool loadFails_ = false, createFails_ = false, bufferFails_ = false, cursorsFail_ = false, statusStuck_ = false;
  std::uint32_t lead_ = 512;
  std::uint32_t lose_ = 0;
  std::uint32_t cursorOnPlay_ = 0xFFFFFFFFu;
  Counters calls_;
  std::vector<std::unique_ptr<Buffer>> buffers_;
};

}  // namespace zarn::test
