/*
 * Runs the player on generated movies and predicts the frame trace it should leave. Movie turns a
 * movie into a quoted temporary path for a command line; Play runs that line against the fixture's
 * fake host and returns the result code with the trace. Passes and FrameLine build the expected
 * lines, and FrameNumbers reduces a trace to its frame order.
 */
#include "tests/player/rules/rules_fixture.h"

#include <cstdio>
#include <fstream>

#include "player/frame_trace.h"

namespace zarn::test {

std::string PlayerRules::Movie(const CoreMovie& movie) { return MovieBytes(BuildCoreMovie(movie)); }

std::string PlayerRules::MovieBytes(const std::vector<std::uint8_t>& bytes) {
  // files_ owns the file as long as the fixture lives, so several Play calls can open the same
  // path.
  files_.push_back(std::make_unique<TempFile>("player_rules"));
  EXPECT_TRUE(WriteBytesFile(files_.back()->path(), bytes));
  return "\"" + files_.back()->path() + "\"";
}

PlayResult PlayerRules::Play(const std::string& commandLine, const char* keys, const std::string& executable,
                             const std::string& embedded) {
  TempFile trace("player_trace");
  player::PlayerRun run;
  run.inputs.embedded = embedded;
  run.inputs.commandLine = commandLine;
  run.executablePath = executable.c_str();
  run.tracePath = trace.c_str();
  run.inputScript = keys;
  host.StartRun();
  PlayResult result;
  result.code = player::RunPlayer(host, run);
  std::ifstream in(trace.path());
  for (std::string line; std::getline(in, line);) result.trace.push_back(line);
  return result;
}

std::string FrameLine(const CoreMovie& movie, std::uint32_t n) {
  // The checksum covers width x height equal luma bytes. n must lie in 1..pictures.size(), as n -
  // 1 is used as an unchecked index.
  const std::vector<std::uint8_t> luma(std::size_t{movie.params.width} * movie.params.height,
                                       movie.pictures[n - 1].y);
  char line[48];
  std::snprintf(line, sizeof line, "frame %u %08x", n, player::Crc32(luma.data(), luma.size()));
  return line;
}

std::vector<std::string> Passes(const CoreMovie& movie, std::uint32_t passes) {
  std::vector<std::string> lines;
  for (std::uint32_t p = 0; p < passes; ++p) {
    for (std::uint32_t n = 1; n <= movie.pictures.size(); ++n) lines.push_back(FrameLine(movie, n));
  }
  return lines;
}

std::vector<std::uint32_t> FrameNumbers(const std::vector<std::string>& trace) {
  std::vector<std::uint32_t> numbers;
  for (const std::string& line : trace) {
    unsigned n = 0;
    if (std::sscanf(line.c_str(), "frame %u", &n) == 1) numbers.push_back(n);
  }
  return numbers;
}

}  // namespace zarn::test
