#include <gtest/gtest.h>

#include <string>

#include "player/option_string.h"

namespace zarn::player {
namespace {

TEST(PlayerOptionString, KeepsTheFirst1023Characters) {
  OptionString text(std::string(1000, 'a'));
  // Only 23 of these fit after the first 1000, and the terminating zero then sits at index 1023.
  // Appending to the full text changes nothing.
  text.Append(std::string(100, 'b'));
  EXPECT_EQ(text.size(), 1023u);
  EXPECT_EQ(text.view(), std::string(1000, 'a') + std::string(23, 'b'));
  EXPECT_EQ(text.c_str()[1023], '\0');
  text.Append("more");
  EXPECT_EQ(text.size(), 1023u);
}

TEST(PlayerOptionString, RemoveCutAndTrimStayInsideTheText) {
  OptionString text("ab/L3cd");
  text.Remove(2, 3);
  EXPECT_EQ(text.view(), "abcd");
  // A count that runs past the end is limited to what is there, and a start beyond the end, as in
  // the next removal, does nothing.
  text.Remove(3, 100);
  EXPECT_EQ(text.view(), "abc");
  text.Remove(7, 1);
  EXPECT_EQ(text.view(), "abc");
  EXPECT_EQ(text.At(3), '\0');
  // Trim treats the control character 0x01 as a blank, and leaves the blank between x and y alone.
  OptionString blanks(" \t\x01 x y \r\n ");
  blanks.Trim();
  EXPECT_EQ(blanks.view(), "x y");
}

TEST(PlayerOptionString, QuotedTextHidesSwitches) {
  struct Case {
    const char* text;
    bool switchLeft;
  };
  const Case cases[] = {
      {"movie.zrn", false},
      {"/tmp/c/movie.zrn", true},
      {"\"/tmp/c/movie.zrn\"", false},
      {"\"C:/Movies/c.zrn\" x", false},
      {"\"a\" /b \"c\"", true},
      {"\"a\" \"/b\" \"c\"", false},
      {"\"never closed /L3", false},  // an unclosed quote covers the rest
      {"x\"y\"/z", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HasSwitchLeft(OptionString(c.text)), c.switchLeft) << c.text;
  }
}

TEST(PlayerCancelSwitches, RemovesEarlierSwitchesOfTheLetter) {
  struct Case {
    const char* before;
    const char* after;
  };
  // A cancel removes itself and the earlier switches of its letter, but no blanks: "/i2 /-i /i0"
  // loses its first two switches and keeps both blanks in front of "/i0".
  const Case cases[] = {
      {"/i2 /-i /i0", "  /i0"},
      {"/i1 /-I", " "},                            // letters in any case
      {"/L3 /l /-L x", "   x"},                     // every earlier copy, bare or not
      {"/i2/L3 /-i", "/L3 "},                       // an argument stops at '/'
      {"/I\"a b\" c /-I", " c "},                   // a quoted argument goes with it
      {"/-i /i1", " /i1"},                          // later switches stay
      {"/a1 /-a /a2 /-a /a3", "    /a3"},           // each cancel in turn
      {"a /L3 /-", "a /L3 "},                       // a /- at the end cuts the text there
      {"\"/i2\" /-i", "\"/i2\" "},                  // quoted names are no switches
      {"/i2 \"/-i\"", "/i2 \"/-i\""},               // nor is a quoted cancel
      {"/S /T5 /-T", "/S  "},
  };
  for (const Case& c : cases) {
    OptionString text(c.before);
    CancelSwitches(text);
    EXPECT_EQ(text.view(), c.after) << c.before;
  }
}

struct FakeProfile {
  const char* line = "";
  int reads = 0;

