// The encoder's kernels, each in every form this processor runs (the portable form,
// then SSE2, AVX2, AVX-512 as far as the processor goes), on the same random blocks:
//   bench_encoder_kernels [--benchmark_filter=Quantize]
// A form's speed-up is its time beside the portable form's in the same run.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "base/cpu_features.h"
#include "encoder/video/encoder_kernels.h"
#include "encoder/video/forward_transform.h"

namespace zarn::encoder {
namespace {

constexpr std::uint32_t kPitch = 64;

struct Data {
  std::vector<std::uint8_t> a = std::vector<std::uint8_t>(kPitch * 40), b = a;
  std::int16_t values[64];
  float transformed[64];
  Data() {
    std::mt19937 random(5);
    for (std::size_t k = 0; k < a.size(); ++k) {
      a[k] = static_cast<std::uint8_t>(random());
      b[k] = static_cast<std::uint8_t>(random() % 32 + a[k] / 2);
    }
    for (int k = 0; k < 64; ++k) values[k] = static_cast<std::int16_t>(static_cast<int>(random() % 61) - 30);
    const TransformTables& t = GetTransformTables();
    PortableKernels().forwardTransform(values, t.forward, t.forwardTransposed, transformed);
  }
};
const Data& TheData() {
  static const Data data;
  return data;
}

// Runs `body` with the kernels of one tier (range(0): the feature mask).
template <typename Body>
void WithTier(benchmark::State& state, Body body) {
  const CpuFlags before = CpuFeatureMask();
  SetCpuFeatureMask(static_cast<CpuFlags>(state.range(0)));
  const EncoderKernels& k = Kernels();
  for (auto _ : state) body(k);
  SetCpuFeatureMask(before);
  state.SetItemsProcessed(state.iterations());
}

void Sad(benchmark::State& state) {
  const Data& d = TheData();
  WithTier(state, [&](const EncoderKernels& k) {
    std::uint32_t sum = 0;
    for (std::uint32_t y = 0; y < 32; y += 4) sum += k.sad8x8(d.a.data() + y * kPitch + 3, kPitch, d.b.data() + y, kPitch);
    benchmark::DoNotOptimize(sum);
  });
}
// Eight offsets along a row at once, against eight calls of Sad.
void SadRow(benchmark::State& state) {
  const Data& d = TheData();
  WithTier(state, [&](const EncoderKernels& k) {
    std::uint32_t sads[8];
    for (std::uint32_t y = 0; y < 32; y += 4) {
      k.sad8x8Row(d.a.data() + y * kPitch + 3, kPitch, d.b.data() + y, kPitch, sads);
      benchmark::DoNotOptimize(sads);
    }
  });
}
void Sse(benchmark::State& state) {
  const Data& d = TheData();
  WithTier(state, [&](const EncoderKernels& k) {
    std::uint32_t sum = 0;
    for (std::uint32_t y = 0; y < 32; y += 4) sum += k.sse8x8(d.a.data() + y * kPitch + 3, kPitch, d.b.data() + y, kPitch);
    benchmark::DoNotOptimize(sum);
  });
}
void Hadamard(benchmark::State& state) {
  const Data& d = TheData();
  WithTier(state, [&](const EncoderKernels& k) {
    std::int32_t dc = 0;
    benchmark::DoNotOptimize(k.hadamardDetail8x8(d.a.data() + 3, kPitch, d.b.data(), kPitch, &dc));
  });
}
void Forward(benchmark::State& state) {
  const Data& d = TheData();
  const TransformTables& t = GetTransformTables();
  float out[64];
  WithTier(state, [&](const EncoderKernels& k) {
    k.forwardTransform(d.values, t.forward, t.forwardTransposed, out);
    benchmark::DoNotOptimize(out);
  });
}
void Quantize(benchmark::State& state) {
  const Data& d = TheData();
  const TransformTables& t = GetTransformTables();
  std::int16_t levels[64];
  std::int8_t widths[64];
  float distortion[64], zero[64];
  WithTier(state, [&](const EncoderKernels& k) {
    k.quantizeLevels(d.transformed, t.scale[1][3], t.weight[1][3], 40.0f, levels, widths, distortion, zero);
    benchmark::DoNotOptimize(levels);
  });
}
void Split(benchmark::State& state) {
  const Data& d = TheData();
  WithTier(state, [&](const EncoderKernels& k) {
    int count = 0, sum = 0;
    k.splitAbove(d.a.data(), 128, &count, &sum);
    benchmark::DoNotOptimize(sum);
  });
}

// The tiers: portable, SSE2, AVX2, AVX-512 (as far as the processor goes).
void Tiers(benchmark::internal::Benchmark* b) {
  b->ArgName("mask");
  const CpuFlags probed = ProbedCpuFeatures();
  CpuFlags mask = 0;
  b->Arg(0);
  for (const CpuFlags next : {CpuVectorUnit | CpuSse2, CpuAvx | CpuAvx2, CpuAvx512}) {
    if ((probed & next) != next) break;
    mask |= next;
    b->Arg(static_cast<std::int64_t>(mask));
  }
}

BENCHMARK(Sad)->Apply(Tiers);
BENCHMARK(SadRow)->Apply(Tiers);
BENCHMARK(Sse)->Apply(Tiers);
BENCHMARK(Hadamard)->Apply(Tiers);
BENCHMARK(Forward)->Apply(Tiers);
BENCHMARK(Quantize)->Apply(Tiers);
BENCHMARK(Split)->Apply(Tiers);

}  // namespace
}  // namespace zarn::encoder

BENCHMARK_MAIN();
