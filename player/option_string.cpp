/*
 * Builds the option text in one fixed, zero-terminated buffer and edits it in place.
 * BuildOptionString joins the embedded string and the command line, lets CancelSwitches work on
 * the result, and only then appends the profile line. Switches are located with FindSwitch, which
 * counts quotes from the start of the text, so a position found earlier must be corrected after a
 * removal in front of it.
 */
#include "player/option_string.h"

#include <cstring>

#include "platform/options_source.h"

namespace zarn::player {

bool OptionString::Append(std::string_view text) {
  // One byte is held back for the terminating zero; length_ never exceeds kCapacity - 1, so this
  // cannot wrap.
  std::uint32_t room = kCapacity - 1 - length_;
  std::uint32_t n = text.size() < room ? static_cast<std::uint32_t>(text.size()) : room;
  if (n != 0) {
    std::memcpy(text_ + length_, text.data(), n);
    length_ += n;
    text_[length_] = 0;
  }
  return n == text.size();
}

void OptionString::Remove(std::uint32_t position, std::uint32_t count) {
  if (position >= length_) return;
  // Compared with what is left rather than as position + count, which could overflow.
  if (count > length_ - position) count = length_ - position;
  // The extra byte moves the terminating zero along with the tail.
  std::memmove(text_ + position, text_ + position + count, length_ - position - count + 1);
  length_ -= count;
}

void OptionString::Cut(std::uint32_t position) {
  if (position >= length_) return;
  length_ = position;
  text_[length_] = 0;
}

void OptionString::Trim() {
  std::uint32_t end = length_;
  while (end > 0 && IsBlank(text_[end - 1])) --end;
  Cut(end);
  std::uint32_t begin = 0;
  while (begin < length_ && IsBlank(text_[begin])) ++begin;
  Remove(0, begin);
}

bool HasSwitchLeft(const OptionString& text) {
  return FindSwitch(text, 0, [](std::uint32_t) { return true; }) != OptionString::kNotFound;
}

std::string_view FirstSwitchLeft(const OptionString& text) {
  const std::uint32_t at = FindSwitch(text, 0, [](std::uint32_t) { return true; });
  if (at == OptionString::kNotFound) return {};
  std::uint32_t end = at + 1;
  while (end < text.size() && !IsBlank(text.At(end)) && text.At(end) != '/') ++end;
  // The view points into text's own buffer, so it holds only until text is changed. For "a /Zq/P"
  // it is "/Zq".
  return text.view().substr(at, end - at);
}

namespace {

// The end of the argument of the switch whose letter stands just before position.
std::uint32_t ArgumentEnd(const OptionString& text, std::uint32_t position) {
  // A quoted argument may contain blanks and '/'; its end lies just past the closing quote, or at
  // the end of the text if there is none.
  if (text.At(position) == '"') {
    for (std::uint32_t i = position + 1; i < text.size(); ++i) {
      if (text.At(i) == '"') return i + 1;
    }
    return text.size();
  }
  std::uint32_t i = position;
  while (i < text.size() && !IsBlank(text.At(i)) && text.At(i) != '/') ++i;
  return i;
}

}  // namespace

void CancelSwitches(OptionString& text) {
  std::uint32_t from = 0;
  for (;;) {
    std::uint32_t cancel = FindSwitch(text, from, [&](std::uint32_t i) { return text.At(i + 1) == '-'; });
    if (cancel == OptionString::kNotFound) return;
    if (cancel + 2 >= text.size()) {
      text.Cut(cancel);
      return;
    }
    // With "/Wab /-w", cancel is 5 and the letter 'W'. Removing "/Wab" moves cancel to 1, and
    // removing "/-w" there leaves a single blank.
    char letter = UpperCase(text.At(cancel + 2));
    std::uint32_t searchFrom = 0;
    for (;;) {
      std::uint32_t earlier = FindSwitch(text, searchFrom, [&](std::uint32_t i) {
        return i < cancel && UpperCase(text.At(i + 1)) == letter;
      });
      if (earlier == OptionString::kNotFound) break;
      std::uint32_t end = ArgumentEnd(text, earlier + 2);
      // This matters when the cancelled letter is itself '/': in "//-/" the earlier switch is at 0
      // and cancel at 1, but the argument scan ends at 3.
      if (end > cancel) end = cancel;  // an argument never reaches into the /-X itself
      text.Remove(earlier, end - earlier);
      cancel -= end - earlier;
      searchFrom = earlier;
    }
    // Just '/', '-' and the letter go; whatever follows the letter stays in the text and is
    // searched next, from the same position.
    text.Remove(cancel, 3);
    from = cancel;
  }
}

const char* OptionTextFaultMessage(OptionTextFault fault) {
  switch (fault) {
    case OptionTextFault::None: break;
    case OptionTextFault::TooLong:
      return "The switches and movie names are too long: the player takes at most 1023 characters of them "
             "(a character outside ASCII counts as two to four).";
    case OptionTextFault::ProfileLineTooLong:
      return "The ZarnQuickPlay profile line is too long: the player takes at most 256 characters of it "
             "(a character outside ASCII counts as two to four).";
  }
  return nullptr;
}

OptionTextFault BuildOptionString(OptionString& text, std::string_view embedded, std::string_view commandLine,
                                  ProfileSource profile) {
  constexpr std::uint32_t kEmbeddedMax = platform::kEmbeddedSlotSize - 1;
  if (embedded.size() > kEmbeddedMax) embedded = embedded.substr(0, kEmbeddedMax);
  std::size_t nul = embedded.find('\0');
  if (nul != std::string_view::npos) embedded = embedded.substr(0, nul);
  std::size_t tilde = embedded.find('~');
  if (tilde != std::string_view::npos) embedded = embedded.substr(0, tilde);
  text.Assign(embedded);
  if (!text.Append(commandLine)) return OptionTextFault::TooLong;
  CancelSwitches(text);

  std::uint32_t bang = FindSwitch(text, 0, [&](std::uint32_t i) {
    // At gives 0 past the end, so a /! that ends the text matches too, while "/!5" does not.
    return text.At(i + 1) == '!' && static_cast<unsigned char>(text.At(i + 2)) < '0';
  });
  if (bang == OptionString::kNotFound) return OptionTextFault::None;
  // Removed even when there is no profile to read, so this /! is not left over as an unknown
  // switch.
  text.Remove(bang, 2);
  if (profile.read == nullptr) return OptionTextFault::None;
  char line[platform::kProfileLineMax + 1] = {};
  const std::uint32_t length = profile.read(profile.context, line, sizeof line);
  if (length > platform::kProfileLineMax) return OptionTextFault::ProfileLineTooLong;
  // Keeps strlen inside the buffer whatever the reader wrote.
  line[platform::kProfileLineMax] = 0;
  if (!text.Append(std::string_view(line, std::strlen(line)))) return OptionTextFault::TooLong;
  return OptionTextFault::None;
}

}  // namespace zarn::player
