// The processor's features: the tiers imply each other, the mask narrows what the areas
// see, and a routine table fills itself again after the mask changes.
#include "base/cpu_features.h"

#include <gtest/gtest.h>

namespace zarn {
namespace {

TEST(CpuFeatures, EachTierImpliesTheOnesBelow) {
  const CpuFlags f = ProbedCpuFeatures();
  EXPECT_TRUE(!(f & CpuAvx512) || (f & CpuAvx2));
  EXPECT_TRUE(!(f & CpuAvx2) || (f & CpuAvx));
  EXPECT_TRUE(!(f & CpuAvx) || (f & CpuSse2));
  EXPECT_TRUE(!(f & CpuSse2) || (f & CpuVectorUnit));
#if defined(__x86_64__)
  EXPECT_EQ(f & (CpuVectorUnit | CpuSse2), CpuVectorUnit | CpuSse2);  // every 64-bit x86 has both
#endif
}

struct Recorded {
  CpuFlags flags;
  int fills;
};

int fills = 0;
void FillRecorded(Recorded& t, CpuFlags flags) {
  t.flags = flags;
  t.fills = ++fills;
}

TEST(CpuFeatures, TheMaskNarrowsTheFeaturesAndTablesFollowIt) {
  static constinit RoutineTable<Recorded> table(&FillRecorded);
  const int first = table.Get().fills;
  EXPECT_EQ(table.Get().fills, first);  // filled once while the mask stays
  EXPECT_EQ(table.Get().flags, ProbedCpuFeatures());

  SetCpuFeatureMask(0);
  EXPECT_EQ(CpuFeatures(), 0u);
  EXPECT_FALSE(ProbeVectorUnit());
  EXPECT_EQ(table.Get().flags, 0u);
  EXPECT_EQ(table.Get().fills, first + 1);

  SetCpuFeatureMask(CpuVectorUnit);
  EXPECT_EQ(CpuFeatures(), ProbedCpuFeatures() & CpuVectorUnit);
  EXPECT_EQ(table.Get().flags, ProbedCpuFeatures() & CpuVectorUnit);

  SetCpuFeatureMask(CpuAllFeatures);
  EXPECT_EQ(CpuFeatureMask(), CpuAllFeatures);
  EXPECT_EQ(table.Get().flags, ProbedCpuFeatures());
  EXPECT_EQ(ProbeVectorUnit(), (ProbedCpuFeatures() & CpuVectorUnit) != 0);
}

}  // namespace
}  // namespace zarn
