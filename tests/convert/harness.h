// Helpers of the conversion tests: destination buffers, the family for a format, a
// scripted cycle counter, and a fixture that puts the conversion state in a known place.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "convert/colour_tables.h"
#include "convert/conversion_context.h"
#include "convert/converter_family.h"
#include "base/cpu_features.h"
#include "convert/vector_forms.h"
#include "tests/convert/reference.h"

namespace zarn::test {

// A destination with guard bytes all round, filled with a pattern so that untouched
// bytes show.
struct Surface {
  std::uint32_t rows = 0;
  std::ptrdiff_t stride = 0;  // bytes per row, positive
  std::uint32_t offset = 0;   // extra bytes before row 0, to misalign the destination
  std::vector<std::uint8_t> bytes;

  Surface(std::uint32_t rowCount, std::ptrdiff_t rowBytes, std::uint32_t misalign) : rows(rowCount), stride(rowBytes),
      offset(misalign), bytes(static_cast<std::size_t>(rowCount) * rowBytes + misalign + 64, 0xCD) {}
  // The destination for a top-down (pitch > 0) or bottom-up (pitch < 0) view, with the
  // caller's y = 0 row first.
  std::uint8_t* Start(bool bottomUp) {
    std::uint8_t* base = bytes.data() + 32 + offset;
    return bottomUp ? base + (rows - 1) * stride : base;
  }
  std::ptrdiff_t Pitch(bool bottomUp) const { return bottomUp ? -stride : stride; }
  std::uint8_t* Lowest() { return bytes.data() + 32 + offset; }
};

// Where two buffers first differ, or an empty text.
std::string FirstDifference(const Surface& expected, const Surface& actual);

// The family a format converts through (the dispatch table of the copy operation).
FamilyIndex FamilyFor(std::uint32_t format, bool hasAlpha);
bool FormatTakesAlpha(std::uint32_t format);

// A cycle counter whose readings the test scripts: each timing is a pair of readings,
// and pair k lasts costs[k % costs.size()].
class ScriptedCounter {
 public:
  explicit ScriptedCounter(std::vector<std::uint32_t> costs);
  ~ScriptedCounter();
  std::uint32_t Readings() const { return readings_; }

 private:
  static std::uint64_t Read(void* self);
  std::vector<std::uint32_t> costs_;
  std::uint64_t now_ = 1000;
  std::uint32_t readings_ = 0;
};

// Allows the vector forms up to widest through the feature mask.
inline void LimitVectorForm(VectorForm widest) { SetCpuFeatureMask(VectorFormMask(widest)); }

// Conversion state in a known place: no cycle counter (so the destination-aligning head
// and the buffered doubling are used), a fresh context of the test's own (ctx) and the
// process-wide one with their votes cleared, every vector form allowed.
class ConversionTest : public ::testing::Test {
 public:
  // The vector forms this processor runs (none where there is no vector unit).
  static std::vector<VectorForm> VectorForms();

 protected:
  void SetUp() override;
  void TearDown() override;

  ConversionContext* ctx = nullptr;
};

}  // namespace zarn::test
