// The JSON writer that zrn info and zrn options share.
#include <gtest/gtest.h>

#include <string>

#include "tools/common/json_writer.h"

namespace zarn::tools {
namespace {

TEST(JsonWriter, StringsAreEscapedOneWay) {
  // The two commands used to escape these differently (a newline as "\u000a" in one,
  // "\n" in the other; "\u001B" against "\u001b"; DEL raw in one).
  EXPECT_EQ(JsonQuoted("a\nb\tc"), "\"a\\nb\\tc\"");
  EXPECT_EQ(JsonQuoted("\x1b[0m\x7f"), "\"\\u001b[0m\\u007f\"");
  EXPECT_EQ(JsonQuoted("say \"hi\" C:\\x"), "\"say \\\"hi\\\" C:\\\\x\"");
  EXPECT_EQ(JsonQuoted(std::string("nul\0end", 7)), "\"nul\\u0000end\"");
  EXPECT_EQ(JsonQuoted("\xc3\xa9t\xc3\xa9"), "\"\xc3\xa9t\xc3\xa9\"");  // other bytes pass as they are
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
