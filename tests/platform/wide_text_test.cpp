/*
 * Checks the conversions between UTF-8 and UTF-16 on well-formed text, lone surrogates, malformed
 * bytes and short buffers. The first three tests use two helpers that measure with a null buffer,
 * then convert into a string of just that size and expect the same count. The last calls the
 * conversions directly, with buffers too short for the result.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/wide_text.h"

namespace zarn::platform {
namespace {

std::u16string Wide(std::string_view utf8) {
  std::u16string wide(WideFromUtf8(utf8, nullptr, 0), u'\0');
  EXPECT_EQ(WideFromUtf8(utf8, wide.data(), wide.size()), wide.size());
  return wide;
}

std::string Utf8(std::u16string_view wide) {
  std::string utf8(Utf8FromWide(wide, nullptr, 0), '\0');
  EXPECT_EQ(Utf8FromWide(wide, utf8.data(), utf8.size()), utf8.size());
  return utf8;
}

TEST(WideText, CharactersOfEveryLengthGoBothWays) {
  const struct {
    const char* utf8;
    std::u16string wide;
  } cases[] = {
      {"movie.zrn", u"movie.zrn"},
      {"\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9"},                       // two bytes
      {"\xE6\x97\xA5\xE6\x9C\xAC.zrn", u"\u65E5\u672C.zrn"},        // three bytes
      {"\xF0\x9F\x8E\xAC", u"\U0001F3AC"},                           // four bytes: a surrogate pair
      {"", u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Wide(c.utf8), c.wide) << c.utf8;
    EXPECT_EQ(Utf8(c.wide), c.utf8) << c.utf8;
  }
}

TEST(WideText, LoneSurrogatesOfWindowsNamesComeBackAsTheyWere) {
  // The last name has a low surrogate before a high one, which is no pair, so each must survive
  // alone.
  for (const std::u16string& name : {std::u16string{u'a', char16_t(0xD800), u'b'}, std::u16string{char16_t(0xDFFF)},
                                     std::u16string{char16_t(0xDC00), char16_t(0xD800)}}) {
    const std::string utf8 = Utf8(name);
    EXPECT_EQ(Wide(utf8), name);
  }
  EXPECT_EQ(Utf8(std::u16string{char16_t(0xD800)}), "\xED\xA0\x80");
}

TEST(WideText, BytesThatAreNotUtf8BecomeReplacements) {
  const struct {
    std::string utf8;
    std::u16string wide;
  } cases[] = {
      {"a\xFF" "b", u"a\uFFFDb"},
      {"\xC3", u"\uFFFD"},                        // cut short at the end
      {"\xE6\x97", u"\uFFFD\uFFFD"},              // each byte of a cut sequence
      {"\xC0\xAF", u"\uFFFD\uFFFD"},              // an overlong '/' is no '/'
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\x80" "x", u"\uFFFDx"},
  };
  // F4 90 80 80 would decode to 0x110000, one past the limit, and gives one replacement for each
  // of its four bytes.
  for (const auto& c : cases) EXPECT_EQ(Wide(c.utf8), c.wide);
}

TEST(WideText, ShortBuffersGetWholeCharactersOnlyAndTheSizeNeeded) {
  char16_t wide[2] = {u'x', u'x'};
  // The pair fills both units, yet the result counts the whole text: 2 + 1 + 1 = 4.
  EXPECT_EQ(WideFromUtf8("\xF0\x9F\x8E\xAC" "ab", wide, 2), 4u);
  EXPECT_EQ(wide[0], char16_t(0xD83C));
  EXPECT_EQ(wide[1], char16_t(0xDFAC));

  char utf8[4] = {'x', 'x', 'x', 'x'};
  // Starts at 9 so that the 1 below must come from the call; the return value is the full need, 1
  // + 3 + 1 = 5.
  std::size_t written = 9;
  EXPECT_EQ(Utf8FromWide(u"a\u65E5b", utf8, 3, &written), 5u);
  EXPECT_EQ(written, 1u);
  EXPECT_EQ(utf8[0], 'a');
  EXPECT_EQ(utf8[1], 'x');  // the three bytes of the next character did not fit
  EXPECT_EQ(utf8[2], 'x');
}

}  // namespace
}  // namespace zarn::platform
