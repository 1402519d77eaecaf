// Many ZarnPlay runs side by side on a loaded machine, every blitting style, with and
// without the reading thread, as fast as possible and at the movie's rate, looping, on
// both sound drivers: each run must end by itself with every frame in its trace. A
// watchdog ends a run whose trace has not grown for a long time and counts it as stuck.
//
// The number of runs and how many run at once come from the environment, so that the
// suite runs a few and `scripts/test.sh --stress` runs hundreds:
//   ZARN_PLAYER_STRESS_RUNS         runs in all (12)
//   ZARN_PLAYER_STRESS_SIDE_BY_SIDE runs at once (4)
//   ZARN_PLAYER_STRESS_HOGS         threads that keep the processors busy meanwhile (one a
//                                   processor, at most 4)
//   ZARN_PLAYER_STRESS_SEED         the seed of the switch choices (1)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <thread>

#include "tests/player/play/play_fixture.h"
#include "tests/support/child_process.h"

namespace zarn::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A run whose trace has not grown for this long is stuck: a frame of the sample is due
// every 67 ms and a start takes a few seconds, even on a loaded machine under Wine.
constexpr auto kStuckAfter = std::chrono::seconds(45);
constexpr std::uint32_t kStyles = 11;  // /B0 to /B10
const char kDisplayRefused[] = "No capable blitting style available.";

std::uint32_t Setting(const char* name, std::uint32_t fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == 0) return fallback;
  const unsigned long value = std::strtoul(text, nullptr, 10);
  return value != 0 ? static_cast<std::uint32_t>(value) : fallback;
}

// Threads that spin until told to stop, so that the players never have the machine to
// themselves.
class CpuHogs {
 public:
  explicit CpuHogs(std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
      threads_.emplace_back([this] {
        std::uint64_t spin = 0;
        while (!stop_.load(std::memory_order_relaxed)) spin = spin * 6364136223846793005u + 1;
        sink_.fetch_add(spin, std::memory_order_relaxed);
      });
    }
  }
  ~CpuHogs() {
    stop_ = true;
    for (std::thread& t : threads_) t.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> sink_{0};
  std::vector<std::thread> threads_;
};

std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uintmax_t SizeOf(const std::string& path) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(path, error);
  return error ? 0 : size;
}

struct PlayerRun {
  std::uint32_t index = 0;
  std::vector<std::string> switches;
  std::uint32_t style = 0;
  std::uint32_t passes = 1;
  std::string trace, output;
  ChildProcess child;
  Clock::time_point started, lastGrowth;
  std::uintmax_t traceSize = 0;
  int code = -1;
  bool stuck = false;
  double seconds = 0;
};

class PlayerStress : public ZarnPlay {
 protected:
  // The switches of run i: the styles in turn, the rest drawn.
  std::vector<std::string> SwitchesFor(std::uint32_t i, std::mt19937& random, std::uint32_t* style,
                                       std::uint32_t* passes) {
    std::vector<std::string> s{"/J"};
    *style = i % kStyles;
    s.push_back("/B" + std::to_string(*style));
    auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
    if (chance(50)) s.push_back("/K");
    if (chance(40)) s.push_back("/F");
    *passes = chance(25) ? 2 : 1;
    if (*passes > 1) s.push_back("/L" + std::to_string(*passes));
    if (chance(25)) s.push_back("/Z");
    if (chance(15)) s.push_back("/Q");
    if (chance(10)) s.push_back("/P");
    if (chance(10)) s.push_back("/G");
    if (chance(10)) s.push_back("/N");
    if (chance(10)) {
      s.push_back("/W-2");
      s.push_back("/H-2");
    }
    return s;
  }

  // The environment of every player: its trace, boxes that close themselves and, on
  // Linux, SDL's headless drivers.
  ChildSettings SettingsFor(const PlayerRun& run) {
    ChildSettings settings;
    settings.outputFile = run.output;
    settings.environment = {{"ZARNPLAY_TRACE", run.trace}, {"ZARNPLAY_BOX_TIMEOUT", "200"}, {"ZARNPLAY_KEYS", ""}};
#ifndef _WIN32
    settings.environment.push_back({"SDL_VIDEODRIVER", "offscreen"});
    settings.environment.push_back({"SDL_AUDIODRIVER", "dummy"});
    // Under the address sanitizer the system's graphics libraries leave allocations behind
    // at exit for some styles; what this test looks for is how each run ends.
    settings.environment.push_back({"ASAN_OPTIONS", "detect_leaks=0"});
#endif
    // (Under Wine the sound device is the one null_sound_run.cmake sets up.)
    return settings;
  }
};

