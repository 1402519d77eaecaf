// A sound driver that plays by the clock (or holds everything), for tests that play
// movies for real.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "sound/sound_output.h"

namespace zarn::test {

// A sound driver for tests that play for real (the stress tests and the fuzz targets;
// a process keeps the first driver it opened an output with, so one driver serves them
// all). In real-time mode each output drains at its byte rate by the MilliTimer once it
// has started, and when it runs dry it raises the underrun flag and waits for a new
// start; otherwise it holds whatever it gets. It can also run dry on purpose every n-th
// commit, which gives the same underruns on every run.
class ClockSoundDriver {
 public:
  struct Output {
    std::uint32_t totalAudioBytes = 0;  // the movie's whole audio, as the open was told
    std::uint32_t bytesPerSecond = 0;
    std::uint32_t underruns = 0;
    std::uint64_t committedBytes = 0;
    std::vector<std::uint8_t> committed;  // every byte, when recording
    bool closed = false;
  };

  static ClockSoundDriver& Instance();
  bool Install();
  // Applies to outputs opened afterwards.
  void SetRealTime(bool realTime) { realTime_ = realTime; }
  void SetRecording(bool record) { record_ = record; }
  // Every n-th commit of an output runs it dry (0: never).
  void SetUnderrunEvery(std::uint32_t commits) { underrunEvery_ = commits; }
  // Every output opened so far (the records stay until Forget); read them only while no
  // movie of theirs is open.
  std::vector<Output*> Outputs();
  void Forget();
  std::uint32_t OpenOutputs() const { return open_.load(); }

 private:
  struct State;
  static std::uint32_t Open(SoundOutput* sound, std::uint32_t rate, std::uint32_t bits, std::uint32_t channels,
                            std::uint32_t movieFlags, std::uint32_t totalAudioBytes);
  static std::uint32_t Ready(SoundOutput* sound);
  static std::uint32_t GetWriteRegion(SoundOutput* sound, void** region, std::uint32_t* bytes);
  static std::uint32_t Commit(SoundOutput* sound, std::uint32_t bytes);
  static void SetVolume(SoundOutput*, std::uint32_t) {}
  static void SetPan(SoundOutput*, std::uint32_t) {}
  static std::uint32_t Pause(SoundOutput* sound, std::uint32_t pause);
  static std::uint32_t Enable(SoundOutput* sound, std::uint32_t on);
  static void Close(SoundOutput* sound);
  static void Drain(State* s);

  std::mutex guard_;
  std::vector<std::unique_ptr<Output>> outputs_;
  std::atomic<bool> realTime_{false};
  std::atomic<bool> record_{false};
  std::atomic<std::uint32_t> underrunEvery_{0};
  std::atomic<std::uint32_t> open_{0};
};

}  // namespace zarn::test
