/*
 * Checks the functions that look for one switch by its letter, take it out of the option text and
 * return its value. They match letters in any case, pass over quoted text and remove only the
 * first occurrence that fits, so each of their tables pairs the result with the text left behind.
 * When nothing fits, the text stays as it was and the caller gets false or its own default.
 * ParseRatio reads a bare ratio without any switch and also reports how many characters it used.
 */
#include <gtest/gtest.h>

#include <climits>

#include "player/option_switches.h"

namespace zarn::player {
namespace {

TEST(PlayerTakeFlagSwitch, NeedsACharacterAtMostSlashAfterTheLetter) {
  struct Case {
    const char* before;
    char letter;
    bool found;
    const char* after;
  };
  // The character after the letter decides: '-', '.', a blank, a quote, '/' or the end of the text
  // let the flag through, while digits and letters do not. That is how "/p1" can coexist with
  // "/P". The byte 0xE9 is 233 when unsigned; as a signed value it would be negative and wrongly
  // pass.
  const Case cases[] = {
      {"/P", 'P', true, ""},
      {"/p", 'P', true, ""},
      {"/P", 'p', true, ""},
      {"/p1", 'P', false, "/p1"},        // a digit follows: not the flag
      {"/P0", 'P', false, "/P0"},
      {"/Pa", 'P', false, "/Pa"},
      {"/p-", 'P', true, "-"},
      {"/P/Q", 'P', true, "/Q"},
      {"/P.x", 'P', true, ".x"},
      {"/P \"x\"", 'P', true, " \"x\""},
      {"/P\"x\"", 'P', true, "\"x\""},   // '"' is below '/'
      {"x/P", 'P', true, "x"},           // glued to a name still counts
      {"a /p1 /P b", 'P', true, "a /p1  b"},  // the first one that fits
      {"/P /P", 'P', true, " /P"},       // only one is taken
      {"\"/P\" /P", 'P', true, "\"/P\" "},  // a quoted one is part of a name
      {"\"/P", 'P', false, "\"/P"},
      {"/P\xE9", 'P', false, "/P\xE9"},  // bytes compare by unsigned value
      {"//P", 'P', true, "/"},
      {"/Q", 'P', false, "/Q"},
  };
  for (const Case& c : cases) {
    OptionString text(c.before);
    EXPECT_EQ(TakeFlagSwitch(text, c.letter), c.found) << c.before;
    EXPECT_EQ(text.view(), c.after) << c.before;
  }
}

TEST(PlayerTakeNumberSwitch, ReadsASignedIntegerThroughItsLastDigit) {
  struct Case {
    const char* before;
    char letter;
    std::int32_t value;
    const char* after;
  };
  // None of the cases writes 77, so getting it back can only mean that no switch was found.
  constexpr std::int32_t kDefault = 77;
  // Digits are needed straight after the letter or its single minus; otherwise the text is left
  // alone and the search goes on, as in "/La3 /L7". Large values keep their low 32 bits:
  // 99999999999 less 23 times 4294967296 is 1215752191. The minus is applied after wrapping, so
  // -4294967295 becomes 1.
  const Case cases[] = {
      {"/L3", 'L', 3, ""},
      {"/l12x", 'L', 12, "x"},
      {"/L3/S", 'L', 3, "/S"},
      {"/L-1", 'L', -1, ""},
      {"/X-3000 a", 'X', -3000, " a"},
      {"/L007", 'L', 7, ""},
      {"/L", 'L', kDefault, "/L"},
      {"/L-", 'L', kDefault, "/L-"},
      {"/L-x", 'L', kDefault, "/L-x"},
      {"/L--3", 'L', kDefault, "/L--3"},
      {"/L 3", 'L', kDefault, "/L 3"},
      {"/La3 /L7", 'L', 7, "/La3 "},
      {"/L3 /L4", 'L', 3, " /L4"},
      {"\"/L3\" /L4", 'L', 4, "\"/L3\" "},
      {"/#1234", '#', 1234, ""},
      {"/E2147483647", 'E', INT32_MAX, ""},
      {"/E2147483648", 'E', INT32_MIN, ""},        // digits wrap modulo 2^32
      {"/E4294967296", 'E', 0, ""},
      {"/E99999999999z", 'E', 1215752191, "z"},
      {"/E-4294967295", 'E', 1, ""},
  };
  for (const Case& c : cases) {
    OptionString text(c.before);
    EXPECT_EQ(TakeNumberSwitch(text, c.letter, kDefault), c.value) << c.before;
    EXPECT_EQ(text.view(), c.after) << c.before;
  }
}

TEST(PlayerParseRatio, ReadsAValueDividedByAnother) {
  struct Case {
    const char* text;
    std::int32_t numerator;
    std::int32_t denominator;
    std::uint32_t length;
  };
  // Decimals scale the fraction before it is reduced: "2.50;1.25" is 250 over 125, hence 2 over 1,
  // and "-0.5;2" is -5 over 20, hence -1 over 4. The length tells a caller where the value ends,
  // and counts a lone minus even though no number follows it.
  const Case cases[] = {
      {"29.97", 2997, 100, 5},
      {"30;1.001", 30000, 1001, 8},
      {"-2", -2, 1, 2},
      {"12.5", 25, 2, 4},
      {"25x", 25, 1, 2},
      {"0.5", 1, 2, 3},
      {".5", 1, 2, 2},
      {"30.", 30, 1, 3},
      {"30;2", 15, 1, 4},
      {"2.50;1.25", 2, 1, 9},
      {"-0.5;2", -1, 4, 6},
      {"24000;1001", 24000, 1001, 10},
      {"30;", 30, 1, 2},      // ';' counts only with a digit after it
      {"30;x", 30, 1, 2},
      {"5;.5", 5, 1, 1},
      {"0.00", 0, 1, 4},
      {"30;0", 1, 1, 4},      // reduced by 30, then the zero denominator becomes 1
      {"x", 0, 1, 0},
      {"", 0, 1, 0},
      {"-", 0, 1, 1},
  };
  for (const Case& c : cases) {
    ParsedRatio r = ParseRatio(c.text);
    EXPECT_EQ(r.numerator, c.numerator) << c.text;
    EXPECT_EQ(r.denominator, c.denominator) << c.text;
    EXPECT_EQ(r.length, c.length) << c.text;
  }
}

TEST(PlayerParseRatio, DenominatorStaysPositiveWhenDigitsOverflow) {
  // Twelve decimals ask for a denominator of 10 to the power 12, already past 32 bits, and the
  // second case goes past 64 bits too. Only the lower bound is checked, not the value.
  const char* cases[] = {"1.000000000001", "1.00000000000000000000000000000001", "1;0.000000000001",
                         "99999999999.99999999999;0.0000000000007"};
  for (const char* text : cases) {
    EXPECT_GE(ParseRatio(text).denominator, 1) << text;
  }
}

TEST(PlayerTakeRatioSwitch, NeedsADigitOrMinusAndDigitAfterTheLetter) {
  struct Case {
    const char* before;
    char letter;
    Ratio value;
    const char* after;
  };
  // A parsed denominator is at least 1, so this default cannot be mistaken for a value. Even
  // "/W-1" comes back as -1 over 1.
  const Ratio kDefault{-1, -1};
  // Stricter than ParseRatio, which accepts ".5": here "/F.5" is no ratio switch and stays in the
  // text.
  const Case cases[] = {
      {"/F12.5", 'F', {25, 2}, ""},
      {"/f30;1.001/Q", 'F', {30000, 1001}, "/Q"},
      {"/W-2 x", 'W', {-2, 1}, " x"},
      {"/W-1", 'W', {-1, 1}, ""},
      {"/F.5", 'F', kDefault, "/F.5"},  // no digit after the letter
      {"/F", 'F', kDefault, "/F"},
      {"/F-x", 'F', kDefault, "/F-x"},
      {"/Fx /F25", 'F', {25, 1}, "/Fx "},
      {"\"/F25\" /F30", 'F', {30, 1}, "\"/F25\" "},
  };
  for (const Case& c : cases) {
    OptionString text(c.before);
    Ratio r = TakeRatioSwitch(text, c.letter, kDefault);
    EXPECT_EQ(r.numerator, c.value.numerator) << c.before;
    EXPECT_EQ(r.denominator, c.value.denominator) << c.before;
    EXPECT_EQ(text.view(), c.after) << c.before;
  }
}

}  // namespace
}  // namespace zarn::player
