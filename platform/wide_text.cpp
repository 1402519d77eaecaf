/*
 * Converts text between UTF-8 and UTF-16 without allocating. WideFromUtf8 takes codes one by one
 * from NextCode and splits those above 0xFFFF into surrogate pairs; Utf8FromWide joins pairs and
 * encodes each code in one to four bytes. Both go on counting after the output is full, so a call
 * with capacity 0 measures the text and touches no output.
 */
#include "platform/wide_text.h"

#include <cstdint>

namespace zarn::platform {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool Continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The code at utf8[*at] (advancing *at past it): a character, a lone surrogate written as
// three bytes, or kReplacement for one byte that starts nothing valid.
char32_t NextCode(std::string_view utf8, std::size_t* at) {
  // Goes through unsigned char because plain char may be signed, which would break the range
  // tests.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
  const std::size_t i = *at;
  const unsigned char lead = byte(i);
  std::size_t length = 0;
  char32_t code = 0, least = 0;
  if (lead < 0x80) {
    *at = i + 1;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    // C0 and C1 are left out because they could begin only overlong forms; they end up as
    // replacements.
    length = 2, code = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07, least = 0x10000;
  } else {
    *at = i + 1;
    return kReplacement;
  }
  if (utf8.size() - i < length) {
    *at = i + 1;
    return kReplacement;
  }
  for (std::size_t k = 1; k < length; ++k) {
    // Only the lead byte is consumed on failure, so the following bytes are decoded afresh: E2 82
    // 41 gives U+FFFD, U+FFFD and 'A'.
    if (!Continuation(byte(i + k))) {
      *at = i + 1;
      return kReplacement;
    }
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  // Refuses overlong forms, such as E0 80 AF, which yields 0x2F where three bytes need at least
  // 0x800. Surrogate codes pass on purpose.
  if (code < least || code > 0x10FFFF) {
    *at = i + 1;
    return kReplacement;
  }
  *at = i + length;
  return code;
}

}  // namespace

std::size_t WideFromUtf8(std::string_view utf8, char16_t* out, std::size_t capacity) {
  std::size_t units = 0;
  auto put = [&](char32_t unit) {
    if (units < capacity) out[units] = static_cast<char16_t>(unit);
    ++units;
  };
  for (std::size_t at = 0; at < utf8.size();) {
    const char32_t code = NextCode(utf8, &at);
    if (code >= 0x10000) {
      // U+1F600 leaves 0xF600 after the subtraction: the top ten bits give D83D, the low ten DE00.
      put(0xD800 + ((code - 0x10000) >> 10));
      put(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      put(code);  // lone surrogates included
    }
  }
  return units;
}

std::size_t Utf8FromWide(std::u16string_view wide, char* out, std::size_t capacity, std::size_t* written) {
  std::size_t bytes = 0, kept = 0;
  bool full = false;  // once a character did not fit, nothing more is written
  for (std::size_t i = 0; i < wide.size(); ++i) {
    char32_t code = wide[i];
    // Only a high unit directly followed by a low one is joined; any other surrogate falls through
    // to the three-byte form.
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
      ++i;
    }
    unsigned char encoded[4];
    std::size_t length = 0;
    if (code < 0x80) {
      encoded[length++] = static_cast<unsigned char>(code);
    } else if (code < 0x800) {
      encoded[length++] = static_cast<unsigned char>(0xC0 | (code >> 6));
      encoded[length++] = static_cast<unsigned char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      encoded[length++] = static_cast<unsigned char>(0xE0 | (code >> 12));
      encoded[length++] = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
      encoded[length++] = static_cast<unsigned char>(0x80 | (code & 0x3F));
    } else {
      encoded[length++] = static_cast<unsigned char>(0xF0 | (code >> 18));
      encoded[length++] = static_cast<unsigned char>(0x80 | ((code >> 12) & 0x3F));
      encoded[length++] = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
      encoded[length++] = static_cast<unsigned char>(0x80 | (code & 0x3F));
    }
    // Once a character is refused, shorter ones after it are dropped too, so the output stays a
    // true prefix: "a€b" with capacity 3 writes 1 byte and returns 5.
    if (!full && bytes + length <= capacity) {
      for (std::size_t k = 0; k < length; ++k) out[bytes + k] = static_cast<char>(encoded[k]);
      kept = bytes + length;
    } else {
      full = true;
    }
    bytes += length;
  }
  if (written != nullptr) *written = kept;
  return bytes;
}

}  // namespace zarn::platform
