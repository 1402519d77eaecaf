/*
 * Finds option text in two places: a fixed slot inside the executable's own data, and one key of
 * an INI file in the user's configuration directory. ReadProfileOptionLine builds the path and
 * passes it to ReadIniValue, which cuts the file into lines and feeds them to an IniLookup until
 * the key turns up. The lookup remembers between lines whether it is in the wanted section, so
 * lines must arrive in file order. The length reported for an INI value is that of the whole value
 * and may exceed what the buffer holds.
 */
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/options_source.h"

namespace zarn::platform {

namespace {

constexpr std::uint32_t kSlotBytes = kEmbeddedMarkerSize + kEmbeddedSlotSize;

// Evaluated at compile time, as constinit demands, so the marker and padding stand in the
// executable's data before any code runs.
constexpr std::array<char, kSlotBytes> EmptySlot() {
  std::array<char, kSlotBytes> slot{};
  for (std::uint32_t i = 0; i < kEmbeddedMarkerSize; ++i) slot[i] = EmbeddedMarkerByte(i);
  for (std::uint32_t i = kEmbeddedMarkerSize; i < kSlotBytes; ++i) slot[i] = '~';
  return slot;
}

}  // namespace

// The embedded option slot: the marker, then 512 bytes of text padded with '~'. A packaging
// step rewrites the text in a copy of the executable, so the bytes are writable data kept by
// the linker and read through a volatile pointer: the compiler must not fold them.
[[gnu::used]] constinit std::array<char, kSlotBytes> zarnEmbeddedOptionSlot = EmptySlot();

std::uint32_t ReadEmbeddedOptionText(char* buffer, std::uint32_t size) {
  if (size == 0) return 0;
  const volatile char* text = zarnEmbeddedOptionSlot.data() + kEmbeddedMarkerSize;
  // Leaves room for the terminator and stays inside the slot: with a 512-byte slot, size 100 gives
  // 99 and size 4096 gives 511. The '~' padding is not stripped here; copying ends at a zero byte
  // or at this limit.
  std::uint32_t limit = size - 1 < kEmbeddedSlotSize - 1 ? size - 1 : kEmbeddedSlotSize - 1;
  std::uint32_t n = 0;
  while (n < limit) {
    char c = text[n];
    if (c == 0) break;
    buffer[n++] = c;
  }
  buffer[n] = 0;
  return n;
}

// Reports on this platform that there is no raw command tail: the text is emptied, the length
// zeroed and the result is false. length must not be null.
bool ReadProcessCommandTail(char* buffer, std::uint32_t size, std::uint32_t* length) {
  if (size != 0) buffer[0] = 0;
  *length = 0;
  return false;
}

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Folds ASCII letters only, so matching does not depend on the locale.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Compares without regard to case. a is a piece of a line with no terminator, hence its explicit
// length; b is zero-terminated.
bool SameName(const char* a, std::size_t aLength, const char* b) {
  std::size_t bLength = std::strlen(b);
  if (aLength != bLength) return false;
  for (std::size_t i = 0; i < aLength; ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

// Cuts blanks off both ends of [begin, end).
void TrimRange(const char*& begin, const char*& end) {
  while (begin < end && IsSpace(*begin)) ++begin;
  while (end > begin && IsSpace(end[-1])) --end;
}

// Lines longer than this are cut; no sensible profile line comes near it.
constexpr std::size_t kLineCapacity = 1024;

class IniLookup {
 public:
  IniLookup(const char* section, const char* key, char* buffer, std::uint32_t size)
      : section_(section), key_(key), buffer_(buffer), size_(size) {}

  // Handles one line (without its line feed; `beyond` more bytes of it were not kept);
  // true once the key was found.
  bool TakeLine(const char* line, std::size_t length, std::size_t beyond) {
    const char* begin = line;
    const char* end = line + length;
    TrimRange(begin, end);
    // Comment signs count only at the start of a line; a ';' after a value stays part of the
    // value.
    if (begin == end || *begin == ';' || *begin == '#') return false;
    if (*begin == '[') {
      const char* close = static_cast<const char*>(std::memchr(begin, ']', static_cast<std::size_t>(end - begin)));
      // A header without its ']' is skipped and leaves the current section as it was.
      if (close == nullptr) return false;
      const char* nameBegin = begin + 1;
      const char* nameEnd = close;
      TrimRange(nameBegin, nameEnd);
      // Every complete header sets the flag anew, so another section ends the search and a
      // repeated one resumes it. Text after the ']' is ignored.
      inSection_ = SameName(nameBegin, static_cast<std::size_t>(nameEnd - nameBegin), section_);
      return false;
    }
    if (!inSection_) return false;
    // The first '=' divides the line: "a=b=c" is key "a" with value "b=c".
    const char* equals = static_cast<const char*>(std::memchr(begin, '=', static_cast<std::size_t>(end - begin)));
    if (equals == nullptr) return false;
    const char* keyBegin = begin;
    const char* keyEnd = equals;
    TrimRange(keyBegin, keyEnd);
    if (!SameName(keyBegin, static_cast<std::size_t>(keyEnd - keyBegin), key_)) return false;
    const char* value = equals + 1;
    const char* valueEnd = end;
    TrimRange(value, valueEnd);
    // Takes off one matching pair of quotes after trimming, so blanks inside them survive. The
    // length test keeps a lone quote from serving as both ends.
    if (valueEnd - value >= 2 && (*value == '"' || *value == '\'') && valueEnd[-1] == *value) {
      ++value;
      --valueEnd;
    }
    std::size_t n = static_cast<std::size_t>(valueEnd - value);
    // Recorded before the cut below: a 300-byte value in a 256-byte buffer stores 255 bytes and
    // reports 300.
    whole_ = n + beyond;
    // Needs size_ of at least 1, or the subtraction would wrap; ReadIniValue turns zero away
    // before making the lookup.
    if (n > size_ - 1) n = size_ - 1;
    std::memcpy(buffer_, value, n);
    buffer_[n] = 0;
    return true;
  }

  // The length of the whole value found, with what was not kept of a long line.
  std::size_t whole() const { return whole_; }

 private:
  const char* section_;
  const char* key_;
  char* buffer_;
  std::uint32_t size_;
  std::size_t whole_ = 0;
  bool inSection_ = false;
};

}  // namespace

bool ReadIniValue(const char* path, const char* section, const char* key, char* buffer,
                  std::uint32_t size, std::uint32_t* length) {
  if (length != nullptr) *length = 0;
  if (size == 0) return false;
  buffer[0] = 0;
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  IniLookup lookup(section, key, buffer, size);
  char chunk[4096];
  char line[kLineCapacity];
  // Both counts outlive a chunk, so a line split between two reads is put together again.
  std::size_t lineLength = 0, beyond = 0;
  bool found = false;
  for (;;) {
    std::size_t got = std::fread(chunk, 1, sizeof chunk, file);
    if (got == 0) break;
    for (std::size_t i = 0; i < got && !found; ++i) {
      // The file is read as bytes, so a '\r' before the line feed reaches TakeLine, which trims it
      // as a blank.
      if (chunk[i] == '\n') {
        found = lookup.TakeLine(line, lineLength, beyond);
        lineLength = beyond = 0;
      } else if (lineLength < kLineCapacity) {
        line[lineLength++] = chunk[i];
      } else {
        ++beyond;
      }
    }
    if (found) break;
  }
  // The last line may lack a line feed and is still waiting in the line buffer.
  if (!found && lineLength != 0) found = lookup.TakeLine(line, lineLength, beyond);
  std::fclose(file);
  if (!found) buffer[0] = 0;
  if (found && length != nullptr) {
    const std::size_t whole = lookup.whole();
    *length = whole < 0xFFFFFFFFu ? static_cast<std::uint32_t>(whole) : 0xFFFFFFFFu;
  }
  return found;
}

std::uint32_t ReadProfileOptionLine(char* buffer, std::uint32_t size) {
  if (size == 0) return 0;
  buffer[0] = 0;
  char path[4096];
  const char* config = std::getenv("XDG_CONFIG_HOME");
  int written;
  // An empty XDG_CONFIG_HOME counts as unset and falls back to HOME.
  if (config != nullptr && config[0] != 0) {
    written = std::snprintf(path, sizeof path, "%s/zarnplay.ini", config);
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == 0) return 0;
    written = std::snprintf(path, sizeof path, "%s/.config/zarnplay.ini", home);
  }
  // snprintf returns the length it wanted; a cut path is refused, since it would name a different
  // file.
  if (written < 0 || static_cast<std::size_t>(written) >= sizeof path) return 0;
  std::uint32_t length = 0;
  if (!ReadIniValue(path, kProfileSection, kProfileKey, buffer, size, &length)) return 0;
  return length;
}

}  // namespace zarn::platform
