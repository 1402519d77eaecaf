// ZarnPlay's own cost while it plays a 640 x 480 movie at its real rate (SDL's offscreen
// video driver, disk audio), beside its anchor measured in the same run: decoding the
// same movie (pictures and sound) and converting every picture into memory, as fast as
// possible in this process.
//
//   DecodeAndConvert   thread CPU per frame of decode (video, audio) and conversion
//   ZarnPlayRealRate   the player process's CPU over wall time, and per frame while it
//                      plays (a run that quits after its first frame taken away: process
//                      start, SDL, window, end), its summary's split (decoding, audio,
//                      conversion with presenting), and how much more the player's CPU
//                      per frame is than the anchor's
//   ZarnPlayPaused     the player's CPU over wall time while paused (10 s), from a run
//                      that pauses after its first frame less one that quits there
//   NapsAlone          the anchor of the two: this thread's CPU over wall time in a loop
//                      that only takes the loop's naps, 1 ms (waiting for a frame) or 6 ms
//                      (paused) each, for 2 s
//   ZarnPlayDemo       the demo movie (scripts/make_demo.sh; ZARN_DEMO_MOVIE names
//                      another) played whole at its rate: the process's CPU over wall
//                      time, how often the playing thread woke (its voluntary context
//                      switches) per frame played, the frames played and skipped; with
//                      ZARN_BENCH_KEEP=DIR a second run keeps its frame trace and sound
//                      capture there for comparison
//
// ZARN_BENCH_PLAYER names another ZarnPlay to measure (another build of it, say).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/player/scene_movie.h"
#include "core/accounting.h"
#include "core/copy_to_surface.h"
#include "core/frame_schedule.h"
#include "platform/threads.h"
#include "tests/support/sound_test_driver.h"

extern char** environ;

