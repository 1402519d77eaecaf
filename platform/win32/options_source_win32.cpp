#include <windows.h>

#include <cstring>
#include <new>

#include "platform/options_source.h"
#include "platform/wide_name.h"

namespace zarn::platform {

using win32::Utf8FromWide;

std::uint32_t ReadEmbeddedOptionText(char* buffer, std::uint32_t size) {
  if (size == 0) return 0;
  buffer[0] = 0;
  // String resource 1 holds the slot, in UTF-16 as every string resource; LoadStringW with
  // no room given hands out the resource's own text (not zero-terminated) and its length.
  const wchar_t* slot = nullptr;
  const int units = ::LoadStringW(::GetModuleHandleW(nullptr), 1, reinterpret_cast<LPWSTR>(&slot), 0);
  if (units <= 0 || slot == nullptr) return 0;
  std::uint32_t n = static_cast<std::uint32_t>(units);
  for (std::uint32_t i = 0; i < n; ++i) {
    if (slot[i] == 0) n = i;  // the text stops at a zero, as a C string would
  }
  if (n > kEmbeddedSlotSize - 1) n = kEmbeddedSlotSize - 1;
  Utf8FromWide(slot, n, buffer, size);
  return static_cast<std::uint32_t>(std::strlen(buffer));
}

bool ReadProcessCommandTail(char* buffer, std::uint32_t size, std::uint32_t* length) {
  *length = 0;
  if (size == 0) return false;
  buffer[0] = 0;
  const wchar_t* line = ::GetCommandLineW();
  if (line == nullptr) return true;
  // The whole line in UTF-8 first: the program name is skipped by the same rule as
  // everywhere, on the text the player will read.
  const std::uint32_t units = static_cast<std::uint32_t>(std::wcslen(line));
  const std::uint32_t bytes = Utf8FromWide(line, units, nullptr, 0);
  char* whole = new (std::nothrow) char[std::size_t{bytes} + 1];
  if (whole == nullptr) return true;
  Utf8FromWide(line, units, whole, bytes + 1);
  const char* tail = SkipProgramName(whole);
  const std::size_t n = std::strlen(tail);
  *length = static_cast<std::uint32_t>(n);
  // Cut at a whole character: never in the middle of one's bytes.
  std::size_t keep = n < size - 1 ? n : size - 1;
  if (keep < n) {
    while (keep > 0 && (static_cast<unsigned char>(tail[keep]) & 0xC0) == 0x80) --keep;
  }
  std::memcpy(buffer, tail, keep);
  buffer[keep] = 0;
  delete[] whole;
  return true;
}

std::uint32_t ReadProfileOptionLine(char* buffer, std::uint32_t size) {
  if (size == 0) return 0;
  buffer[0] = 0;
  const win32::WideText section(kProfileSection), key(kProfileKey);
  // The function tells no length: a line that fills the room may be longer, so the room
  // grows until it holds the line (or a line far beyond anything the player takes).
  for (DWORD room = 512; room <= 32768; room *= 2) {
    wchar_t* line = new (std::nothrow) wchar_t[room];
    if (line == nullptr) return 0;
    const DWORD units = ::GetProfileStringW(section.c_str(), key.c_str(), L"", line, room);
    if (units + 1 < room || room == 32768) {
      const std::uint32_t bytes = Utf8FromWide(line, units, buffer, size);
      delete[] line;
      return bytes;
    }
    delete[] line;
  }
  return 0;
}

}  // namespace zarn::platform
