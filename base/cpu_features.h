// What the processor offers the conversion: the 64-bit integer vector unit, the
// time-stamp (cycle) counter, and the wider vector forms used for the same arithmetic.
#pragma once
#include <cstdint>

namespace zarn {

// Probes the identification instruction: true when it exists and its feature leaf 1
// reports the 64-bit integer vector instruction set (bit 23 of EDX). False on other
// processors.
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

// The vector forms of the row routines. Each gives the same bytes; the wider ones are
// faster on processors that have them.
enum VectorForm : int {
  VectorForm64 = 0,   // the 64-bit vector unit
  VectorForm128 = 1,  // 128-bit integer vectors
  VectorForm256 = 2,  // 256-bit integer vectors
};
// The widest form this processor runs (VectorForm64 when it has only the 64-bit unit).
VectorForm WidestVectorForm();
// The form the vector routines use: the widest available, capped by LimitVectorForm.
VectorForm ActiveVectorForm();
// Caps the form in use (for comparisons and tests); VectorForm256 removes the cap.
void LimitVectorForm(VectorForm widest);

}  // namespace zarn
