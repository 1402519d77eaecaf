/*
 * Carries text between the program's UTF-8 and the UTF-16 of Windows calls. A WideText keeps short
 * text in inline_ and longer text on the heap, with ok_ telling whether room was found. A
 * WideFileName is filled the same way, then rewritten in the "\\?\" form when its full path is too
 * long for the plain one. The functions at the end go the other way, to UTF-8 in the caller's
 * buffer.
 */
#include "platform/wide_name.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "platform/wide_text.h"

namespace zarn::platform::win32 {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wide characters are UTF-16 units");

namespace {

char16_t* Units(wchar_t* text) { return reinterpret_cast<char16_t*>(text); }

// Full paths at least this long go the "\\?\" way: a folder's name must leave room for
// an 8.3 file name below MAX_PATH.
constexpr std::uint32_t kLongPath = MAX_PATH - 12;

bool HasPrefix(const wchar_t* text, const wchar_t* prefix) {
  return std::wcsncmp(text, prefix, std::wcslen(prefix)) == 0;
}

}  // namespace

WideText::WideText(std::string_view utf8) {
  const std::size_t units = platform::WideFromUtf8(utf8, nullptr, 0);
  if (units >= 0x7FFFFFFF || !Reserve(static_cast<std::uint32_t>(units))) return;
  platform::WideFromUtf8(utf8, Units(text_), units);
  size_ = static_cast<std::uint32_t>(units);
  text_[size_] = 0;
}

WideText::~WideText() {
  if (text_ != inline_) delete[] text_;
}

// Drops the old text before making room, so a source given to Take must not lie in text_. When the
// allocation fails the object is left empty, on inline_, with ok_ false.
bool WideText::Reserve(std::uint32_t units) {
  if (text_ != inline_) delete[] text_;
  text_ = inline_;
  size_ = 0;
  inline_[0] = 0;
  if (units < MAX_PATH) return ok_ = true;
  wchar_t* room = new (std::nothrow) wchar_t[std::size_t{units} + 1];
  if (room == nullptr) return ok_ = false;
  text_ = room;
  text_[0] = 0;
  return ok_ = true;
}

void WideText::Take(const wchar_t* wide, std::uint32_t units) {
  if (!Reserve(units)) return;
  std::memcpy(text_, wide, std::size_t{units} * sizeof(wchar_t));
  size_ = units;
  text_[size_] = 0;
}

WideFileName::WideFileName(const char* utf8) : WideText(std::string_view(utf8 != nullptr ? utf8 : "")) {
  UseLongFormWhenLong();
}

WideFileName::WideFileName(std::wstring_view wide) {
  if (wide.size() >= 0x7FFFFFFF) {
    ok_ = false;
    return;
  }
  Take(wide.data(), static_cast<std::uint32_t>(wide.size()));
  UseLongFormWhenLong();
}

void WideFileName::UseLongFormWhenLong() {
  if (!ok_ || size_ == 0 || HasPrefix(text_, L"\\\\?\\") || HasPrefix(text_, L"\\\\.\\")) return;
  const DWORD needed = ::GetFullPathNameW(text_, 0, nullptr, nullptr);
  // needed counts the closing zero: a full path of 247 units gives 248 and stays as written, one
  // of 248 gives 249 and goes on.
  if (needed == 0 || needed <= kLongPath) return;  // short (or not a path at all): as written
  // "\\?\" plus the full path; "\\server\share\..." becomes "\\?\UNC\server\share\...".
  wchar_t* full = new (std::nothrow) wchar_t[std::size_t{needed} + 8];
  if (full == nullptr) {
    // Reserve sets ok_ to true, so the failure has to be noted after it.
    Reserve(0);
    ok_ = false;
    return;
  }
  std::memcpy(full, L"\\\\?\\", 4 * sizeof(wchar_t));
  const DWORD got = ::GetFullPathNameW(text_, needed, full + 4, nullptr);
  // The full path can grow between the two calls if the current directory changes; the name then
  // stays as written.
  if (got == 0 || got >= needed) {
    delete[] full;
    return;
  }
  std::uint32_t units = 4 + got;
  if (full[4] == L'\\' && full[5] == L'\\') {
    // Drop one of the two leading backslashes and put "UNC" in its place.
    std::memmove(full + 8, full + 6, std::size_t{got - 2} * sizeof(wchar_t));
    // Done after the move, as these units cover the first two of the server's name. For "\\srv\a"
    // got is 7 and units becomes 13.
    std::memcpy(full + 4, L"UNC\\", 4 * sizeof(wchar_t));
    units = 4 + 4 + (got - 2);
  }
  Take(full, units);
  delete[] full;
}

// Returns the bytes the whole text needs, without the zero, even when fewer fit; size 0 only
// measures.
std::uint32_t Utf8FromWide(const wchar_t* wide, std::uint32_t units, char* buffer, std::uint32_t size) {
  const std::u16string_view text(reinterpret_cast<const char16_t*>(wide), units);
  if (size == 0) return static_cast<std::uint32_t>(platform::Utf8FromWide(text, nullptr, 0));
  std::size_t written = 0;
  const std::size_t needed = platform::Utf8FromWide(text, buffer, size - 1, &written);
  buffer[written] = 0;
  return static_cast<std::uint32_t>(needed);
}

void SystemErrorText(DWORD code, char* buffer, std::uint32_t size) {
  if (size == 0) return;
  wchar_t words[512];
  const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                        words, sizeof words / sizeof words[0], nullptr);
  DWORD end = length;
  while (end > 0 && (words[end - 1] == L'\r' || words[end - 1] == L'\n' || words[end - 1] == L' ' ||
                     words[end - 1] == L'.')) {
    --end;
  }
  // Reached both when Windows gives no text for the code and when trimming leaves nothing.
  if (end == 0) {
    std::snprintf(buffer, size, "system error %lu", static_cast<unsigned long>(code));
    return;
  }
  Utf8FromWide(words, end, buffer, size);
}

}  // namespace zarn::platform::win32
