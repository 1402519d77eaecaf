/*
 * Cuts single switches out of an option text and turns their arguments into numbers or ratios. A
 * call searches from the start of the text, parses right after the letter, and removes just the
 * characters it used, so the next call works on a shorter text. The number and ratio forms share
 * one search and so accept the same first characters. No other state survives a call, which makes
 * the order of calls decide which copy of a switch is used.
 */
#include "player/option_switches.h"

namespace zarn::player {

namespace {

// The first /X (letter compared upper-cased) whose argument starts with a digit or with '-'
// and a digit.
std::uint32_t FindNumberSwitch(const OptionString& text, char letter) {
  char upper = UpperCase(letter);
  return FindSwitch(text, 0, [&](std::uint32_t i) {
    if (UpperCase(text.At(i + 1)) != upper) return false;
    char first = text.At(i + 2);
    return IsDigit(first) || (first == '-' && IsDigit(text.At(i + 3)));
  });
}

// Euclid's method; when one argument is 0 the result is the other, so Reduce turns 0/100 into 0/1.
std::uint64_t GreatestCommonDivisor(std::uint64_t a, std::uint64_t b) {
  while (b != 0) {
    std::uint64_t r = a % b;
    a = b;
    b = r;
  }
  return a;
}

// Divides n and d by their greatest common divisor (nothing to do when both are 0).
void Reduce(std::uint64_t& n, std::uint64_t& d) {
  std::uint64_t g = GreatestCommonDivisor(n, d);
  if (g > 1) {
    n /= g;
    d /= g;
  }
}

// Reads digits[.digits] as one integer (modulo 2^32) and 10 to the power of the digits after
// the point (modulo 2^32); returns the position after what was read.
std::uint32_t ReadDecimal(std::string_view text, std::uint32_t i, std::uint32_t& value, std::uint32_t& scale) {
  value = 0;
  scale = 1;
  // Reading past the end yields a zero character, which is neither a digit nor a point, so the
  // loops stop there.
  auto at = [&](std::uint32_t k) { return k < text.size() ? text[k] : '\0'; };
  while (IsDigit(at(i))) value = value * 10 + static_cast<std::uint32_t>(at(i++) - '0');
  if (at(i) == '.') {
    ++i;
    while (IsDigit(at(i))) {
      value = value * 10 + static_cast<std::uint32_t>(at(i++) - '0');
      scale *= 10;
    }
  }
  return i;
}

}  // namespace

bool TakeFlagSwitch(OptionString& text, char letter) {
  char upper = UpperCase(letter);
  std::uint32_t at = FindSwitch(text, 0, [&](std::uint32_t i) {
    // Without the unsigned cast, characters above 127 would be negative where char is signed and
    // would pass this test.
    return UpperCase(text.At(i + 1)) == upper && static_cast<unsigned char>(text.At(i + 2)) <= '/';
  });
  if (at == OptionString::kNotFound) return false;
  text.Remove(at, 2);
  return true;
}

std::int32_t TakeNumberSwitch(OptionString& text, char letter, std::int32_t defaultValue) {
  std::uint32_t at = FindNumberSwitch(text, letter);
  if (at == OptionString::kNotFound) return defaultValue;
  std::uint32_t i = at + 2;
  bool negative = text.At(i) == '-';
  if (negative) ++i;
  std::uint32_t value = 0;
  while (IsDigit(text.At(i))) value = value * 10 + static_cast<std::uint32_t>(text.At(i++) - '0');
  text.Remove(at, i - at);
  // Negating in unsigned arithmetic wraps instead of overflowing: for -5, 0 - 5 is 4294967291,
  // which converts to -5.
  return static_cast<std::int32_t>(negative ? 0u - value : value);
}

ParsedRatio ParseRatio(std::string_view text) {
  auto at = [&](std::uint32_t k) { return k < text.size() ? text[k] : '\0'; };
  char first = at(0);
  if (!IsDigit(first) && first != '.' && first != '-') return {0, 1, 0};
  std::uint32_t i = 0;
  bool negative = first == '-';
  if (negative) ++i;
  std::uint32_t a = 0;
  std::uint32_t b = 1;
  i = ReadDecimal(text, i, a, b);
  std::uint64_t n = a;
  std::uint64_t d = b;
  Reduce(n, d);
  if (at(i) == ';' && IsDigit(at(i + 1))) {
    std::uint32_t c = 0;
    std::uint32_t e = 1;
    i = ReadDecimal(text, i + 1, c, e);
    std::uint64_t m = c;
    std::uint64_t scale = e;
    Reduce(m, scale);
    // Dividing by m/scale multiplies crosswise: 30;1.001 has m/scale = 1001/1000, giving
    // 30000/1001. Both factors are below 2^32, so the products fit in 64 bits.
    n *= scale;
    d *= m;
    Reduce(n, d);
  }
  std::uint32_t numerator = static_cast<std::uint32_t>(n);
  if (negative) numerator = 0u - numerator;
  std::int32_t denominator = static_cast<std::int32_t>(static_cast<std::uint32_t>(d));
  if (denominator <= 0) denominator = 1;
  return {static_cast<std::int32_t>(numerator), denominator, i};
}

Ratio TakeRatioSwitch(OptionString& text, char letter, Ratio defaults) {
  std::uint32_t at = FindNumberSwitch(text, letter);
  if (at == OptionString::kNotFound) return defaults;
  ParsedRatio parsed = ParseRatio(text.view().substr(at + 2));
  // The 2 covers the slash and the letter.
  text.Remove(at, 2 + parsed.length);
  return {parsed.numerator, parsed.denominator};
}

}  // namespace zarn::player
