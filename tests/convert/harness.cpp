/*
 * Fixes the process-wide state that conversions depend on: the cycle counter source, the CPU
 * feature mask and the default context's tuning. SetUp turns the counter off, a test may switch in
 * a ScriptedCounter for a scope, and its destructor turns the counter off again. The process has
 * one source, so only one ScriptedCounter may be live at a time.
 */
#include "tests/convert/harness.h"

#include <sstream>

namespace zarn::test {

std::string FirstDifference(const Surface& expected, const Surface& actual) {
  // Both surfaces must be built with the same sizes, as only the expected length bounds the loop.
  for (std::size_t i = 0; i < expected.bytes.size(); ++i) {
    if (expected.bytes[i] != actual.bytes[i]) {
      // Counts from row 0, past the 32 guard bytes and the misalignment; a negative result lies in
      // the leading guard and prints as row -1.
      const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(i) - 32 - expected.offset;
      std::ostringstream s;
      s << "byte " << at << " (row " << (at >= 0 ? at / expected.stride : -1) << ", column byte "
        << (at >= 0 ? at % expected.stride : at) << "): expected " << int(expected.bytes[i]) << ", got "
        << int(actual.bytes[i]);
      return s.str();
    }
  }
  return {};
}

bool FormatTakesAlpha(std::uint32_t format) { return format >= 5 && format <= 8; }

FamilyIndex FamilyFor(std::uint32_t format, bool hasAlpha) {
  switch (format) {
    case 1: return Family24;
    case 2: return Family24Reversed;
    case 3: return Family32;
    case 4: return Family32Reversed;
    case 5: return hasAlpha ? Family32Alpha : Family32;
    case 6: return hasAlpha ? Family32ReversedAlpha : Family32Reversed;
    case 7: return hasAlpha ? FamilyArgb4444 : Family16;
    case 8: return hasAlpha ? FamilyArgb1555 : Family16;
    case 13: return FamilyYuy2;
    case 14: return FamilyUyvy;
    default: return Family16;
  }
}

ScriptedCounter::ScriptedCounter(std::vector<std::uint32_t> costs) : costs_(std::move(costs)) {
  CycleCounterSource source{true, &ScriptedCounter::Read, this};
  SetCycleCounterSource(&source);
}

ScriptedCounter::~ScriptedCounter() {
  CycleCounterSource none{false, nullptr, nullptr};
  SetCycleCounterSource(&none);
}

std::uint64_t ScriptedCounter::Read(void* self) {
  auto* s = static_cast<ScriptedCounter*>(self);
  // Readings 2k and 2k + 1 share pair k, and the clock moves only on the second: costs {100, 90}
  // read 1000, 1100, 1100, 1190. An empty costs would divide by zero.
  const std::uint32_t pair = s->readings_ / 2;
  if (s->readings_++ % 2 == 1) s->now_ += s->costs_[pair % s->costs_.size()];
  return s->now_;
}

void ConversionTest::SetUp() {
  CycleCounterSource none{false, nullptr, nullptr};
  SetCycleCounterSource(&none);
  DestroyConversionContext(ctx);
  ctx = CreateConversionContext();
  ASSERT_NE(ctx, nullptr);
  ResetConversionTuning(DefaultConversionContext());
  LimitVectorForm(VectorForm512);
}

void ConversionTest::TearDown() {
  SetCycleCounterSource(nullptr);
  DestroyConversionContext(ctx);
  ctx = nullptr;
  ResetConversionTuning(DefaultConversionContext());
  LimitVectorForm(VectorForm512);
  RestoreChromaTables(DefaultConversionContext().tables);
}

std::vector<VectorForm> ConversionTest::VectorForms() {
  std::vector<VectorForm> forms;
  const CpuFlags before = CpuFeatureMask();
  // Opens the mask first so that a limit set by a test hides no form.
  SetCpuFeatureMask(CpuAllFeatures);
  if (ProbeVectorUnit()) {
    for (int f = VectorForm64; f < VectorFormCount; ++f) {
      if (ConvertVectorRoutines().forms[f]) forms.push_back(static_cast<VectorForm>(f));
    }
  }
  SetCpuFeatureMask(before);
  return forms;
}

}  // namespace zarn::test