namespace zarn::bench {
namespace {

constexpr std::uint32_t kScale = 4;    // 640 x 480
constexpr std::uint32_t kSeconds = 4;  // 60 frames
constexpr std::uint32_t kFrames = kSeconds * 15;

// The movies: 0, the scene with its light changing every frame (every block coded anew,
// copies and moves among them); 1, the same with every frame a key frame (drawn whole).
const char* const kMovieNames[] = {"fading", "key frames"};

const std::string& MoviePath(int kind) {
  static std::string paths[2];
  std::string& p = paths[kind];
  if (p.empty()) {
    p = (std::filesystem::temp_directory_path() / ("zarn_bench_player_640x480_" + std::to_string(kind) + ".zrn")).string();
    if (!std::filesystem::exists(p) && !WriteSceneMovie(p, kScale, kSeconds, true, kind == 1)) {
      std::fprintf(stderr, "cannot write %s\n", p.c_str());
    }
  }
  return p;
}

double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double g_anchorPerFrame[2] = {};  // seconds of CPU per frame for decode and conversion, per movie

void DecodeAndConvert(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  state.SetLabel(kMovieNames[kind]);
  test::ScriptedSoundDriver driver;  // takes the sound, so that the core decodes it
  driver.Install();
  std::vector<std::uint8_t> surface(std::size_t{640} * 4 * 480);
  double decode = 0, convert = 0;
  std::uint32_t frames = 0;
  for (auto _ : state) {
    Movie* movie = OpenMovie(MoviePath(kind).c_str(), 0);
    if (movie == nullptr) {
      state.SkipWithError("the movie does not open");
      return;
    }
    for (std::uint32_t n = 0; n < movie->file.frameCount; ++n) {
      const double t0 = ThreadSeconds();
      DecodeFrame(movie);
      const double t1 = ThreadSeconds();
      CopyToSurface(movie, surface.data(), 640 * 4, 480, 0, 0, 3 /* Bgrx32, as the SDL window's surface */);
      GetChangedRects(movie, 0);
      const double t2 = ThreadSeconds();
      NextFrame(movie);
      decode += t1 - t0;
      convert += t2 - t1;
      ++frames;
    }
    CloseMovie(movie);
    driver.ClearCommitted(0);
  }
  g_anchorPerFrame[kind] = (decode + convert) / frames;
  state.counters["decode_ms"] = decode * 1e3 / frames;
  state.counters["convert_ms"] = convert * 1e3 / frames;
  state.counters["anchor_ms"] = g_anchorPerFrame[kind] * 1e3;
}

struct ChildRun {
  double cpu = 0, wall = 0;
  int code = -1;
  std::string output;
  std::uint64_t wakeUps = 0;  // the playing thread's voluntary context switches
};

const char* PlayerProgram() {
  const char* other = std::getenv("ZARN_BENCH_PLAYER");
  return other != nullptr && *other != 0 ? other : ZARNPLAY_EXECUTABLE;
}

// The voluntary context switches of the process's first thread, the one that plays;
// 0 once it is gone.
std::uint64_t WakeUpsOf(pid_t pid) {
  const std::string status = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/status";
  std::FILE* f = std::fopen(status.c_str(), "r");
  if (f == nullptr) return 0;
  char line[256];
  std::uint64_t count = 0;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (std::strncmp(line, "voluntary_ctxt_switches:", 24) == 0) count = std::strtoull(line + 24, nullptr, 10);
  }
  std::fclose(f);
  return count;
}

// Runs ZarnPlay on a movie with these keys, headless, and measures the process; the
// trace goes to trace when it is given, the sound to audio (removed unless kept).
ChildRun RunPlayerOn(
    const std::string& moviePath, const std::string& keys, const std::string& switches, const std::string& trace = "",
    bool keepAudio = false,
    const std::string& audio = (std::filesystem::temp_directory_path() / "zarn_bench_player.raw").string()) {
  const std::string log = (std::filesystem::temp_directory_path() / "zarn_bench_player.txt").string();
  std::vector<std::string> env = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + audio,
                                  "ZARNPLAY_KEYS=" + keys};
  if (!trace.empty()) env.push_back("ZARNPLAY_TRACE=" + trace);
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "SDL_", 4) != 0 && std::strncmp(*e, "ZARNPLAY_", 9) != 0) env.emplace_back(*e);
  }
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = PlayerProgram(), movie = moviePath, flags = switches;
  std::vector<char*> argv = {program.data(), flags.data(), movie.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  ChildRun run;
  pid_t pid = 0;
  const auto start = std::chrono::steady_clock::now();
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    rusage usage{};
    // The playing thread's count, read until the process is gone (the last reading
    // misses at most the end's few).
    while (wait4(pid, &status, WNOHANG, &usage) == 0) {
      if (const std::uint64_t w = WakeUpsOf(pid)) run.wakeUps = w;
      timespec pause{0, 20 * 1000 * 1000};
      nanosleep(&pause, nullptr);
    }
    run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
              static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  if (std::FILE* f = std::fopen(log.c_str(), "r")) {
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) run.output.append(buffer, got);
    std::fclose(f);
  }
  if (!keepAudio) std::remove(audio.c_str());
  return run;
}

ChildRun RunPlayer(int kind, const char* keys, const std::string& switches) {
  return RunPlayerOn(MoviePath(kind), keys, switches);
}

// A number the summary reports after its label ("Skipped frames: 0").
double SummaryNumber(const std::string& output, const char* label) {
  const std::size_t at = output.find(label);
  return at == std::string::npos ? -1 : std::atof(output.c_str() + at + std::strlen(label));
}

// A percentage the summary reports ("Percentage spent NAME: 12.3").
double SummaryPercent(const std::string& output, const char* name) {
  const std::string key = std::string("Percentage spent ") + name + ": ";
  const std::size_t at = output.find(key);
  return at == std::string::npos ? -1 : std::atof(output.c_str() + at + key.size());
}

void ZarnPlayRealRate(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  state.SetLabel(kMovieNames[kind]);
  ChildRun run, quick;
  for (auto _ : state) {
    run = RunPlayer(kind, "60:esc", "/S");  // Esc after the last frame: the summary of the whole movie
    quick = RunPlayer(kind, "1:esc", "/S");  // starting, one frame, ending
    state.SetIterationTime(run.wall);
  }
  if (run.code != 0 || quick.code != 0) {
    state.SkipWithError(("ZarnPlay failed: " + run.output).c_str());
    return;
  }
  // The frames after the first, without the start and the end of the process.
  const double perFrame = (run.cpu - quick.cpu) / (kFrames - 1);
  state.counters["start_and_end_ms"] = quick.cpu * 1e3;
  state.counters["cpu_per_frame_ms"] = perFrame * 1e3;
  state.counters["cpu_over_wall_%"] = 100 * run.cpu / run.wall;
  state.counters["playing_cpu_%"] = 100 * (run.cpu - quick.cpu) / (run.wall - quick.wall);
  state.counters["video_%"] = SummaryPercent(run.output, "decompressing video");
  state.counters["audio_%"] = SummaryPercent(run.output, "decompressing audio");
  state.counters["blit_%"] = SummaryPercent(run.output, "blitting");
  if (g_anchorPerFrame[kind] > 0) state.counters["over_anchor_%"] = 100 * (perFrame / g_anchorPerFrame[kind] - 1);
}

