// The player's option text: one fixed buffer that is put together from the embedded option
// string, the command line and the profile line, and out of which the switches are taken
// one by one. What is left at the end is the list of movies to play.
#pragma once
#include <cstdint>
#include <string_view>

namespace zarn::player {

class OptionString {
 public:
  // Bytes in the buffer, the terminating zero included: the text holds at most 1023 characters.
  static constexpr std::uint32_t kCapacity = 1024;
  static constexpr std::uint32_t kNotFound = 0xFFFFFFFF;

  OptionString() = default;
  explicit OptionString(std::string_view text) { Append(text); }

  // Appends text; whatever would pass the 1023rd character is cut off, and then the
  // answer is false.
  bool Append(std::string_view text);
  void Assign(std::string_view text) { length_ = 0; text_[0] = 0; Append(text); }
  // Cuts count characters out at position and moves the rest up (clipped to the text).
  void Remove(std::uint32_t position, std::uint32_t count);
  // Ends the text at position.
  void Cut(std::uint32_t position);
  // Drops blanks (every character of value 32 or below) at both ends.
  void Trim();

  std::uint32_t size() const { return length_; }
  bool empty() const { return length_ == 0; }
  const char* c_str() const { return text_; }
  std::string_view view() const { return {text_, length_}; }
  // The character at position, or 0 at and past the end, so look-ahead needs no checks.
  char At(std::uint32_t position) const { return position < length_ ? text_[position] : 0; }

 private:
  char text_[kCapacity] = {};
  std::uint32_t length_ = 0;
};

// Character classes of the option syntax; bytes are compared by their unsigned value.
inline bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline char UpperCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Text inside double quotes is a name: it is never searched for switches, nor counted as a
// '/' left over. A quote opens at an even count of quotes before it and closes at the next
// one; an opening quote with no closing quote covers the rest of the text.
//
// The position of the first '/' at or after start that stands outside double quotes and
// for which match(position) holds; kNotFound when there is none.
template <class Match>
std::uint32_t FindSwitch(const OptionString& text, std::uint32_t start, Match match) {
  bool quoted = false;
  for (std::uint32_t i = 0; i < text.size(); ++i) {
    char c = text.At(i);
    if (c == '"') {
      quoted = !quoted;
    } else if (c == '/' && !quoted && i >= start && match(i)) {
      return i;
    }
  }
  return OptionString::kNotFound;
}

// True when a '/' stands outside double quotes (an unknown, doubled or malformed switch).
bool HasSwitchLeft(const OptionString& text);
// The first such switch, from its '/' to the next blank or the next '/'; empty when none.
std::string_view FirstSwitchLeft(const OptionString& text);

// Every /-X removes itself and every earlier switch /X (same letter, any case) with its
// argument: a quoted argument through its closing quote, otherwise up to the next blank or
// '/'. A /- at the very end cuts the text at its '/'.
void CancelSwitches(OptionString& text);

// Reads the profile line into buffer (zero-terminated, at most size - 1 characters) and
// returns the length of the whole line, which is more than size - 1 when it was cut. The
// player asks for it only when /! is given.
struct ProfileSource {
  std::uint32_t (*read)(void* context, char* buffer, std::uint32_t size) = nullptr;
  void* context = nullptr;
};

// Why an option text could not be put together. Texts are counted in bytes: on Windows,
// where the player keeps its texts in UTF-8, a character outside ASCII takes two to four.
enum class OptionTextFault : std::uint8_t {
  None,
  TooLong,             // more than 1023 characters in all: a name would be cut into another
  ProfileLineTooLong,  // the profile line holds more than 256 characters
};

// The message a fault is shown with (null for None).
const char* OptionTextFaultMessage(OptionTextFault fault);

// Builds the option text in this order: the embedded option string (at most 511
// characters, cut at its first '~'), the command line as given, CancelSwitches, then, when
// a /! stands in the text with a character below '0' after it, the /! is removed and the
// profile line (at most 256 characters) appended. The profile's switches are therefore
// never cancelled. A text that would hold more than 1023 characters, or a longer profile
// line, is not cut but refused: the answer tells which (the text is then unusable).
OptionTextFault BuildOptionString(OptionString& text, std::string_view embedded, std::string_view commandLine,
                                  ProfileSource profile);

}  // namespace zarn::player
