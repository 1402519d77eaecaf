// What the web player's worker does for every frame of a movie, natively: the entry
// layer's step (decode the picture and the sound of each frame, without the trace's
// checksums) and, for a 2D canvas,
// the conversion of the whole picture into RGBA; a pass over the movie per iteration,
// with a copy of each RGBA picture as the memory anchor. The browser's figures come
// from web/bench.html (bench/web/page_bench.py runs both side by side).
//   ZARN_BENCH_MOVIE=build/release/demo.zrn bench_web
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "web/module/zarn_web.h"

namespace {

std::vector<std::uint8_t> MovieBytes() {
  const char* name = std::getenv("ZARN_BENCH_MOVIE");
  std::vector<std::uint8_t> bytes;
  std::FILE* f = std::fopen(name ? name : "build/release/demo.zrn", "rb");
  if (!f) return bytes;
  std::uint8_t chunk[65536];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(f);
  return bytes;
}

// The movie, opened once for all benchmarks.
struct Movie {
  ZarnWebMovie* movie = nullptr;
  const ZarnWebInfo* info = nullptr;
  Movie() {
    const std::vector<std::uint8_t> bytes = MovieBytes();
    if (bytes.empty()) return;
    movie = ZarnWebCreate(static_cast<std::uint32_t>(bytes.size()));
    std::memcpy(ZarnWebImage(movie), bytes.data(), bytes.size());
    if (!ZarnWebOpen(movie, ZARN_WEB_RGBA, ZARN_WEB_FIRST_TRACK, ZARN_SCALE_MOVIE)) {
      ZarnWebClose(movie);
      movie = nullptr;
      return;
    }
    info = ZarnWebGetInfo(movie);
  }
};

Movie& TheMovie() {
  static Movie movie;
  return movie;
}

void Pass(benchmark::State& state, bool convert) {
  Movie& m = TheMovie();
  if (!m.movie) {
    state.SkipWithError("no movie: set ZARN_BENCH_MOVIE");
    return;
  }
  std::uint64_t frames = 0;
  for (auto _ : state) {
    ZarnWebSeek(m.movie, 1);
    for (int r; (r = ZarnWebStep(m.movie)) != ZARN_WEB_END;) {
      if (r != ZARN_WEB_PICTURE) continue;
      ++frames;
      if (convert) benchmark::DoNotOptimize(ZarnWebConvert(m.movie, 1));
    }
  }
  const double fps = static_cast<double>(m.info->rateNumerator) / m.info->rateDenominator;
  state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  state.counters["x_real_time"] =
      benchmark::Counter(static_cast<double>(frames) / fps, benchmark::Counter::kIsRate);
}

void BM_DecodeAndRgba(benchmark::State& state) { Pass(state, true); }
void BM_DecodeOnly(benchmark::State& state) { Pass(state, false); }

// Copying each RGBA picture once: the memory a conversion writes.
void BM_CopyRgbaAnchor(benchmark::State& state) {
  Movie& m = TheMovie();
  if (!m.movie) {
    state.SkipWithError("no movie: set ZARN_BENCH_MOVIE");
    return;
  }
  const std::size_t bytes = std::size_t{m.info->width} * m.info->height * 4;
  std::vector<std::uint8_t> from(bytes, 1), to(bytes);
  std::uint64_t frames = 0;
  for (auto _ : state) {
    for (std::uint32_t k = 0; k < m.info->frameCount; ++k, ++frames) {
      std::memcpy(to.data(), from.data(), bytes);
      benchmark::ClobberMemory();
    }
  }
  state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_DecodeAndRgba)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DecodeOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CopyRgbaAnchor)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
