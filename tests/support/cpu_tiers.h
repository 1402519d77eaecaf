// The instruction-set tiers a test runs each vector form through: the portable path,
// then each wider form this processor has, narrowed by the feature mask.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/cpu_features.h"

namespace zarn::test {

// The masks of the tiers this processor runs, narrowest (portable) first, each giving
// a different CpuFeatures().
inline std::vector<CpuFlags> CpuTiers() {
  const CpuFlags probed = ProbedCpuFeatures();
  std::vector<CpuFlags> tiers{0};
  CpuFlags mask = 0;
  for (const CpuFlags next : {CpuVectorUnit, CpuSse2, CpuAvx, CpuAvx2, CpuAvx512}) {
    mask |= next;
    if ((probed & mask) != (probed & tiers.back())) tiers.push_back(mask);
  }
  if ((probed & CpuAllFeatures) != (probed & tiers.back())) tiers.push_back(CpuAllFeatures);
  return tiers;
}

inline std::string TierName(CpuFlags tier) { return "feature mask " + std::to_string(tier); }

// Narrows the features for the lifetime of the object.
class ScopedCpuMask {
 public:
  explicit ScopedCpuMask(CpuFlags mask) : before_(CpuFeatureMask()) { SetCpuFeatureMask(mask); }
  ~ScopedCpuMask() { SetCpuFeatureMask(before_); }
  ScopedCpuMask(const ScopedCpuMask&) = delete;
  ScopedCpuMask& operator=(const ScopedCpuMask&) = delete;

 private:
  CpuFlags before_;
};

}  // namespace zarn::test
