// UTF-8 texts and file names for the wide Windows functions, and their answers back in
// UTF-8. For the Windows side of the program only.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string_view>

namespace zarn::platform::win32 {

// A UTF-8 text as a zero-terminated UTF-16 string; short texts need no memory of their own.
class WideText {
 public:
  explicit WideText(std::string_view utf8);
  ~WideText();
  WideText(const WideText&) = delete;
  WideText& operator=(const WideText&) = delete;

  // False when the memory for a long text could not be had (c_str() is then empty).
  bool ok() const { return ok_; }
  const wchar_t* c_str() const { return text_; }
  std::uint32_t size() const { return size_; }

 protected:
  WideText() = default;
  // Room for units and a terminator; false (and an empty text) when there is none.
  bool Reserve(std::uint32_t units);
  void Take(const wchar_t* wide, std::uint32_t units);

  wchar_t inline_[MAX_PATH] = {};
  wchar_t* text_ = inline_;
  std::uint32_t size_ = 0;
  bool ok_ = true;
};

// A UTF-8 file name as the wide file functions take it: as written while its full path is
// short (so that devices such as NUL and CON and the usual spellings keep their meaning),
// otherwise that full path in its "\\?\" form, which has no length limit. A name written
// in the "\\?\" or "\\.\" form is taken as it is.
class WideFileName : public WideText {
 public:
  explicit WideFileName(const char* utf8);
  // A name the system gave in UTF-16, by the same rule.
  explicit WideFileName(std::wstring_view wide);

 private:
  void UseLongFormWhenLong();
};

// Converts a wide text into buffer as UTF-8 (zero-terminated, cut at a whole character
// when it does not fit); returns the bytes the whole text needs, terminator left out.
std::uint32_t Utf8FromWide(const wchar_t* wide, std::uint32_t units, char* buffer, std::uint32_t size);

// The system's words for an error code, in UTF-8, without their full stop and line end
// (callers add their own), into buffer; "system error N" when the system has none.
void SystemErrorText(DWORD code, char* buffer, std::uint32_t size);

}  // namespace zarn::platform::win32
