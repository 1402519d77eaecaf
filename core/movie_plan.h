// A staggered memory plan: blocks collected in order and then taken in one
// allocation. Each block is padded so that the blocks' starting addresses fall on
// different cache sets: a block of s bytes takes r = s rounded up to 16, plus
// pad = ((T / 32 - r / 32 + 1) mod 32) x 32, with T the plan's total before it.
#pragma once
#include <cstdint>

namespace zarn {

class MemoryPlan {
 public:
  // Adds a block and answers its offset from the start of the plan.
  std::uint64_t Add(std::uint64_t size);
  // Bytes of the whole plan.
  std::uint64_t total() const { return total_; }
  // True when the plan fits an allocation (below 4 GiB with room for a head).
  bool fits(std::uint64_t head) const { return total_ + head < 0xFFFFFFF0u; }

 private:
  std::uint64_t total_ = 0;
};

}  // namespace zarn
