// Every failure the player reports: its box (text, title, icon), what happens to the
// window, and the exit code.
#include "player/options_help.h"
#include "player/player_texts.h"
#include "tests/player/rules/rules_fixture.h"

namespace zarn::test {
namespace {

using player::BoxIcon;

TEST_F(PlayerRules, MovieOpenFailuresShowTheCoresReason) {
  const std::string good = Movie(PictureMovie(32, 32, 3));
  std::vector<std::uint8_t> notMovie(64, 'x');
  std::vector<std::uint8_t> noFrames = BuildCoreMovie(PictureMovie(32, 32, 1));
  PutWord(noFrames, kFrameCountField, 0);
  struct Case {
    std::string line, text;
  };
  const Case cases[] = {
      {"\"no such movie.zrn\"", "Error opening file."},
      {MovieBytes(notMovie), "Not a Zarn file."},
      {MovieBytes(noFrames), "The file doesn't contain any compressed frames yet."},
      {":4096", "Error opening EXE file."},  // the executable named below does not exist
      {":12x", "Error opening EXE file."},
      {"\"no such pack.dat|4096\"", "Error opening file."},
      {good + " , \"second is missing\"", "Error opening file."},  // the first one plays
  };
  for (const Case& c : cases) {
    host.boxes.clear();
    host.log.clear();
    const PlayResult r = Play("/F " + c.line, nullptr, "no such player executable");
    EXPECT_EQ(r.code, 1) << c.line;
    ASSERT_EQ(host.boxes.size(), 1u) << c.line;
    EXPECT_EQ(host.boxes[0].text, c.text) << c.line;
    EXPECT_EQ(host.boxes[0].title, "Zarn Error");
    EXPECT_EQ(host.boxes[0].icon, BoxIcon::Error);
    EXPECT_EQ(host.Logged("destroy").size(), 1u) << c.line;
    EXPECT_EQ(r.trace.back(), "exit 1");
  }
  // The playlist's first movie played before the second failed.
  EXPECT_EQ(FrameNumbers(Play("/F " + good + " , \"second is missing\"").trace).size(), 3u);
}

TEST_F(PlayerRules, DisplayFailureHidesTheWindowFirst) {
  display.libraryPresent = false;
  display.bitmapFails = true;
  const PlayResult r = Play(Movie(PictureMovie(32, 32, 3)));
  EXPECT_EQ(r.code, 1);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, "No capable blitting style available.");
  EXPECT_EQ(host.boxes[0].title, "Zarn Error");
  EXPECT_EQ(host.boxes[0].icon, BoxIcon::Error);
  const std::vector<std::string>& log = host.log;
  const auto at = [&](const std::string& line) { return std::find(log.begin(), log.end(), line) - log.begin(); };
  EXPECT_LT(at("hide"), at("box Zarn Error"));
  EXPECT_LT(at("box Zarn Error"), at("destroy"));
  EXPECT_EQ(FrameNumbers(r.trace).size(), 0u);
}

TEST_F(PlayerRules, WindowFailures) {
  host.createFails = true;
  PlayResult r = Play(Movie(PictureMovie(32, 32, 3)));
  EXPECT_EQ(r.code, 1);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, "Error creating window.");
  EXPECT_EQ(host.boxes[0].title, "Windows");
  EXPECT_EQ(host.boxes[0].icon, BoxIcon::Error);

  // A class that cannot be registered ends the run without a box.
  host.boxes.clear();
  host.createFails = false;
  host.registerFails = true;
  r = Play(Movie(PictureMovie(32, 32, 3)));
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_EQ(r.trace, (std::vector<std::string>{"exit 1"}));
}

TEST_F(PlayerRules, UnusableSwitchesShowTheHelp) {
  const std::string movie = Movie(PictureMovie(32, 32, 3));
  for (const std::string& line : {std::string("/p1 ") + movie, std::string(""), std::string("/Y3 /Y4 ") + movie,
                                 std::string("/W ") + movie}) {
    host.boxes.clear();
    const PlayResult r = Play(line);
    EXPECT_EQ(r.code, 1) << line;
    ASSERT_EQ(host.boxes.size(), 1u) << line;
    EXPECT_EQ(host.boxes[0].text, player::HelpText());
    EXPECT_EQ(host.boxes[0].title, "Zarn Video Player Help");
    EXPECT_EQ(host.boxes[0].icon, BoxIcon::Information);
    EXPECT_TRUE(host.Logged("create").empty()) << line;  // no window before the help
  }
  // The class is registered before the help box, with the blank cursor when /C asks.
  host.log.clear();
  Play("/C /p1 " + movie);
  EXPECT_EQ(host.log.front(), "register");
  EXPECT_TRUE(host.blankCursor);
}

TEST_F(PlayerRules, ATextThatDoesNotFitIsRefusedNotCutIntoAnotherName) {
  // Cut at 1023 characters, the movie's name would have lost its end.
  const std::string line = "/F /X" + std::string(1014, '0') + " " + Movie(PictureMovie(32, 32, 3));
  const PlayResult r = Play(line);
  EXPECT_EQ(r.code, 1);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, player::OptionTextFaultMessage(player::OptionTextFault::TooLong));
  EXPECT_EQ(host.boxes[0].title, "Zarn Error");
  EXPECT_EQ(host.boxes[0].icon, BoxIcon::Error);
  EXPECT_TRUE(host.Logged("create").empty());
  EXPECT_EQ(r.trace, (std::vector<std::string>{"exit 1"}));
}

}  // namespace
}  // namespace zarn::test
