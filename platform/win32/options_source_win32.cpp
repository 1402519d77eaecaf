/*
 * Collects option text from the executable's string resource, the process command line and the
 * Windows profile, copying each into the caller's buffer, cut to fit and zero-terminated.
 */
#include <windows.h>

#include <cstring>

#include "platform/options_source.h"

namespace zarn::platform {

std::uint32_t ReadEmbeddedOptionText(char* buffer, std::uint32_t size) {
  if (size == 0) return 0;
  buffer[0] = 0;
  // String resource 1 holds the slot; LoadString copies at most size - 1 characters.
  int limit = static_cast<int>(size < kEmbeddedSlotSize ? size : kEmbeddedSlotSize);
  int n = ::LoadStringA(::GetModuleHandleA(nullptr), 1, buffer, limit);
  if (n <= 0) {
    buffer[0] = 0;
    return 0;
  }
  return static_cast<std::uint32_t>(std::strlen(buffer));
}

bool ReadProcessCommandTail(char* buffer, std::uint32_t size) {
  if (size == 0) return false;
  const char* line = ::GetCommandLineA();
  // Without a command line the tail is empty, and the call still returns true.
  const char* tail = line != nullptr ? SkipProgramName(line) : "";
  std::size_t n = std::strlen(tail);
  if (n > size - 1) n = size - 1;
  std::memcpy(buffer, tail, n);
  buffer[n] = 0;
  return true;
}

std::uint32_t ReadProfileOptionLine(char* buffer, std::uint32_t size) {
  if (size == 0) return 0;
  // Allows kProfileLineMax characters plus the terminator, or less if the buffer is smaller.
  DWORD limit = size < kProfileLineMax + 1 ? size : kProfileLineMax + 1;
  DWORD n = ::GetProfileStringA(kProfileSection, kProfileKey, "", buffer, limit);
  buffer[n < limit ? n : limit - 1] = 0;
  return static_cast<std::uint32_t>(std::strlen(buffer));
}

}  // namespace zarn::platform
