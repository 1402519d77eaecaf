// bench_export: zrn export of a movie (the demo by default; ZARN_BENCH_MOVIE names
// another, ZARN_BENCH_OPTIONS adds options to the default export) timed as a whole
// command beside its anchor, zrn decode of the same movie
// (the decoding every export does). Counters:
//   realtime   the movie's duration over the command's wall time (the goal: 4 or more)
//   psnr_y     the exported pictures' luma against the movie's own, averaged over frames
//   psnr_y_min the worst frame
//   size_x     the exported file's size over the movie's (the goal: 2 or less)
//   exact      1 when every decoded picture (and alpha plane) equals the movie's
//
//   taskset -c 0-7 build/release/bench/export/bench_export
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/media/webm_reader.h"
#include "tools/media/webm_video_decoder.h"
#include "zarn/zarn.h"

namespace {

std::string MoviePath() {
  const char* named = std::getenv("ZARN_BENCH_MOVIE");
  return named && *named ? named : ZARN_DEFAULT_DEMO;
}

std::string Output(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::string("zarn_bench_export_") + name)).string();
}

// Runs a command line; its wall time in seconds, or a negative value when it failed.
double Run(const std::string& command) {
  const auto start = std::chrono::steady_clock::now();
  const int status = std::system((command + " >/dev/null 2>&1").c_str());
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return status == 0 ? seconds : -1;
}

struct Comparison {
  double psnrSum = 0, psnrMin = 99;
  std::uint32_t frames = 0;
  bool exact = true;
  std::string error;
};

double Psnr(const std::uint8_t* a, std::uint32_t aPitch, const std::uint8_t* b, std::uint32_t bPitch, std::uint32_t w,
            std::uint32_t h, bool* equal) {
  double error = 0;
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const double d = static_cast<double>(a[std::size_t{y} * aPitch + x]) - b[std::size_t{y} * bPitch + x];
      error += d * d;
    }
  }
  if (error != 0) *equal = false;
  return error == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * w * h / error);
}

// The exported pictures beside the movie's own, frame by frame.
Comparison Compare(const std::string& movie, const std::string& webm) {
  Comparison c;
  ZarnOpenSettings settings = ZARN_INIT(ZarnOpenSettings);
  settings.flags = ZARN_NO_THREADS | ZARN_NO_PREFILL | ZARN_HAS_ALPHA;
  settings.scalingMode = ZARN_SCALE_NONE;
  ZarnMovie* m = nullptr;
  ZarnOpenMovie(movie.c_str(), &settings, &m);
  zarn::tools::WebmReader reader;
  zarn::tools::WebmVideoDecoder decoder, alphaDecoder;
  if (!m || !reader.Open(webm, &c.error) || reader.tracks().empty() ||
      !decoder.Open(reader.tracks()[0].codecId, &c.error) || !alphaDecoder.Open(reader.tracks()[0].codecId, &c.error)) {
    if (c.error.empty()) c.error = "cannot open the movie";
    ZarnCloseMovie(m);
    return c;
  }
  ZarnMovieInfo info = ZARN_INIT(ZarnMovieInfo);
  ZarnGetMovieInfo(m, &info);
  zarn::tools::WebmFrame frame;
  zarn::tools::InputPicture picture, alpha;
  for (std::uint32_t f = 1; f <= info.frameCount; ++f) {
    if (f > 1) ZarnNextFrame(m);
    ZarnDecodeFrame(m);
    ZarnPicture p = ZARN_INIT(ZarnPicture);
    ZarnGetPicture(m, &p);
    if (!reader.Next(reader.tracks()[0].number, &frame, &c.error) ||
        !decoder.Send(frame.data.data(), frame.data.size(), &c.error) || !decoder.Receive(&picture, &c.error) ||
        picture.width != p.width || picture.height != p.height) {
      c.exact = false;
      if (c.error.empty()) c.error = "frame " + std::to_string(f) + " is missing or of another size";
      break;
    }
    const double psnr = Psnr(picture.y.data(), picture.width, p.luma, p.lumaPitch, p.width, p.height, &c.exact);
    if (p.cb) {
      Psnr(picture.cb.data(), picture.chromaWidth, p.cb, p.chromaPitch, p.chromaWidth, p.chromaHeight, &c.exact);
      Psnr(picture.cr.data(), picture.chromaWidth, p.cr, p.chromaPitch, p.chromaWidth, p.chromaHeight, &c.exact);
    }
    if (p.alpha) {
      if (frame.alpha.empty() || !alphaDecoder.Send(frame.alpha.data(), frame.alpha.size(), &c.error) ||
          !alphaDecoder.Receive(&alpha, &c.error)) {
        c.exact = false;
      } else {
        Psnr(alpha.y.data(), alpha.width, p.alpha, p.lumaPitch, p.width, p.height, &c.exact);
      }
    }
    c.psnrSum += psnr;
    c.psnrMin = std::min(c.psnrMin, psnr);
    ++c.frames;
  }
  ZarnCloseMovie(m);
  return c;
}

double MovieSeconds(const std::string& movie) {
  ZarnOpenSettings settings = ZARN_INIT(ZarnOpenSettings);
  settings.flags = ZARN_NO_THREADS | ZARN_NO_PREFILL;
  ZarnMovie* m = nullptr;
  ZarnOpenMovie(movie.c_str(), &settings, &m);
  if (!m) return 0;
  ZarnMovieInfo info = ZARN_INIT(ZarnMovieInfo);
  ZarnGetMovieInfo(m, &info);
  ZarnCloseMovie(m);
  return info.movieRateNumerator ? double(info.frameCount) * info.movieRateDenominator / info.movieRateNumerator : 0;
}

// The anchor: decoding the movie alone, as zrn decode does without writing anything.
void BM_DecodeAlone(benchmark::State& state) {
  const std::string movie = MoviePath();
  const double seconds = MovieSeconds(movie);
  for (auto _ : state) {
    const double took = Run(std::string(ZRN_EXECUTABLE) + " decode '" + movie + "'");
    if (took < 0) {
      state.SkipWithError(("zrn decode failed on " + movie).c_str());
      return;
    }
    state.SetIterationTime(took);
    state.counters["realtime"] = seconds / took;
  }
}

void Export(benchmark::State& state, const char* name, const std::string& options) {
  const std::string movie = MoviePath(), webm = Output(name);
  const double seconds = MovieSeconds(movie);
  for (auto _ : state) {
    const double took = Run(std::string(ZRN_EXECUTABLE) + " export '" + movie + "' -o '" + webm + "' " + options);
    if (took < 0) {
      state.SkipWithError(("zrn export failed on " + movie).c_str());
      return;
    }
    state.SetIterationTime(took);
    state.counters["realtime"] = seconds / took;
  }
  const Comparison c = Compare(movie, webm);
  if (!c.error.empty()) state.SkipWithError(c.error.c_str());
  state.counters["psnr_y"] = c.frames ? c.psnrSum / c.frames : 0;
  state.counters["psnr_y_min"] = c.psnrMin;
  state.counters["size_x"] = double(std::filesystem::file_size(webm)) / double(std::filesystem::file_size(movie));
  state.counters["exact"] = c.exact ? 1 : 0;
  std::filesystem::remove(webm);
}

void BM_ExportDefault(benchmark::State& state) {
  const char* options = std::getenv("ZARN_BENCH_OPTIONS");
  Export(state, "default.webm", options ? options : "");
}
void BM_ExportLossless(benchmark::State& state) { Export(state, "lossless.mkv", "--lossless"); }

BENCHMARK(BM_DecodeAlone)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportDefault)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportLossless)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
