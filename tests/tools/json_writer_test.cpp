// The JSON writer that zrn info and zrn options share.
#include <gtest/gtest.h>

#include <string>

#include <utility>

#include "tools/common/json_writer.h"
#include "tools/common/text_escape.h"

namespace zarn::tools {
namespace {

TEST(JsonWriter, StringsAreEscapedOneWay) {
  // The two commands used to escape these differently (a newline as "\u000a" in one,
  // "\n" in the other; "\u001B" against "\u001b"; DEL raw in one).
  EXPECT_EQ(JsonQuoted("a\nb\tc"), "\"a\\nb\\tc\"");
  EXPECT_EQ(JsonQuoted("\x1b[0m\x7f"), "\"\\u001b[0m\\u007f\"");
  EXPECT_EQ(JsonQuoted("say \"hi\" C:\\x"), "\"say \\\"hi\\\" C:\\\\x\"");
  EXPECT_EQ(JsonQuoted(std::string("nul\0end", 7)), "\"nul\\u0000end\"");
  EXPECT_EQ(JsonQuoted("\xc3\xa9t\xc3\xa9"), "\"\xc3\xa9t\xc3\xa9\"");  // UTF-8 passes as it is
}

// Names from files need not be UTF-8; JSON must be. Each malformed byte is U+FFFD, the
// C1 controls are escaped like the others, every well-formed sequence passes.
TEST(JsonWriter, TextThatIsNotUtf8BecomesReplacementCharacters) {
  const std::pair<std::string, std::string> cases[] = {
      {"caf\xe9.zrn", "caf\\ufffd.zrn"},                    // Latin-1
      {"\xff\xfe", "\\ufffd\\ufffd"},                        // no lead byte
      {"a\x80" "b", "a\\ufffdb"},                               // a stray continuation
      {"\xc0\xaf", "\\ufffd\\ufffd"},                        // an overlong slash
      {"\xed\xa0\x80", "\\ufffd\\ufffd\\ufffd"},             // a surrogate
      {"\xf4\x90\x80\x80", "\\ufffd\\ufffd\\ufffd\\ufffd"},  // past U+10FFFF
      {"\xe2\x82", "\\ufffd\\ufffd"},                        // cut short at the end
      {"\xc2\x9b[2J", "\\u009b[2J"},                          // C1: a terminal's command introducer
      {"\xe2\x82\xac \xf0\x9f\x8e\xac", "\xe2\x82\xac \xf0\x9f\x8e\xac"},  // three and four bytes
  };
  for (const auto& [text, inside] : cases) EXPECT_EQ(JsonQuoted(text), "\"" + inside + "\"") << inside;
}

// What zrn info shows of a file's own text on a terminal: no control reaches it.
TEST(PrintableText, ControlsAndMalformedBytesAreWrittenOut) {
  const std::pair<std::string, std::string> cases[] = {
      {"/L /R", "/L /R"},
      {"\x1b]0;owned\x07/L", "\\x1B]0;owned\\x07/L"},
      {"a\nb\rc", "a\\x0Ab\\x0Dc"},
      {"\xc2\x9b" "31m", "\\xC2\\x9B31m"},
      {"caf\xe9 \xc3\xa9", "caf\\xE9 \xc3\xa9"},
      {"C:\\movie", "C:\\\\movie"},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(PrintableText(text), shown) << shown;
}

TEST(JsonWriter, NestingLinesAndInlineValues) {
  std::string out;
  JsonWriter json(&out);
  json.BeginObject();
  json.Number("n", 18446744073709551615ull);
  json.Signed("s", -3);
  json.Real("r", 29.97002997);
  json.Bool("b", false);
  json.Null("z");
  json.BeginArray("list", true);
  json.Number(nullptr, 1);
  json.BeginObject(nullptr);  // inside an inline array: inline as well
  json.String("k", "v");
  json.EndObject();
  json.EndArray();
  json.BeginArray("empty");
  json.EndArray();
  json.EndObject();
  json.EndObject();  // one too many closes nothing
  EXPECT_EQ(out,
            "{\n"
            "  \"n\": 18446744073709551615,\n"
            "  \"s\": -3,\n"
            "  \"r\": 29.97,\n"
            "  \"b\": false,\n"
            "  \"z\": null,\n"
            "  \"list\": [1, {\"k\": \"v\"}],\n"
            "  \"empty\": []\n"
            "}");
}

}  // namespace
}  // namespace zarn::tools
