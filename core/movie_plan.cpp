#include "core/movie_plan.h"

namespace zarn {

std::uint64_t MemoryPlan::Add(std::uint64_t size) {
  const std::uint64_t rounded = (size + 15) & ~std::uint64_t{15};
  // Taken modulo 32 the difference is the same in any unsigned width.
  const std::uint64_t pad = ((total_ / 32 - rounded / 32 + 1) % 32) * 32;
  const std::uint64_t offset = total_;
  total_ += rounded + pad;
  return offset;
}

}  // namespace zarn
