// Shared pieces of the stress tests: a sound driver that plays in real time (or holds
// everything it is given) and records what each output got, a watchdog that ends a
// test which stops making progress, and the player's idle loop in small.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/movie.h"
#include "sound/sound_output.h"

namespace zarn::stress {

// The one sound driver of the stress tests (a process keeps the first driver it opened
// an output with). In real-time mode each output drains at its byte rate by the
// MilliTimer once it has started, and when it runs dry it raises the underrun flag and
// waits for a new start; otherwise it holds whatever it gets.
class StressSoundDriver {
 public:
  struct Output {
    const Movie* movie = nullptr;
    std::uint32_t bytesPerSecond = 0;
    std::uint32_t underruns = 0;
    std::uint64_t committedBytes = 0;
    std::vector<std::uint8_t> committed;  // every byte, when recording
    bool closed = false;
  };

  static StressSoundDriver& Instance();
  bool Install();
  // Applies to outputs opened afterwards.
  void SetRealTime(bool realTime) { realTime_ = realTime; }
  void SetRecording(bool record) { record_ = record; }
  // Every output opened so far (the records stay until Forget); read them only while no
  // movie of theirs is open.
  std::vector<Output*> Outputs();
  void Forget();
  std::uint32_t OpenOutputs() const { return open_.load(); }

 private:
  struct State;
  static std::uint32_t Open(SoundOutput* sound, std::uint32_t rate, std::uint32_t bits, std::uint32_t channels,
                            std::uint32_t movieFlags, const Movie* movie);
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
  std::atomic<std::uint32_t> open_{0};
};

// Ends the process with a message when not dismissed within the given time: a test
// that deadlocks fails at once instead of hanging the run.
class Watchdog {
 public:
  Watchdog(std::uint32_t seconds, const char* what);
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool dismissed_ = false;
  std::thread thread_;
};

// Plays the movies side by side in real time as the player's idle loop does (decode
// when due, convert the picture, step on; naps of 1 ms when nothing is due) until
// `milliseconds` of the MilliTimer have passed. Answers the frames decoded per movie.
std::vector<std::uint32_t> PlayInRealTime(const std::vector<Movie*>& movies, std::uint32_t milliseconds);

// Open file descriptors and threads of the process (Linux; 0 elsewhere).
std::uint32_t OpenDescriptors();
std::uint32_t ProcessThreads();

}  // namespace zarn::stress
