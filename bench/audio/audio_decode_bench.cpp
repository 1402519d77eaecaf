// Decoding speed: one second of sound per iteration, as the frame decoder consumes it
// (one packet, block by block, output copied out). The "x_realtime" counter is seconds
// of sound decoded per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "audio/audio_decoder.h"
#include "tests/support/audio_block_writer.h"

namespace {

using zarn::test::AudioBlockContent;
using zarn::test::AudioTrackShape;

// Coefficient magnitudes fall with frequency the way music's do. `sparse` gives a stream
// of about 2.5 bits per coefficient (the density of ordinary movie sound); otherwise
// every run carries wide values (about 11 bits per coefficient), the reader's worst case.
std::vector<std::uint8_t> OneSecondPacket(std::uint32_t rate, std::uint32_t channels,
                                          bool sparse, std::uint32_t* blockCount) {
  const AudioTrackShape shape = zarn::test::AudioTrackShapeFor(rate, channels);
  const std::uint32_t pcmBytes = rate * channels * 2;
  // Rounded up, so the blocks cover at least pcmBytes; the surplus of the last one is cut off when
  // decoding.
  const std::uint32_t blocks = (pcmBytes + shape.BlockBytes() - 1) / shape.BlockBytes();
  // The seed depends only on rate and channels, so repeated runs with the same arguments decode
  // the same packet.
  std::mt19937 rng(rate * channels);
  std::vector<std::uint8_t> part(4);
  // The packet opens with the PCM byte count, low byte first: 176400 for 44100 Hz stereo is stored
  // as 10 B1 02 00 in hex.
  for (int i = 0; i < 4; ++i) part[i] = static_cast<std::uint8_t>(pcmBytes >> (8 * i));
  for (std::uint32_t b = 0; b < blocks; ++b) {
    AudioBlockContent block;
    block.c0 = {20, static_cast<std::uint32_t>(rng() & 0x7FFFFF), false};
    block.c1 = {10, static_cast<std::uint32_t>(rng() & 0x7FFFFF), true};
    block.quantizerIndexes.assign(shape.bandCount, 0);
    for (auto& u : block.quantizerIndexes) u = static_cast<std::uint8_t>(40 + rng() % 10);
    block.q.assign(shape.blockLength, 0);
    for (std::uint32_t k = 2; k < shape.blockLength; ++k) {
      const double position = static_cast<double>(k) / shape.blockLength;
      // In the sparse case the width starts at 6 bits and shrinks with k. At a quarter of the
      // block it is 3, and past about 0.39 of the block it truncates to 0 or less, so the rest
      // keeps the zeros from assign.
      int width = sparse ? static_cast<int>(6.5 - 14 * position) : 11;
      if (width <= 0) continue;
      // Width 11 gives magnitudes from 0 to 2047. Sparse values are also shifted right by 0 to 2
      // bits, which makes small ones more frequent.
      const int v = static_cast<int>(rng() % (1u << width)) >> (sparse ? rng() % 3 : 0);
      block.q[k] = static_cast<std::int16_t>(rng() & 1 ? -v : v);
    }
    const std::vector<std::uint8_t> bytes = zarn::test::AudioBlockBytes(shape, block);
    part.insert(part.end(), bytes.begin(), bytes.end());
  }
  *blockCount = blocks;
  return part;
}

void DecodeOneSecond(benchmark::State& state) {
  const auto rate = static_cast<std::uint32_t>(state.range(0));
  const auto channels = static_cast<std::uint32_t>(state.range(1));
  const bool sparse = state.range(2) != 0;
  std::uint32_t blocks = 0;
  const std::vector<std::uint8_t> part = OneSecondPacket(rate, channels, sparse, &blocks);
  std::vector<std::uint8_t> ring(rate * channels * 2);
  // Opened once, outside the timed loop, so the figures leave out the cost of setting up and
  // closing the decoder.
  zarn::AudioDecoder* decoder = zarn::OpenAudioDecoder(rate, channels);
  if (!decoder) {
    state.SkipWithError("no decoder");
    return;
  }
  for (auto _ : state) {
    zarn::AudioPacket packet;
    zarn::ReadAudioPacket(part.data(), static_cast<std::uint32_t>(part.size()), &packet);
    const std::uint8_t* at = packet.blocks;
    std::uint32_t remaining = packet.pcmBytes;
    std::uint8_t* write = ring.data();
    const std::int16_t* samples = nullptr;
    std::uint32_t bytes = 0;
    while (remaining > 0 &&
           zarn::DecodeAudioBlock(decoder, at, packet.end, &samples, &bytes, &at)) {
      // The last block may hold more sound than is left. Trimming it makes the copies add up to no
      // more than pcmBytes, which is exactly the size of ring.
      bytes = std::min(bytes, remaining);
      remaining -= bytes;
      std::memcpy(write, samples, bytes);
      write += bytes;
    }
    benchmark::DoNotOptimize(ring.data());
    benchmark::ClobberMemory();
  }
  zarn::CloseAudioDecoder(decoder);
  // Each iteration stands for one second of sound, so the library's iterations divided by elapsed
  // time is directly the multiple of real time.
  state.counters["x_realtime"] =
      benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["blocks"] = blocks;
  const AudioTrackShape shape = zarn::test::AudioTrackShapeFor(rate, channels);
  // The 4 bytes of the length header are left out, so only block data counts towards the density.
  state.counters["bits_per_coef"] =
      8.0 * static_cast<double>(part.size() - 4) / (static_cast<double>(blocks) * shape.blockLength);
}

}  // namespace

BENCHMARK(DecodeOneSecond)
    ->ArgNames({"rate", "channels", "sparse"})
    ->Args({44100, 2, 1})
    ->Args({22050, 1, 1})
    ->Args({44100, 2, 0})
    ->Args({22050, 1, 0})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
