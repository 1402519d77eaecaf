// The conversion of a picture (as CopyToSurface does it once a frame is on time) at
// 640x480 and 1280x720 into five formats, whole frames and a quarter of the cells
// changed (every fourth cell alone, or in patches as in real content), portable and
// vector paths (each vector form for whole frames), with the memory limit (memcpy of
// the 32-bit and of the 16-bit output's size) and the I420-to-ARGB and I420-to-RGB565
// conversions of the same planes as anchors, and memset of the output's size (writing
// alone).
//
// Pin it to one core and compare within one run, e.g.
//   taskset -c 3 bench_convert --benchmark_filter='anchor|Bgrx32|Rgb565' --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/cpu_features.h"
#include "convert/convert_picture.h"
#include "convert/vector_forms.h"

#if ZARN_BENCH_YUV
#include <libyuv/convert_argb.h>
#endif

namespace {

using namespace zarn;

// Which cells changed: all, every fourth (each one alone), or a quarter in patches.
constexpr int kWhole = 0, kQuarter = 1, kScattered = 2;

struct Frame {
  std::uint32_t width, height, lumaPitch, lumaRows;
  std::vector<std::uint8_t> planes, map;
  zarn::Picture picture{};

  Frame(std::uint32_t w, std::uint32_t h, int cells)
      : width(w), height(h), lumaPitch((w + 15) & ~15u), lumaRows((h + 15) & ~15u) {
    planes.resize(std::size_t{lumaPitch} * lumaRows * 3 / 2);
    std::mt19937 rng(1);
    // Smooth content with some noise, so that values spread over the whole range.
    for (std::uint32_t r = 0; r < lumaRows; ++r)
      for (std::uint32_t c = 0; c < lumaPitch; ++c)
        planes[r * lumaPitch + c] = static_cast<std::uint8_t>((r + c) / 4 + (rng() & 15));
    for (std::size_t i = std::size_t{lumaPitch} * lumaRows; i < planes.size(); ++i)
      planes[i] = static_cast<std::uint8_t>(96 + (rng() & 63));
    const std::uint32_t across = lumaPitch / 16, down = lumaRows / 16, count = across * down;
    map.assign(count + 1, 1);
    map[count] = 0;
    if (cells == kQuarter)
      for (std::uint32_t i = 0; i < count; ++i) map[i] = (i % 4 == 0) ? 1 : 0;
    if (cells == kScattered) {
      // A quarter of the cells in patches of 1 to 6 by 1 to 4 cells at random places, as
      // moving things change them in real content.
      std::fill(map.begin(), map.end() - 1, 0);
      std::uint32_t marked = 0;
      while (marked * 4 < count) {
        const std::uint32_t patchWidth = 1 + rng() % 6, patchHeight = 1 + rng() % 4;
        const std::uint32_t left = rng() % across, top = rng() % down;
        for (std::uint32_t r = top; r < top + patchHeight && r < down; ++r)
          for (std::uint32_t c = left; c < left + patchWidth && c < across; ++c) {
            marked += map[r * across + c] ? 0 : 1;
            map[r * across + c] = 1;
          }
      }
    }
    picture.planeSet = planes.data();
    picture.lumaPitch = lumaPitch;
    picture.lumaRows = lumaRows;
    picture.width = w;
    picture.height = h;
    picture.changedMap = map.data();
    picture.mapStride = lumaPitch / 16;
    picture.mapCount = count;
  }
};

// A destination aligned as display surfaces are (their rows start on cache lines when
// the pitch allows), so that a run of cells writes whole lines as the surface would.
struct Output {
  explicit Output(std::size_t bytes) : storage(bytes + 64) {}
  std::uint8_t* data() {
    const auto at = reinterpret_cast<std::uintptr_t>(storage.data());
    return storage.data() + ((64 - (at & 63)) & 63);
  }
  std::vector<std::uint8_t> storage;
};

std::uint32_t OutputBytes(std::uint32_t format, std::uint32_t w, std::uint32_t h) {
  switch (format) {
    case Bgr24: return w * h * 3;
    case Bgrx32: return w * h * 4;
    case Yv12: return w * h * 3 / 2;
    default: return w * h * 2;
  }
}

std::ptrdiff_t PitchOf(std::uint32_t format, std::uint32_t w) {
  return format == Bgr24 ? w * 3 : format == Bgrx32 ? w * 4 : format == Yv12 ? w : w * 2;
}

void Copy(benchmark::State& state, std::uint32_t format, std::uint32_t w, std::uint32_t h, int cells, int path) {
  // path: -1 portable, else the widest vector form allowed.
  Frame pic(w, h, cells);
  Output out(OutputBytes(format, w, h));
  const CopyFlags flags = format | (path < 0 ? NoVectorCode : 0);
  SetCpuFeatureMask(path < 0 ? CpuAllFeatures : VectorFormMask(static_cast<VectorForm>(path)));
  for (auto _ : state) {
    ConvertPicture(nullptr, pic.picture, out.data(), PitchOf(format, w), h, 0, 0, flags);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  SetCpuFeatureMask(CpuAllFeatures);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * OutputBytes(format, w, h));
}

// Writing the output's bytes alone: the bound of any conversion into that memory.
void Memset(benchmark::State& state, std::uint32_t bytes) {
  Output to(bytes);
  for (auto _ : state) {
    std::memset(to.data(), 1, bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bytes);
}

void Memcpy(benchmark::State& state, std::uint32_t bytes) {
  std::vector<std::uint8_t> from(bytes, 1);
  Output to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bytes);
}

#if ZARN_BENCH_YUV
// The anchor's conversion of the same planes into 32-bit or 16-bit (5-6-5) pixels.
void I420(benchmark::State& state, std::uint32_t format, std::uint32_t w, std::uint32_t h) {
  Frame pic(w, h, kWhole);
  const std::uint32_t bytes = OutputBytes(format, w, h);
  Output out(bytes);
  const std::uint8_t* y = pic.planes.data();
  const std::uint8_t* v = y + std::size_t{pic.lumaPitch} * pic.lumaRows;
  const std::uint8_t* u = v + std::size_t{pic.lumaPitch / 2} * (pic.lumaRows / 2);
  const int pitch = static_cast<int>(pic.lumaPitch), chromaPitch = static_cast<int>(pic.lumaPitch / 2);
  const int width = static_cast<int>(w), height = static_cast<int>(h);
  for (auto _ : state) {
    if (format == Bgrx32) {
      libyuv::I420ToARGB(y, pitch, u, chromaPitch, v, chromaPitch, out.data(), width * 4, width, height);
    } else {
      libyuv::I420ToRGB565(y, pitch, u, chromaPitch, v, chromaPitch, out.data(), width * 2, width, height);
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bytes);
}
#endif

const char* FormatName(std::uint32_t f) {
  switch (f) {
    case Bgrx32: return "Bgrx32";
    case Rgb565: return "Rgb565";
    case Bgr24: return "Bgr24";
    case Yuy2: return "Yuy2";
    default: return "Yv12";
  }
}

const char* PathName(int path) {
  switch (path) {
    case -1: return "portable";
    case 0: return "vector64";
    case 1: return "vector128";
    case 2: return "vector256";
    default: return "vector";
  }
}

int Register() {
  const std::uint32_t sizes[2][2] = {{640, 480}, {1280, 720}};
  for (const auto& s : sizes) {
    const std::string size = std::to_string(s[0]) + "x" + std::to_string(s[1]);
    benchmark::RegisterBenchmark(("anchor/memcpy_Bgrx32/" + size).c_str(), Memcpy, s[0] * s[1] * 4);
    benchmark::RegisterBenchmark(("anchor/memcpy_Rgb565/" + size).c_str(), Memcpy, s[0] * s[1] * 2);
    benchmark::RegisterBenchmark(("bound/memset_Bgrx32/" + size).c_str(), Memset, s[0] * s[1] * 4);
#if ZARN_BENCH_YUV
    benchmark::RegisterBenchmark(("anchor/I420ToARGB/" + size).c_str(), I420, Bgrx32, s[0], s[1]);
    benchmark::RegisterBenchmark(("anchor/I420ToRGB565/" + size).c_str(), I420, Rgb565, s[0], s[1]);
#endif
    for (std::uint32_t format : {Bgrx32, Rgb565, Bgr24, Yuy2, Yv12}) {
      for (int cells : {kWhole, kQuarter, kScattered}) {
        std::vector<int> paths{-1, 2, 3};
        if (cells == kWhole) paths = {-1, 0, 1, 2, 3};
        if (format == Yv12) paths = {-1};  // planes are copied: one path
        for (int path : paths) {
          const char* changed = cells == kWhole ? "whole" : cells == kQuarter ? "quarter" : "scattered";
          const std::string name =
              std::string("copy/") + FormatName(format) + "/" + size + "/" + changed + "/" + PathName(path);
          benchmark::RegisterBenchmark(name.c_str(), Copy, format, s[0], s[1], cells, path);
        }
      }
    }
  }
  return 0;
}

const int registered = Register();

}  // namespace

BENCHMARK_MAIN();
