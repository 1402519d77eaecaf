// A sound driver that tests script by hand: whether it is ready, how large its write
// regions are, how many bytes it wants before it "starts", when it runs dry. It keeps
// every byte committed to each output so tests can check what the core fed it.
#pragma once
#include <cstdint>
#include <mutex>
#include <vector>

#include "sound/sound_driver.h"
#include "sound/sound_driver_table.h"
#include "sound/sound_output.h"

namespace zarn::test {

class ScriptedSoundDriver {
 public:
  // What one opened output saw.
  struct Output {
    std::uint32_t rate = 0, bits = 0, channels = 0, movieFlags = 0;
    std::uint32_t totalAudioBytes = 0;  // the movie's whole audio, as the open was told
    SoundOutput* sound = nullptr;  // null once closed
    bool paused = false;
    bool enabled = true;
    bool started = false;
    std::uint32_t queued = 0;        // bytes committed since the last (re)start
    std::uint32_t playOuts = 0;      // PlayOut calls
    std::uint32_t startedAt = 0;     // MilliTimer time of the start (with SetPlaysAt)
    std::uint32_t pauseCalls = 0, enableCalls = 0, readyCalls = 0;
    std::vector<std::uint32_t> volumes;  // every SetVolume, in order
    std::uint32_t commits = 0;
    std::vector<std::uint8_t> committed;  // every byte committed, in order
    std::vector<std::uint32_t> commitSizes;
  };

  ScriptedSoundDriver() = default;
  ~ScriptedSoundDriver();
  ScriptedSoundDriver(const ScriptedSoundDriver&) = delete;
  ScriptedSoundDriver& operator=(const ScriptedSoundDriver&) = delete;

  // Makes this the process-wide driver (the same installer every time, so it may be
  // installed again after outputs were opened). False when the install is refused.
  bool Install() { return InstallSoundDriver(&ScriptedSoundDriver::Installer, this) != 0; }
  static OpenSoundOutputFn Installer(void* argument);

  // The script; may change while outputs are open.
  void SetOpenFails(bool fails);
  void SetReady(bool ready);                 // Ready's answer while on and not paused
  void SetRegionBytes(std::uint32_t bytes);  // length of each write region (default 4096)
  void SetChunkBytes(std::uint32_t bytes);   // coreChunkBytes; 0 = the region length, doubled at 8 bits
  void SetStartThreshold(std::uint32_t bytes);  // bytes queued before playback "starts"
  void SetLatency(std::uint32_t ms);
  void SetSpeedFactor(std::uint32_t factor);    // left 0 by default: the core puts in 1.0
  void SetHasEnable(bool has);
  void SetEnableFails(bool fails);           // Enable(1) answers 0: the device cannot be had again
  // The outputs tell what they have not played (Unplayed) and play out on request: from
  // their start (the threshold queued, or PlayOut) they play this many bytes a second of
  // the MilliTimer; 0: a device that never plays. Negative (the default): outputs
  // without those two operations.
  void SetPlaysAt(std::int64_t bytesPerSecond);

  // Output i ran dry: raises its underrunFlag and returns it to its not-started state.
  void Underrun(std::size_t i);

  // Observations.
  std::size_t OutputCount() const;
  Output Snapshot(std::size_t i) const;  // a copy, taken under the driver's lock
  std::size_t OpenOutputs() const;       // opened and not yet closed
  std::uint32_t Opens() const;
  std::uint32_t Closes() const;
  void ClearCommitted(std::size_t i);

 private:
  struct Private;
  static std::uint32_t Open(SoundOutput* sound, std::uint32_t rate, std::uint32_t bits, std::uint32_t channels,
                            std::uint32_t movieFlags, std::uint32_t totalAudioBytes);
  static std::uint32_t Ready(SoundOutput* sound);
  static std::uint32_t GetWriteRegion(SoundOutput* sound, void** region, std::uint32_t* bytes);
  static std::uint32_t Commit(SoundOutput* sound, std::uint32_t bytes);
  static void SetVolume(SoundOutput* sound, std::uint32_t volume);
  static void SetPan(SoundOutput* sound, std::uint32_t pan);
  static std::uint32_t Pause(SoundOutput* sound, std::uint32_t pause);
  static std::uint32_t Enable(SoundOutput* sound, std::uint32_t on);
  static void Close(SoundOutput* sound);
  static std::uint32_t Unplayed(SoundOutput* sound);
  static void PlayOut(SoundOutput* sound);
  static const SoundDriverTable kTable;

  mutable std::recursive_mutex guard_;
  bool openFails_ = false;
  bool ready_ = true;
  bool hasEnable_ = true;
  bool enableFails_ = false;
  std::uint32_t regionBytes_ = 4096;
  std::uint32_t chunkBytes_ = 0;
  std::uint32_t startThreshold_ = 0;
  std::uint32_t latency_ = 0;
  std::uint32_t speedFactor_ = 0;
  std::int64_t playsAt_ = -1;
  std::uint32_t opens_ = 0, closes_ = 0;
  std::vector<Output> outputs_;
};

}  // namespace zarn::test
