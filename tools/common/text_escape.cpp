/*
 * Makes text of unknown origin printable by walking it one UTF-8 sequence at a time. Each sequence
 * is measured, tested for being a control, and then copied or written as hex escapes.
 */
#include "tools/common/text_escape.h"

#include <cstdio>

namespace zarn::tools {

std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
  // `at` must lie inside the text, as this byte is read unchecked.
  const unsigned lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned low = 0x80, high = 0xBF;  // the second byte's range
  // C0 and C1 could only start overlong forms, so they fall through to 0, as do stray continuation
  // bytes.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  // The length is tested first, so a sequence cut off by the end is never read past it.
  if (text.size() - at < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (byte(k) < 0x80 || byte(k) > 0xBF) return 0;
  }
  return length;
}

bool IsControl(std::string_view text, std::size_t at, std::size_t length) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (length == 1) return lead < 0x20 || lead == 0x7F;
  // C2 80 to C2 9F encode U+0080 to U+009F.
  return length == 2 && lead == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0;
}

std::string PrintableText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = Utf8SequenceLength(text, at);
    if (length != 0 && !IsControl(text, at, length)) {
      // Doubled so that a backslash in the text cannot pass for an escape written below.
      if (text[at] == '\\') out += '\\';
      out.append(text, at, length);
      at += length;
      continue;
    }
    // A control or a byte that starts no sequence: each of its bytes written out.
    for (std::size_t k = 0; k < (length != 0 ? length : 1); ++k) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(text[at + k])));
      out += escape;
    }
    // After a bad byte the scan resumes at the very next one, so a good sequence there is kept.
    at += length != 0 ? length : 1;
  }
  return out;
}

}  // namespace zarn::tools
