/*
 * Reads the Windows performance counter and its frequency, and the 32-bit millisecond timer, which
 * wraps about every 49.7 days.
 */
#include <windows.h>
#include <mmsystem.h>

#include "platform/clock.h"

namespace zarn::platform {

std::uint64_t HighResolutionFrequency() {
  LARGE_INTEGER f{};
  // Zero tells the caller that no frequency is available.
  if (!::QueryPerformanceFrequency(&f)) return 0;
  return static_cast<std::uint64_t>(f.QuadPart);
}

std::uint64_t HighResolutionCounter() {
  LARGE_INTEGER c{};
  ::QueryPerformanceCounter(&c);
  return static_cast<std::uint64_t>(c.QuadPart);
}

std::uint32_t MultimediaTimer() { return ::timeGetTime(); }

}  // namespace zarn::platform
