// What the processor offers: the instruction sets the vector code of every area is
// built for, probed once, the time-stamp (cycle) counter the conversion's self-tuning
// measures with, and a mask that narrows what the areas may use.
//
// Each area keeps a small table of routines filled from CpuFeatures() tier by tier
// (RoutineTable below), so that vector code is picked the same way everywhere; tests
// and benchmarks set the mask to run the portable path or a narrower form.
#pragma once
#include <atomic>
#include <cstdint>

namespace zarn {

using CpuFlags = std::uint32_t;

// The instruction sets, each implying the ones before it where the areas use them. A
// WebAssembly module built with its 128-bit vectors reports the first two: its vector
// forms take 64-bit and 128-bit steps.
inline constexpr CpuFlags CpuVectorUnit = 1u << 0;  // 64-bit integer vectors (leaf 1, EDX bit 23)
inline constexpr CpuFlags CpuSse2 = 1u << 1;        // 128-bit integer and float vectors
inline constexpr CpuFlags CpuAvx = 1u << 2;         // 256-bit float vectors, saved by the system
inline constexpr CpuFlags CpuAvx2 = 1u << 3;        // 256-bit integer vectors
// 512-bit integer vectors with byte and word lanes, mask registers, the narrower
// lengths and byte permutes (the F, BW, DQ, VL and VBMI subsets), saved by the system.
inline constexpr CpuFlags CpuAvx512 = 1u << 4;
inline constexpr CpuFlags CpuAllFeatures = 0xFFFFFFFFu;

// What the processor reports, probed on the first call only (0 on processors other
// than x86 and WebAssembly with vectors, and on a 32-bit processor without the
// identification instruction).
CpuFlags ProbedCpuFeatures();
// The probed features as narrowed by the mask: what the areas may use.
CpuFlags CpuFeatures();

// Narrows CpuFeatures() to probed & mask (CpuAllFeatures lifts it). The areas fill
// their tables again at their next use. For tests and benchmarks: change the mask only
// while no decode or conversion runs.
void SetCpuFeatureMask(CpuFlags mask);
CpuFlags CpuFeatureMask();

// Counts the mask changes, so that a table knows when to fill itself again.
inline std::atomic<std::uint32_t> cpuFeatureGeneration{0};

// The 64-bit integer vector unit that the conversion's vector path needs: the
// identification instruction exists and its feature leaf 1 reports the instruction set
// (bit 23 of EDX). Probed once; the mask applies.
bool ProbeVectorUnit();

// The cycle counter the self-tuning votes measure with. By default the processor's
// time-stamp counter, probed once; tests put in a scripted one.
struct CycleCounterSource {
  bool available;                       // false: behave as on a processor without one
  std::uint64_t (*read)(void* context); // may be null when not available
  void* context;
};
// Replaces the counter (null = the processor's again).
void SetCycleCounterSource(const CycleCounterSource* source);
// Whether a counter can be read; the processor's is probed on the first call only.
bool ProbeCycleCounter();
std::uint64_t ReadCycleCounter();

// A table of routines filled from the features: at first use, and again after the
// mask has changed. Fill starts from the portable routines and stops at the first
// instruction set the flags lack. Keep one per area at namespace scope, constant-
// initialized, and read it through Get() (cheap: two loads and a comparison):
//   constinit RoutineTable<MyRoutines> myRoutines(&FillMyRoutines);
template <class Table>
class RoutineTable {
 public:
  using Filler = void (*)(Table& table, CpuFlags flags);
  constexpr explicit RoutineTable(Filler fill) : fill_(fill) {}

  const Table& Get() {
    if (generation_.load(std::memory_order_acquire) != cpuFeatureGeneration.load(std::memory_order_acquire)) Refill();
    return table_;
  }

 private:
  // Threads that meet an unfilled table at once fill it one after the other; the ones
  // that come second find it filled. (Filling again after a mask change while another
  // thread reads the table is not allowed: see SetCpuFeatureMask.) Kept out of line, so
  // that Get() stays small in the loops that call it.
#if defined(__GNUC__)
  __attribute__((noinline, cold))
#endif
  void Refill() {
    while (filling_.test_and_set(std::memory_order_acquire)) {
    }
    const std::uint32_t generation = cpuFeatureGeneration.load(std::memory_order_acquire);
    if (generation_.load(std::memory_order_relaxed) != generation) {
      fill_(table_, CpuFeatures());
      generation_.store(generation, std::memory_order_release);
    }
    filling_.clear(std::memory_order_release);
  }

  Filler fill_;
  Table table_{};
  std::atomic<std::uint32_t> generation_{0xFFFFFFFFu};
  std::atomic_flag filling_;
};

}  // namespace zarn
