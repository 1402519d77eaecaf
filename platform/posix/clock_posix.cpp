/*
 * Reads the system's monotonic clock as nanosecond ticks, matched by a fixed frequency, and as a
 * coarser millisecond count.
 */
#include <time.h>

#include "platform/clock.h"

namespace zarn::platform {

std::uint64_t HighResolutionFrequency() { return 1000000000ULL; }

std::uint64_t HighResolutionCounter() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000ULL + static_cast<std::uint64_t>(ts.tv_nsec);
}

std::uint32_t MultimediaTimer() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  // The narrowing wraps the count about every 49.7 days, so differences need unsigned 32-bit
  // arithmetic.
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ts.tv_sec) * 1000ULL +
                                    static_cast<std::uint64_t>(ts.tv_nsec) / 1000000ULL);
}

}  // namespace zarn::platform
