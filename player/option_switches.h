// Taking single switches out of the option text. A switch is '/' and its letter, compared
// without regard to case; each step takes only the first match and removes it from the
// text, so a second copy, an unknown switch or a malformed argument stays behind.
#pragma once
#include <cstdint>
#include <string_view>

#include "player/option_string.h"

namespace zarn::player {

// Takes the first /X whose next character is at most '/' in value (the end of the text, a
// blank, '/', or punctuation such as '-' or '.'); removes its two characters. True when found.
bool TakeFlagSwitch(OptionString& text, char letter);

// Takes the first /X followed by a digit, or by '-' and a digit, reading the decimal integer
// (with its sign, modulo 2^32) and removing the switch through its last digit. The default
// when there is none.
std::int32_t TakeNumberSwitch(OptionString& text, char letter, std::int32_t defaultValue);

struct Ratio {
  std::int32_t numerator;
  std::int32_t denominator;
};

struct ParsedRatio {
  std::int32_t numerator;
  std::int32_t denominator;  // at least 1
  std::uint32_t length;      // characters read
};

// Reads [-]A[.B][;C[.D]] as the value A.B divided by C.D, reduced: 29.97 gives 2997/100,
// 30;1.001 gives 30000/1001, -2 gives -2/1. Text that starts with none of a digit, '.' or
// '-' gives 0/1 and reads nothing. The ';' part is read only when a digit follows it. Digits
// accumulate modulo 2^32; a denominator of 0, or one too large for 32 signed bits, becomes 1.
ParsedRatio ParseRatio(std::string_view text);

// Takes the first /X followed as for TakeNumberSwitch, reads its argument with ParseRatio
// and removes the switch through the end of what was read. The defaults when there is none.
Ratio TakeRatioSwitch(OptionString& text, char letter, Ratio defaults);

}  // namespace zarn::player
