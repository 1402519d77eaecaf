// The two raw clocks behind the MilliTimer.
#pragma once
#include <cstdint>

namespace zarn::platform {

// Frequency of the high-resolution counter in counts per second; 0 when there is none.
std::uint64_t HighResolutionFrequency();
std::uint64_t HighResolutionCounter();
// The multimedia timer: milliseconds since some start, wrapping at 2^32.
std::uint32_t MultimediaTimer();

}  // namespace zarn::platform
