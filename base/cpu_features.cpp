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
int counterProbed = -1;  // -1 not yet, else 0 or 1

int widestForm = -1;
VectorForm formLimit = VectorForm256;

#if ZARN_X86
// Leaf 1 EDX, or 0 when the identification instruction is missing (a 32-bit processor
// whose flags register cannot toggle the identification bit).
unsigned FeatureBits(unsigned* ecxOut) {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid_max(0, nullptr) < 1) return 0;  // includes the flags-register test
  if (!__get_cpuid(1, &a, &b, &c, &d)) return 0;
  if (ecxOut) *ecxOut = c;
  return d;
}

bool HasWide256() {
  unsigned c = 0;
  FeatureBits(&c);
  const bool osSaves = (c & (1u << 27)) != 0 && (c & (1u << 28)) != 0;  // OSXSAVE, AVX
  if (!osSaves) return false;
  unsigned lo = 0, hi = 0;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  if ((lo & 6) != 6) return false;  // the system saves the wide registers
  unsigned a = 0, b = 0, d = 0;
  c = 0;
  if (__get_cpuid_max(0, nullptr) < 7) return false;
  __cpuid_count(7, 0, a, b, c, d);
  return (b & (1u << 5)) != 0;
}
#endif

}  // namespace

bool ProbeVectorUnit() {
#if ZARN_X86
  static const bool present = (FeatureBits(nullptr) & (1u << 23)) != 0;
  return present;
#else
  return false;
#endif
}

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
  if (counterProbed < 0) {
#if ZARN_X86
    // The time-stamp counter is present when leaf 1 says so; asking first avoids the
    // fault that reading it would raise on a processor without one.
    counterProbed = (FeatureBits(nullptr) & (1u << 4)) != 0 ? 1 : 0;
#else
    counterProbed = 0;
#endif
  }
  return counterProbed == 1;
}

std::uint64_t ReadCycleCounter() {
  if (counterInstalled) return installedCounter.read ? installedCounter.read(installedCounter.context) : 0;
#if ZARN_X86
  return __rdtsc();
#else
  return 0;
#endif
}

VectorForm WidestVectorForm() {
  if (widestForm < 0) {
#if ZARN_X86
    const unsigned d = FeatureBits(nullptr);
    widestForm = VectorForm64;
    if (d & (1u << 26)) widestForm = VectorForm128;
    if (widestForm == VectorForm128 && HasWide256()) widestForm = VectorForm256;
#else
    widestForm = VectorForm64;
#endif
  }
  return static_cast<VectorForm>(widestForm);
}

VectorForm ActiveVectorForm() {
  const VectorForm widest = WidestVectorForm();
  return widest < formLimit ? widest : formLimit;
}

void LimitVectorForm(VectorForm widest) { formLimit = widest; }

}  // namespace zarn
