// The seeking keys' cost on the demo movie (scripts/make_demo.sh; ZARN_DEMO_MOVIE names
// another): from the start of every second, Left and Right (5 s), Down and Up (a minute),
// ',' (a frame back) and a click on the bar's middle, each timed from the key to the
// frame decoded; beside the anchor measured in the same run, decoding the movie's
// frames one after another.
//
//   SeekOnTheDemo   median and worst milliseconds a seek takes, and the worst against
//                   the movie's frame period (below 1: it lands within one frame's time)
//   DecodeInTurn    the anchor: milliseconds a frame takes decoded in turn
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "core/frame_schedule.h"
#include "core/movie.h"
#include "core/movie_face.h"

namespace zarn::bench {
namespace {

const char* DemoMovie() {
  const char* named = std::getenv("ZARN_DEMO_MOVIE");
  return named != nullptr ? named : ZARN_DEMO_MOVIE;
}

double Milliseconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

void SeekOnTheDemo(benchmark::State& state) {
  if (!std::filesystem::exists(DemoMovie())) {
    state.SkipWithError("no demo movie (scripts/make_demo.sh)");
    return;
  }
  std::vector<double> times;
  std::uint32_t period = 33;
  for (auto _ : state) {
    Movie* movie = OpenMovie(DemoMovie(), 0);
    if (movie == nullptr) {
      state.SkipWithError("the demo does not open");
      return;
    }
    const std::uint32_t frames = PositionOf(movie).frameCount;
    const std::uint32_t duration = MovieDuration(movie);
    period = frames != 0 ? duration / frames : 33;
    for (std::uint32_t second = 0; second * 1000 < duration; ++second) {
      const std::uint32_t from = FrameAtTime(movie, std::uint64_t{second} * 1000);
      const std::uint64_t at = FrameStartTime(movie, from);
      const std::uint32_t targets[] = {FrameAtTime(movie, at + 5000), at >= 5000 ? FrameAtTime(movie, at - 5000) : 1,
                                       frames, 1, from > 1 ? from - 1 : 1, frames / 2};
      for (const std::uint32_t target : targets) {
        SeekToFrame(movie, from);  // where the key is pressed (not timed)
        const auto start = std::chrono::steady_clock::now();
        SeekToFrame(movie, target);
        times.push_back(Milliseconds(std::chrono::steady_clock::now() - start));
      }
    }
    CloseMovie(movie);
  }
  std::sort(times.begin(), times.end());
  const double median = times[times.size() / 2], worst = times.back();
  state.counters["median_ms"] = median;
  state.counters["worst_ms"] = worst;
  state.counters["worst_in_frame_periods"] = worst / period;
  state.counters["seeks"] = static_cast<double>(times.size());
}
BENCHMARK(SeekOnTheDemo)->Iterations(1)->Unit(benchmark::kMillisecond);

void DecodeInTurn(benchmark::State& state) {
  if (!std::filesystem::exists(DemoMovie())) {
    state.SkipWithError("no demo movie (scripts/make_demo.sh)");
    return;
  }
  double total = 0;
  std::uint32_t decoded = 0;
  for (auto _ : state) {
    Movie* movie = OpenMovie(DemoMovie(), UseFrameRate);
    if (movie == nullptr) {
      state.SkipWithError("the demo does not open");
      return;
    }
    const std::uint32_t frames = PositionOf(movie).frameCount;
    const auto start = std::chrono::steady_clock::now();
    for (std::uint32_t n = 1; n <= frames; ++n) {
      DecodeFrame(movie);
      if (n < frames) NextFrame(movie);
    }
    total += Milliseconds(std::chrono::steady_clock::now() - start);
    decoded += frames;
    CloseMovie(movie);
  }
  state.counters["ms_per_frame"] = total / decoded;
}
BENCHMARK(DecodeInTurn)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zarn::bench