TEST_F(PlayerStress, ManyPlayersSideBySideUnderLoadAllEndByThemselves) {
  const std::uint32_t runs = Setting("ZARN_PLAYER_STRESS_RUNS", 12);
  const std::uint32_t sideBySide = Setting("ZARN_PLAYER_STRESS_SIDE_BY_SIDE", 4);
  const std::uint32_t hogs = Setting("ZARN_PLAYER_STRESS_HOGS", std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
  const std::uint32_t seed = Setting("ZARN_PLAYER_STRESS_SEED", 1);
  const std::string sample = WriteSample();
  const std::vector<std::string> once = DecodedTrace(sample, 1), twice = DecodedTrace(sample, 2);
  ASSERT_FALSE(once.empty());
  const std::string player = HostProgramPath(ZARNPLAY_EXECUTABLE);

  std::mt19937 random(seed);
  std::vector<PlayerRun> all(runs);
  std::vector<PlayerRun*> running;
  std::uint32_t next = 0, finished = 0;
  {
    CpuHogs load(hogs);
    while (finished < runs) {
      while (next < runs && running.size() < sideBySide) {
        PlayerRun& run = all[next];
        run.index = next;
        run.switches = SwitchesFor(next, random, &run.style, &run.passes);
        run.trace = Path("trace" + std::to_string(next) + ".txt");
        run.output = Path("output" + std::to_string(next) + ".txt");
        fs::remove(run.trace);
        std::vector<std::string> arguments = run.switches;
        arguments.push_back(sample);
        ASSERT_TRUE(run.child.Start(player, arguments, SettingsFor(run))) << player;
        run.started = run.lastGrowth = Clock::now();
        running.push_back(&run);
        ++next;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      const Clock::time_point now = Clock::now();
      for (auto it = running.begin(); it != running.end();) {
        PlayerRun& run = **it;
        const std::uintmax_t size = SizeOf(run.trace);
        if (size != run.traceSize) {
          run.traceSize = size;
          run.lastGrowth = now;
        }
        if (!run.child.Ended(&run.code) && now - run.lastGrowth > kStuckAfter) {
          run.stuck = true;
          run.child.Kill();
          run.child.Ended(&run.code);
        }
        if (run.child.Ended(&run.code)) {
          run.seconds = std::chrono::duration<double>(now - run.started).count();
          ++finished;
          it = running.erase(it);
        } else {
          ++it;
        }
      }
    }
  }

  std::map<std::uint32_t, std::uint32_t> refusedByStyle, playedByStyle;
  std::vector<double> seconds;
  std::uint32_t stuck = 0;
  for (PlayerRun& run : all) {
    std::string line;
    for (const std::string& s : run.switches) line += s + " ";
    const std::vector<std::string> trace = ReadLines(run.trace);
    const std::string output = ReadText(run.output);
    seconds.push_back(run.seconds);
    if (run.stuck) {
      ++stuck;
      ADD_FAILURE() << "run " << run.index << " (" << line << ") stuck after " << trace.size() << " trace lines, the last "
                    << (trace.empty() ? std::string("none") : trace.back());
      continue;
    }
    if (run.code == 1 && output.find(kDisplayRefused) != std::string::npos && FrameLines(trace).empty()) {
      // This system has no such surfaces (Wine has no overlays): a clear refusal.
      ++refusedByStyle[run.style];
      EXPECT_EQ(trace.back(), "exit 1") << line;
      continue;
    }
    ++playedByStyle[run.style];
    EXPECT_EQ(run.code, 0) << "run " << run.index << " (" << line << "): " << output;
    EXPECT_EQ(FrameLines(trace), run.passes == 1 ? once : twice) << "run " << run.index << " (" << line << ")";
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.back(), "exit 0") << "run " << run.index << " (" << line << ")";
  }
  EXPECT_EQ(stuck, 0u);
  // The styles every system has always play.
  if (runs >= kStyles) {
    EXPECT_GT(playedByStyle[0], 0u);
    EXPECT_GT(playedByStyle[2], 0u);
  }
  std::sort(seconds.begin(), seconds.end());
  std::printf("%u runs, %u side by side, %u busy threads, seed %u: %u stuck; seconds a run: %.1f to %.1f, median %.1f\n",
              runs, sideBySide, hogs, seed, stuck, seconds.front(), seconds.back(), seconds[seconds.size() / 2]);
  for (const auto& [style, count] : refusedByStyle) std::printf("  /B%u refused by the display %u times\n", style, count);
}

#ifdef _WIN32
// Without /J, a player pauses while another window has the focus and plays on when it
// gets the focus back: a second player started beside the first takes the focus, and the
// first waits (telling so in its trace) until the second has ended. Side by side, such
// players play one after the other.
TEST_F(PlayerStress, APlayerWithoutJWaitsForTheFocusAndPlaysOnWhenItComesBack) {
  const std::string sample = WriteSample();
  const std::string player = HostProgramPath(ZARNPLAY_EXECUTABLE);
  PlayerRun first, second;
  first.trace = Path("first.txt");
  first.output = Path("first_output.txt");
  second.trace = Path("second.txt");
  second.output = Path("second_output.txt");
  for (PlayerRun* run : {&first, &second}) fs::remove(run->trace);
  auto settings = [&](const PlayerRun& run) { return SettingsFor(run); };
  ASSERT_TRUE(first.child.Start(player, {"/L3", sample}, settings(first)));
  auto waitFor = [](auto done, std::chrono::seconds most) {
    const Clock::time_point end = Clock::now() + most;
    while (!done() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return done();
  };
  ASSERT_TRUE(waitFor([&] { return FrameLines(ReadLines(first.trace)).size() >= 3; }, std::chrono::seconds(90)));
  ASSERT_TRUE(second.child.Start(player, {sample}, settings(second)));
  ASSERT_TRUE(waitFor([&] { return second.child.Ended(&second.code); }, std::chrono::seconds(90)));
  EXPECT_EQ(second.code, 0) << ReadText(second.output);
  ASSERT_TRUE(waitFor([&] { return first.child.Ended(&first.code); }, std::chrono::seconds(90)));
  EXPECT_EQ(first.code, 0) << ReadText(first.output);

  const std::vector<std::string> trace = ReadLines(first.trace);
  const auto lost = std::find(trace.begin(), trace.end(), "focus lost");
  ASSERT_NE(lost, trace.end()) << "the second player's window did not take the focus";
  EXPECT_NE(std::find(lost, trace.end(), "focus back"), trace.end());
  EXPECT_EQ(FrameLines(trace), DecodedTrace(sample, 3));
  EXPECT_EQ(trace.back(), "exit 0");
}
#endif

}  // namespace
}  // namespace zarn::test
