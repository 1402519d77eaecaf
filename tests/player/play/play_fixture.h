// What the end-to-end tests of ZarnPlay share: the test movies, a run of the real
// executable headless (SDL's offscreen video and disk audio on Linux; Wine on Xvfb with
// ALSA writing into a file on Windows) with its frame trace, scripted keys and captured
// sound, and the trace the movie's own decoding gives.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/core/core_test_movies.h"
#include "tests/player/play/pcm_compare.h"
#include "tests/support/run_command.h"

namespace zarn::test {

struct ZarnPlayRun {
  int code = -1;
  std::string output;              // what it printed (the message boxes' texts)
  std::vector<std::string> trace;  // the lines of its frame trace
  std::vector<std::uint8_t> sound; // what the sound device played, when it is captured
  double seconds = 0;              // wall time of the run
};

struct ZarnPlayOptions {
  const char* keys = nullptr;  // ZARNPLAY_KEYS
  bool captureSound = false;   // play into a file we can read (needs CanCaptureSound)
  // With captureSound: the sound of every device the run opens, one after the other (each
  // movie of a list opens its own). On Windows the test's group must capture each device
  // into a file of its own (a "sound_files" group, tests/player/CMakeLists.txt).
  bool everyDevice = false;
  bool noSoundDevice = false;  // a system without any sound device
  const char* maxPixels = nullptr;  // ZARNPLAY_MAX_PIXELS
};

class ZarnPlay : public ::testing::Test {
 protected:
  void TearDown() override;
  // A file of the test's own in the temporary folder.
  std::string Path(const std::string& name);
  std::string Write(const CoreMovie& movie, const std::string& name);
  std::string WriteBytes(const std::vector<std::uint8_t>& bytes, const std::string& name);
  // The sample movie, from the sample writer.
  std::string WriteSample();
  ZarnPlayRun Run(const std::vector<std::string>& args, const ZarnPlayOptions& options = {});
  ZarnPlayRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const ZarnPlayOptions& options = {});

 private:
  std::vector<std::string> made_;
};

// Whether this build's player has sound drivers and the test run can capture what they
// play (on Windows: run through capture_run.cmake).
bool CanCaptureSound();

std::vector<std::uint8_t> ReadBytes(const std::string& path);

// The trace lines the movie's frames give when decoded one after the other, pass after
// pass (without the movie and exit lines).
std::vector<std::string> DecodedTrace(const std::string& path, std::uint32_t passes = 1);
// The trace lines of the frames of a run (only the "frame" lines).
std::vector<std::string> FrameLines(const std::vector<std::string>& trace);

// A movie of `seconds` seconds at 15 frames per second, 32 x 32, whose sound of one
// track runs three quarters of a second ahead of the pictures, as the player expects.
CoreMovie TimedSoundMovie(std::uint32_t seconds, std::uint32_t rate, std::uint32_t channels, bool sixteenBit);
// Adds a track like the first one (another id and another sound) to such a movie.
void AddTrack(CoreMovie& movie, std::uint32_t id, std::int32_t level);

}  // namespace zarn::test
