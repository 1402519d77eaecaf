// Costs of the reader's ring and of one service cycle.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "io/service.h"
#include "io/stream_reader.h"

namespace zarn {
namespace {

constexpr std::uint32_t kMovieBytes = 4 << 20;

// A movie-sized file in the temporary folder (the system keeps it cached).
struct BenchFile {
  std::string name = (std::filesystem::temp_directory_path() / "zarn_io_bench.bin").string();
  BenchFile() {
    std::vector<unsigned char> bytes(kMovieBytes);
    for (std::uint32_t i = 0; i < kMovieBytes; ++i) bytes[i] = static_cast<unsigned char>(i * 131u);
    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (f) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
  }
  ~BenchFile() { std::remove(name.c_str()); }
};

bool AlwaysTaken(void*) { return true; }

// Packets through the ring the way a movie plays: fill steps in between, each packet
// copied out of the ring (the rest read directly). Arg: packet size.
void BM_PacketsThroughRing(benchmark::State& state) {
  static BenchFile file;
  StreamReader reader;
  if (!OpenFileReader(&reader, file.name.c_str(), 0)) {
    state.SkipWithError("no file");
    return;
  }
  reader.TryLockHook = AlwaysTaken;
  std::vector<unsigned char> ring(256 * 1024);
  reader.SetBuffer(&reader, ring.data(), ring.size(), kMovieBytes, 0);
  const auto packet = static_cast<std::uint32_t>(state.range(0));
  std::vector<unsigned char> out(packet);
  std::uint32_t position = 0;
  for (auto _ : state) {
    if (position + packet > kMovieBytes) position = 0;  // loop: a discarding seek
    while (FillPercent(reader) < 75 && reader.FillStep(&reader) > 0) {
    }
    benchmark::DoNotOptimize(reader.ReadFrame(&reader, 0, position, out.data(), packet));
    position += packet;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * packet);
  reader.CloseReader(&reader);
}
BENCHMARK(BM_PacketsThroughRing)->Arg(3000)->Arg(30000);

// One service turn over N clients that each want one unit per tick (the sound rule):
// the sorting and lock tries that the service thread pays every period.
void BM_ServiceTurn(benchmark::State& state) {
  Service* service = CreateService(kSoundServiceRate);
  if (!service) {
    state.SkipWithError("no service");
    return;
  }
  service->state = ServiceRunning;  // the thread stays suspended; this thread turns
  std::vector<ServiceClient> clients(static_cast<std::size_t>(state.range(0)));
  for (auto& c : clients) AddClient(service, &c, SoundPriority, [](ServiceClient* client, std::uint32_t t) { client->lastTick = t; });
  for (auto _ : state) ServiceTurn(service);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
  StopService(service);
  for (auto& c : clients) platform::DestroyRecursiveLock(c.lock);
}
BENCHMARK(BM_ServiceTurn)->Arg(1)->Arg(2)->Arg(16);

}  // namespace
}  // namespace zarn

BENCHMARK_MAIN();
