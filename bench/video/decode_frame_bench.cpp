// Frames per second of DecodeVideoFrame on 640 x 480 pictures of three kinds: mostly
// copies and motion, a typical mix of every block type, and intra frames full of
// transform blocks. Each kind decodes a cycle of eight different frames into two
// alternating picture buffers, as a playing movie does.
#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <vector>

#include "tests/support/video_frame_maker.h"
#include "video/decode_frame.h"
#include "video/inverse_transform.h"
#include "video/quant_tables.h"

namespace {

using namespace zarn;

constexpr std::uint32_t kWidth = 640, kHeight = 480;
constexpr int kFrames = 8;

struct Movie {
  explicit Movie(const test::BlockMix& mix) : g(PlaneGeometryFor(kWidth, kHeight)) {
    std::mt19937 random(42);
    for (int k = 0; k < kFrames; ++k) frames.push_back(test::MakeVideoFrame(kWidth, kHeight, mix, false, false, false, random));
    // Both buffers in one block, the second one staggered as the movie's memory plan
    // staggers them, so that the two do not share their addresses' low bits.
    const std::size_t bytes = PlaneSetBytes(g.lumaPitch, g.lumaRows);
    memory.assign(2 * bytes + 4096 + 1024, 0x80);
    blocks[0] = memory.data();
    blocks[1] = memory.data() + ((bytes + 4095) & ~std::size_t{4095}) + 1024 + 64;
    map.assign((g.lumaPitch / 16) * (g.lumaRows / 16), 0);
    const ValueStreamSizes sizes = ValueStreamCapacities(g.lumaPitch);
    for (int k = 0; k < ValueStreamCount; ++k) {
      storage[k].assign(sizes.bytes[k] / 4 + 1, 0);
      buffers.data[k] = reinterpret_cast<std::uint8_t*>(storage[k].data());
      buffers.capacity[k] = sizes.bytes[k];
    }
  }

  void DecodeNext() {
    const std::vector<std::uint8_t>& data = frames[next % kFrames];
    const PlaneSet current = PlaneSetAt(blocks[(next + 1) & 1], g.lumaPitch, g.lumaRows);
    const PlaneSet reference = PlaneSetAt(blocks[next & 1], g.lumaPitch, g.lumaRows);
    std::fill(map.begin(), map.end(), 0);
    benchmark::DoNotOptimize(DecodeVideoFrame(
        VideoPictures{current, reference, nullptr, nullptr, map.data(), kWidth, kHeight, g.lumaPitch, g.lumaRows},
        CodedVideoFrame{data.data(), static_cast<std::uint32_t>(data.size()), false, 0, 0}, buffers));
    ++next;
  }

  std::size_t AverageBytes() const {
    std::size_t total = 0;
    for (const auto& f : frames) total += f.size();
    return total / frames.size();
  }

  PlaneGeometry g;
  std::vector<std::vector<std::uint8_t>> frames;
  std::vector<std::uint8_t> memory;
  std::uint8_t* blocks[2];
  std::vector<std::uint8_t> map;
  std::vector<std::uint32_t> storage[ValueStreamCount];
  ValueStreamBuffers buffers{};
  std::uint64_t next = 0;
};

void Run(benchmark::State& state, const test::BlockMix& mix) {
  Movie movie(mix);
  for (auto _ : state) movie.DecodeNext();
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["frameBytes"] = static_cast<double>(movie.AverageBytes());
}

void CopiesAndMotion(benchmark::State& state) { Run(state, test::CopyAndMotionMix()); }
void TypicalMix(benchmark::State& state) { Run(state, test::TypicalMix()); }
void IntraTransforms(benchmark::State& state) { Run(state, test::IntraTransformMix()); }

BENCHMARK(CopiesAndMotion)->Unit(benchmark::kMicrosecond);
BENCHMARK(TypicalMix)->Unit(benchmark::kMicrosecond);
BENCHMARK(IntraTransforms)->Unit(benchmark::kMicrosecond);

// The inverse transform alone on blocks with a given number of nonzero coefficients.
void InverseTransform(benchmark::State& state) {
  std::mt19937 random(5);
  std::vector<std::array<std::int16_t, 64>> blocks(256);
  for (auto& b : blocks) {
    b.fill(0);
    for (int k = 0; k < state.range(0); ++k) b[random() % 64] = static_cast<std::int16_t>(random() % 64) - 32;
  }
  std::uint8_t out[64];
  std::size_t n = 0;
  for (auto _ : state) {
    TransformIntra(blocks[n++ & 255].data(), kIntraQuantTable[3].data(), out, 8);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(InverseTransform)->Arg(4)->Arg(16);

}  // namespace

BENCHMARK_MAIN();
