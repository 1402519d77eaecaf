/*
 * Checks how player options are evaluated and reported. Evaluate feeds an embedded option text and
 * a command line to EvaluateOptions; the tests then look at the resulting report and at the JSON
 * and text formatted from it. The last test covers the naming of open flags by itself.
 */
#include <gtest/gtest.h>

#include <string>

#include "player/options_help.h"
#include "tools/commands/options_report.h"

namespace zarn::tools {
namespace {

using player::HelpText;
using player::MovieSourceKind;
using player::OptionInputs;

// The fixed program path gives movies inside the player's own executable a known file name to
// compare with.
OptionsReport Evaluate(const char* embedded, const char* line) {
  OptionInputs inputs;
  inputs.embedded = embedded;
  inputs.commandLine = line;
  inputs.screen = {1024, 768};
  return EvaluateOptions(inputs, "/opt/zarnplay");
}

TEST(PlayerOptionsReport, ListsEveryMovieSource) {
  OptionsReport r = Evaluate(":70000 /L2~~~", " extra.dat|4096 , \"my movie\" /F29.97 /D8");
  ASSERT_FALSE(r.help);
  // The embedded text comes first, without its trailing tildes, and the command line follows with
  // its leading space kept.
  EXPECT_EQ(r.optionText.view(), ":70000 /L2 extra.dat|4096 , \"my movie\" /F29.97 /D8");
  ASSERT_EQ(r.movies.size(), 3u);
  EXPECT_EQ(r.movies[0].source.kind, MovieSourceKind::OwnExecutable);
  EXPECT_STREQ(r.movies[0].source.fileName, "/opt/zarnplay");
  EXPECT_EQ(r.movies[0].source.offset, 70000u);
  EXPECT_EQ(r.movies[1].source.kind, MovieSourceKind::FileAtOffset);
  // The quoted name has no extension, so .zrn is expected to be added.
  EXPECT_STREQ(r.movies[2].source.fileName, "my movie.zrn");
  EXPECT_EQ(r.options.playlistPasses, 2);

  std::string json = FormatOptionsJson(r);
  // Looks for fragments, so other fields may be added freely. In movieList the options are cut out
  // but the blanks around them stay, hence the two spaces after :70000.
  for (const char* part : {"\"help\": false", "\"loopCount\": 1,", "\"playlistPasses\": 2,",
                           "\"frameRateNumerator\": 2997,", "\"openFlags\": \"0x00001000\",",
                           "\"displayFlags\": \"0x00800000\",",
                           "\"displayMode\": {\"width\": 640, \"height\": 480, \"depthCode\": 16}",
                           "\"movieList\": \":70000  extra.dat|4096 , \\\"my movie\\\"\"",
                           "{\"name\": \":70000\", \"resolved\": true, \"kind\": \"ownExecutable\", "
                           "\"fileName\": \"/opt/zarnplay\", \"offset\": 70000}",
                           "\"kind\": \"fileAtOffset\", \"fileName\": \"extra.dat\", \"offset\": 4096}"}) {
    EXPECT_NE(json.find(part), std::string::npos) << part << "\n" << json;
  }
  std::string text = FormatOptionsText(r);
  // The newlines around each part make it match whole lines, including the entry number.
  for (const char* part : {"\nopenFlags                 0x00001000  UseFrameRate\n",
                           "\ndisplayMode               640x480 depth code 16\n",
                           "\n  2. \"extra.dat|4096\"  file at offset \"extra.dat\" offset 4096\n"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
  }
}

// Once help is called for, no movie is listed although a.zrn is named, and movieList holds the
// whole option text unsplit.
TEST(PlayerOptionsReport, HelpCaseCarriesTheHelpText) {
  OptionsReport r = Evaluate("", "/p1 a.zrn");
  EXPECT_TRUE(r.help);
  EXPECT_TRUE(r.movies.empty());
  EXPECT_EQ(FormatOptionsText(r), HelpText());
  std::string json = FormatOptionsJson(r);
  EXPECT_NE(json.find("\"help\": true"), std::string::npos);
  EXPECT_NE(json.find("\"movieList\": \"/p1 a.zrn\""), std::string::npos);
  EXPECT_NE(json.find("\"helpText\": \"ZarnPlay  V 1.2d\\n"), std::string::npos);
}

// An offset that does not parse keeps its entry, marked as unresolved, instead of dropping out of
// the list.
TEST(PlayerOptionsReport, BadOffsetsAreShownNotHidden) {
  OptionsReport r = Evaluate("", ":12x");
  ASSERT_EQ(r.movies.size(), 1u);
  EXPECT_FALSE(r.movies[0].resolved);
  EXPECT_NE(FormatOptionsJson(r).find("\"resolved\": false"), std::string::npos);
}

TEST(PlayerOptionsReport, OpenFlagNames) {
  EXPECT_EQ(DescribeOpenFlags(0), "none");
  // The top four bits are shown as a number, not as flags: 0x70000000 >> 28 is 7.
  EXPECT_EQ(DescribeOpenFlags(Preload | NoThreads | 0x70000000), "Preload|NoThreads|ScalingMode=7");
  // A bit without a name is printed in hex after the named ones, whatever its position.
  EXPECT_EQ(DescribeOpenFlags(0x800 | Grayscale), "Grayscale|0x800");
}

}  // namespace
}  // namespace zarn::tools