void ZarnPlayPaused(benchmark::State& state) {
  constexpr double kPause = 10;
  ChildRun paused, quick;
  for (auto _ : state) {
    paused = RunPlayer(0, "1:space +10000:esc", "/F");
    quick = RunPlayer(0, "1:esc", "/F");
    state.SetIterationTime(paused.wall);
  }
  if (paused.code != 0 || quick.code != 0) {
    state.SkipWithError("ZarnPlay failed");
    return;
  }
  state.counters["paused_cpu_%"] = 100 * (paused.cpu - quick.cpu) / kPause;
}

void ZarnPlayDemo(benchmark::State& state) {
  const char* named = std::getenv("ZARN_DEMO_MOVIE");
  const std::string movie = named != nullptr && *named != 0 ? named : ZARN_DEMO_MOVIE;
  Movie* probe = OpenMovie(movie.c_str(), NoThreads);
  if (probe == nullptr) {
    state.SkipWithError(("no demo movie at " + movie + " (scripts/make_demo.sh makes it)").c_str());
    return;
  }
  const std::string keys = std::to_string(probe->file.frameCount) + ":esc";
  CloseMovie(probe);
  ChildRun run;
  for (auto _ : state) {
    run = RunPlayerOn(movie, keys, "/S");
    state.SetIterationTime(run.wall);
  }
  if (run.code != 0) {
    state.SkipWithError(("ZarnPlay failed: " + run.output).c_str());
    return;
  }
  const double played = SummaryNumber(run.output, "Total frames played: ");
  state.counters["cpu_over_wall_%"] = 100 * run.cpu / run.wall;
  state.counters["frames"] = played;
  state.counters["skipped"] = SummaryNumber(run.output, "Skipped frames: ");
  state.counters["sound_skips"] = SummaryNumber(run.output, "Sound skips: ");
  state.counters["wake_ups_per_frame"] = played > 0 ? static_cast<double>(run.wakeUps) / played : 0;
  state.counters["video_%"] = SummaryPercent(run.output, "decompressing video");
  state.counters["blit_%"] = SummaryPercent(run.output, "blitting");
  // A second run for the record, with the frame trace (its CRCs cost the playing thread
  // a little) and the sound kept.
  if (const char* keep = std::getenv("ZARN_BENCH_KEEP"); keep != nullptr && *keep != 0) {
    const std::filesystem::path dir = keep;
    const std::string trace = (dir / "zarnplay_demo_trace.txt").string();
    std::remove(trace.c_str());
    RunPlayerOn(movie, keys, "/S", trace, true, (dir / "zarnplay_demo_sound.raw").string());
  }
}

void NapsAlone(benchmark::State& state) {
  const auto nap = static_cast<std::uint32_t>(state.range(0));
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    const double c0 = ThreadSeconds();
    const auto w0 = std::chrono::steady_clock::now();
    for (std::uint32_t slept = 0; slept < 2000; slept += nap) platform::SleepMilliseconds(nap);
    cpu = ThreadSeconds() - c0;
    wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    state.SetIterationTime(wall);
  }
  state.counters["cpu_over_wall_%"] = 100 * cpu / wall;
  state.counters["per_nap_us"] = cpu * 1e6 / (2000 / nap);
}

BENCHMARK(DecodeAndConvert)->Unit(benchmark::kMillisecond)->Iterations(3)->Arg(0)->Arg(1);
BENCHMARK(ZarnPlayRealRate)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime()->Arg(0)->Arg(1);
BENCHMARK(ZarnPlayPaused)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(NapsAlone)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime()->Arg(1)->Arg(6);
BENCHMARK(ZarnPlayDemo)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

}  // namespace
}  // namespace zarn::bench

BENCHMARK_MAIN();