  ProfileSource Source() {
    return {[](void* self, char* buffer, std::uint32_t size) {
              auto* p = static_cast<FakeProfile*>(self);
              ++p->reads;
              std::string text = p->line;
              const auto whole = static_cast<std::uint32_t>(text.size());
              text.resize(std::min<std::size_t>(text.size(), size - 1));
              std::copy(text.begin(), text.end(), buffer);
              buffer[text.size()] = 0;
              return whole;
            },
            this};
  }
};

std::string Build(std::string_view embedded, std::string_view commandLine, FakeProfile& profile) {
  OptionString text;
  EXPECT_EQ(BuildOptionString(text, embedded, commandLine, profile.Source()), OptionTextFault::None);
  return std::string(text.view());
}

OptionTextFault Fault(std::string_view embedded, std::string_view commandLine, FakeProfile& profile) {
  OptionString text;
  return BuildOptionString(text, embedded, commandLine, profile.Source());
}

TEST(PlayerBuildOptionString, EmbeddedThenCommandLineThenCancels) {
  FakeProfile none;
  // The embedded part ends at its first '~', so "/L5" never gets in. Joined, the text is ":4096
  // /i2 /-i /i0", and the cancel then drops "/i2" and itself, leaving three blanks.
  EXPECT_EQ(Build(":4096 /i2~~~~~~/L5~~", " /-i /i0", none), ":4096   /i0");
  EXPECT_EQ(Build("", "a.zrn /L3", none), "a.zrn /L3");
  EXPECT_EQ(Build(std::string(600, 'e'), "/L3", none), std::string(511, 'e') + "/L3");
  // The explicit length of 5 gets the zero byte into the string; the embedded part stops there,
  // giving "ab".
  EXPECT_EQ(Build(std::string("ab\0cd", 5), "x", none), "abx");
  EXPECT_EQ(none.reads, 0);
}

TEST(PlayerBuildOptionString, ProfileAppendedOnRequestAndNeverCancelled) {
  struct Case {
    const char* commandLine;
    const char* profile;
    const char* result;
    int reads;
  };
  // The profile goes to the very end, wherever the /! stood. The end of the text or a '/' after it
  // also counts as below '0', so "/!/S" asks for the profile.
  const Case cases[] = {
      {"a.zrn /!", "/L3", "a.zrn /L3", 1},
      {"/! a.zrn", " /S", " a.zrn /S", 1},
      {"a.zrn /! /-L", "/L3", "a.zrn  /L3", 1},   // the cancel ran before the profile came
      {"a.zrn /!", "/L3 /-L", "a.zrn /L3 /-L", 1},  // and a cancel in the profile is not run
      {"a.zrn /!", "", "a.zrn ", 1},
      {"a.zrn /!/S", "/Q", "a.zrn /S/Q", 1},
      {"a.zrn /!x", "/L3", "a.zrn /!x", 0},     // the character after /! must be below '0'
      {"a.zrn /!0", "/L3", "a.zrn /!0", 0},
      {"\"/!\" a", "/L3", "\"/!\" a", 0},       // a quoted /! is part of a name
      {"/! /!", "/S", " /!/S", 1},              // only the first /! is taken
  };
  for (const Case& c : cases) {
    FakeProfile profile;
    profile.line = c.profile;
    EXPECT_EQ(Build("", c.commandLine, profile), c.result) << c.commandLine;
    EXPECT_EQ(profile.reads, c.reads) << c.commandLine;
  }
}

TEST(PlayerBuildOptionString, TextsThatDoNotFitAreRefusedNeverCut) {
  // Up to 1023 characters in all, embedded text, command line and profile line together,
  // and a profile line of up to 256 characters, are taken whole; a character more is refused.
  FakeProfile profile;
  const std::string line256(256, 'p');
  profile.line = line256.c_str();
  EXPECT_EQ(Build("", "/!", profile), line256);
  // "/i1 ", 762 x, the blank the /! leaves and the profile line: 1023 characters.
  EXPECT_EQ(Build("/i1 ", std::string(762, 'x') + " /!", profile).size(), 1023u);
  EXPECT_EQ(Fault("/i1 ", std::string(763, 'x') + " /!", profile), OptionTextFault::TooLong);
  const std::string line257(257, 'p');
  profile.line = line257.c_str();
  EXPECT_EQ(Fault("", "/!", profile), OptionTextFault::ProfileLineTooLong);

  FakeProfile none;
  EXPECT_EQ(Build("", std::string(1023, 'x'), none).size(), 1023u);
  EXPECT_EQ(Build("/i1 ", std::string(1019, 'x'), none).size(), 1023u);
  EXPECT_EQ(Fault("", std::string(1024, 'x'), none), OptionTextFault::TooLong);
  EXPECT_EQ(Fault("/i1 ~~~", std::string(1020, 'x'), none), OptionTextFault::TooLong);
  // The profile line's switches would pass the end: refused as well.
  profile.line = "/L3";
  EXPECT_EQ(Fault("", "a.zrn /! " + std::string(1014, 'x'), profile), OptionTextFault::TooLong);
  EXPECT_NE(OptionTextFaultMessage(OptionTextFault::TooLong), nullptr);
  EXPECT_EQ(OptionTextFaultMessage(OptionTextFault::None), nullptr);
}

}  // namespace
}  // namespace zarn::player
