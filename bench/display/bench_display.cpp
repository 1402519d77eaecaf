// The frame step of each style (lock, CopyToSurface of the whole picture, unlock,
// present) at 640x480 and 1280x720 on SDL's offscreen and dummy video drivers, beside
// CopyToSurface alone into plain memory of the same format and pitch. After the run a
// table gives frames per second and the ratio of the whole step to the conversion alone.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/copy_to_surface.h"
#include "convert/surface_format.h"
#include "display/display_buffer.h"
#include "tests/support/picture_movie.h"

namespace {

using namespace zarn;

// The video driver SDL runs on now; switched between benchmarks.
std::string currentDriver;

bool UseDriver(const std::string& driver) {
  if (currentDriver == driver) return true;
  if (!currentDriver.empty()) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  currentDriver.clear();
  SDL_setenv("SDL_VIDEODRIVER", driver.c_str(), 1);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  currentDriver = driver;
  return true;
}

// Each style opens in a window of its own (SDL gives a window to its surface or to a
// renderer). The format the style converts into, for the anchor.
std::map<std::string, std::uint32_t> formatOf;

void Step(benchmark::State& state, std::string name, std::string driver, std::uint32_t style, std::uint32_t w, std::uint32_t h) {
  if (!UseDriver(driver)) {
    state.SkipWithError("no such video driver");
    return;
  }
  SDL_Window* window = SDL_CreateWindow("bench", 0, 0, static_cast<int>(w), static_cast<int>(h),
                                        SDL_WINDOW_SHOWN | SDL_WINDOW_BORDERLESS);
  DisplayBuffer* b = window != nullptr ? OpenDisplayBuffer(window, w, h, style) : nullptr;
  if (b == nullptr) {
    if (window != nullptr) SDL_DestroyWindow(window);
    state.SkipWithError(GetDisplayError());
    return;
  }
  test::PictureMovie picture(w, h);
  const ChangedRect whole{0, 0, w, h};
  // What the player presents: nothing for a style that draws in place.
  const std::uint32_t count = (b->flags & 0x4000000u) != 0 ? 0 : 1;
  for (auto _ : state) {
    if (LockDisplayBuffer(b) == 0) {
      state.SkipWithError("lock failed");
      break;
    }
    CopyToSurface(picture.movie(), b->destination, b->pitch, b->height, 0, 0, b->flags | CopyWholeFrame);
    UnlockDisplayBuffer(b);
    PresentDisplayBuffer(b, &whole, count);
  }
  formatOf[name] = b->flags & SurfaceFormatMask;
  state.SetLabel(GetBlitStyleName(b));
  CloseDisplayBuffer(b);
  SDL_DestroyWindow(window);
}

std::ptrdiff_t PitchOf(std::uint32_t format, std::uint32_t w) {
  switch (format) {
    case Bgr24: case Rgb24: return w * 3;
    case Yv12: return (w + 1) & ~1u;
    case Yuy2: case Uyvy: return ((w + 1) & ~1u) * 2;
    default: return format >= Bgrx32 && format <= Rgba32 ? w * 4 : w * 2;
  }
}

void CopyAlone(benchmark::State& state, std::uint32_t format, std::uint32_t w, std::uint32_t h) {
  test::PictureMovie picture(w, h);
  const std::ptrdiff_t pitch = PitchOf(format, w);
  std::vector<std::uint8_t> memory(static_cast<std::size_t>(pitch) * h * 2 + 64);
  for (auto _ : state) {
    CopyToSurface(picture.movie(), memory.data(), pitch, h, 0, 0, format | CopyWholeFrame);
    benchmark::ClobberMemory();
  }
}

struct Size {
  std::uint32_t w, h;
};
constexpr Size kSizes[] = {{640, 480}, {1280, 720}};
const char* const kDrivers[] = {"offscreen", "dummy"};

std::string SizeText(const Size& s) { return std::to_string(s.w) + "x" + std::to_string(s.h); }

int Register() {
  for (const Size& s : kSizes) {
    for (std::uint32_t format : {Bgrx32, Bgra32, Yuy2, Uyvy, Yv12}) {
      benchmark::RegisterBenchmark(("copy/format" + std::to_string(format) + "/" + SizeText(s)).c_str(), CopyAlone, format,
                                   s.w, s.h);
    }
    for (const char* driver : kDrivers) {
      for (std::uint32_t style = 1; style <= kLastBlitStyle; ++style) {
        const std::string name = "step/" + std::string(driver) + "/style" + std::to_string(style) + "/" + SizeText(s);
        benchmark::RegisterBenchmark(name.c_str(), Step, name, std::string(driver), style, s.w, s.h);
      }
    }
  }
  return 0;
}

const int registered = Register();

// Keeps the time per iteration of every run for the table at the end.
class TableReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.iterations == 0 || run.error_occurred) continue;
      seconds[run.benchmark_name()] = run.real_accumulated_time / static_cast<double>(run.iterations);
      labels[run.benchmark_name()] = run.report_label;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> seconds;
  std::map<std::string, std::string> labels;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n%-44s %-10s %-40s %9s %9s %7s\n", "step", "size", "style", "step fps", "copy fps", "ratio");
  for (const auto& [name, seconds] : reporter.seconds) {
    if (name.rfind("step/", 0) != 0) continue;
    const std::string size = name.substr(name.rfind('/') + 1);
    const auto format = formatOf.find(name);
    if (format == formatOf.end()) continue;
    const auto copy = reporter.seconds.find("copy/format" + std::to_string(format->second) + "/" + size);
    if (copy == reporter.seconds.end()) continue;
    std::printf("%-44s %-10s %-40s %9.1f %9.1f %7.2f\n", name.c_str(), size.c_str(), reporter.labels[name].c_str(),
                1.0 / seconds, 1.0 / copy->second, seconds / copy->second);
  }
  SDL_Quit();
  return 0;
}
