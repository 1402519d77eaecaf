#include "base/cpu_features.h"

#if defined(__i386__) || defined(__x86_64__)
#define ZARN_X86 1
#include <cpuid.h>
#include <x86intrin.h>
#endif

namespace zarn {

namespace {

CycleCounterSource installedCounter{};
bool counterInstalled = false;
std::atomic<CpuFlags> featureMask{CpuAllFeatures};

#if ZARN_X86
struct Leaf1 {
  unsigned ecx, edx;
};

// Leaf 1, or zeros when the identification instruction is missing (a 32-bit processor
// whose flags register cannot toggle the identification bit).
Leaf1 FeatureLeaf() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid_max(0, nullptr) < 1) return {0, 0};  // includes the flags-register test
  if (!__get_cpuid(1, &a, &b, &c, &d)) return {0, 0};
  return {c, d};
}

// The register state the system saves (XCR0), or 0 without OSXSAVE.
unsigned SavedRegisterState(unsigned ecx) {
  if ((ecx & (1u << 27)) == 0) return 0;
  unsigned lo = 0, hi = 0;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  return lo;
}

constexpr unsigned kWideState = 0x06;   // the 128-bit and the upper 256-bit halves
constexpr unsigned kMaskedState = 0xE0; // the mask registers and all 512 bits of 32 registers
// Leaf 7 EBX: F (16), DQ (17), BW (30), VL (31); ECX: VBMI (1).
constexpr unsigned kAvx512Ebx = (1u << 16) | (1u << 17) | (1u << 30) | (1u << 31);
constexpr unsigned kAvx512Ecx = 1u << 1;

CpuFlags Probe() {
  const Leaf1 leaf = FeatureLeaf();
  CpuFlags flags = 0;
  if (leaf.edx & (1u << 23)) flags |= CpuVectorUnit;
  if ((flags & CpuVectorUnit) && (leaf.edx & (1u << 26))) flags |= CpuSse2;
  const unsigned state = SavedRegisterState(leaf.ecx);
  if ((flags & CpuSse2) && (leaf.ecx & (1u << 28)) && (state & kWideState) == kWideState) {
    flags |= CpuAvx;
    if (__get_cpuid_max(0, nullptr) >= 7) {
      unsigned a = 0, b = 0, c = 0, d = 0;
      __cpuid_count(7, 0, a, b, c, d);
      if (b & (1u << 5)) flags |= CpuAvx2;
      if ((flags & CpuAvx2) && (state & kMaskedState) == kMaskedState && (b & kAvx512Ebx) == kAvx512Ebx &&
          (c & kAvx512Ecx) == kAvx512Ecx) {
        flags |= CpuAvx512;
      }
    }
  }
  return flags;
}

bool ProbeTimeStampCounter() {
  // Present when leaf 1 says so; asking first avoids the fault that reading it would
  // raise on a processor without one.
  return (FeatureLeaf().edx & (1u << 4)) != 0;
}
#elif defined(ZARN_WASM_SIMD)
// Built in: the module would not have loaded without them.
CpuFlags Probe() { return CpuVectorUnit | CpuSse2; }
bool ProbeTimeStampCounter() { return false; }
#else
CpuFlags Probe() { return 0; }
bool ProbeTimeStampCounter() { return false; }
#endif

}  // namespace

CpuFlags ProbedCpuFeatures() {
  static const CpuFlags probed = Probe();
  return probed;
}

CpuFlags CpuFeatures() { return ProbedCpuFeatures() & featureMask.load(std::memory_order_relaxed); }

void SetCpuFeatureMask(CpuFlags mask) {
  featureMask.store(mask, std::memory_order_relaxed);
  cpuFeatureGeneration.fetch_add(1, std::memory_order_acq_rel);
}

CpuFlags CpuFeatureMask() { return featureMask.load(std::memory_order_relaxed); }

bool ProbeVectorUnit() { return (CpuFeatures() & CpuVectorUnit) != 0; }

void SetCycleCounterSource(const CycleCounterSource* source) {
  if (source) {
    installedCounter = *source;
    counterInstalled = true;
  } else {
    installedCounter = {};
    counterInstalled = false;
  }
}

bool ProbeCycleCounter() {
  if (counterInstalled) return installedCounter.available && installedCounter.read;
  static const bool present = ProbeTimeStampCounter();
  return present;
}

std::uint64_t ReadCycleCounter() {
  if (counterInstalled) return installedCounter.read ? installedCounter.read(installedCounter.context) : 0;
#if ZARN_X86
  return __rdtsc();
#else
  return 0;
#endif
}

}  // namespace zarn
