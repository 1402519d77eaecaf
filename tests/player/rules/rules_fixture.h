// What the player's rule tests share: a fake host on a fake display and a fake clock,
// test movies in temporary files, and a run of the player on them with its frame trace.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "player/player.h"
#include "tests/core/core_test_movies.h"
#include "tests/player/rules/fake_host.h"

namespace zarn::test {

struct PlayResult {
  int code = -1;
  std::vector<std::string> trace;  // the lines of the frame trace
};

class PlayerRules : public ::testing::Test {
 protected:
  FakeClock clock;
  FakeDisplay display;
  FakeHost host{clock, display};

  // Writes the movie to a temporary file; its name in double quotes for a command line.
  std::string Movie(const CoreMovie& movie);
  std::string MovieBytes(const std::vector<std::uint8_t>& bytes);
  // Runs the player with this command line (and scripted input) to its end.
  PlayResult Play(const std::string& commandLine, const char* keys = nullptr, const std::string& executable = "",
                  const std::string& embedded = "");

 private:
  std::vector<std::unique_ptr<TempFile>> files_;
};

// The trace line of frame n (from 1) of a movie whose pictures are solid, as PictureMovie
// makes them.
std::string FrameLine(const CoreMovie& movie, std::uint32_t n);
// The trace of a run that plays the movie's frames first to last, `passes` times.
std::vector<std::string> Passes(const CoreMovie& movie, std::uint32_t passes);
// The frame numbers in trace lines, in order (other lines left out).
std::vector<std::uint32_t> FrameNumbers(const std::vector<std::string>& trace);

}  // namespace zarn::test
