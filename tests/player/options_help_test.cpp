/*
 * Pins the help text character by character and checks that ShowHelp passes it, with its title, to
 * the installed reporter. That reporter is shared state: SetHelpReporter swaps it and returns the
 * previous one so that a test can put it back.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "player/options_help.h"

namespace zarn::player {
namespace {

// 64-bit FNV-1a, where the multiplication is meant to wrap. Reading the bytes as unsigned char
// keeps values above 0x7F from spreading their sign into the upper bits.
std::uint64_t Fnv1a(const std::string& text) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

TEST(PlayerHelp, TextIsExactlyTheBoxText) {
  std::string text = HelpText();
  // Length and hash pin every character; the lines below say where a difference lies.
  EXPECT_EQ(text.size(), 2470u);
  EXPECT_EQ(Fnv1a(text), 0x0980b718105febb8ull);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 38);
  EXPECT_EQ(text.back(), '\n');
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(text.rfind("ZarnPlay  V 1.2d\n  SYNTAX: ZarnPlay <Zarn1 Zarn2 ...> [/Switches]:\n", 0), 0u);
  EXPECT_NE(text.find("\n    /L##\t- Loop the animation (just/L for infinite).\n"), std::string::npos);
  EXPECT_NE(text.find("\n         \t    scaling (i.e. for 2x, use '/w-2').  For full screen, use -1 ('/w-1').\n"),
            std::string::npos);
  EXPECT_NE(text.find("\n    /I# \t- Window style: 0=normal, 1=no caption, 2=nothing.  Add 100 for always-on-top.\n"),
            std::string::npos);
  EXPECT_NE(text.find("\n        \t    10=DirectDraw RGB system memory off-screen.\n"), std::string::npos);
  EXPECT_STREQ(kHelpTitle, "Zarn Video Player Help");
}

// The reporter lambda captures nothing, so it copies what it is given into these strings for the
// checks after ShowHelp returns.
std::string shownTitle;
std::string shownText;

TEST(PlayerHelp, GoesThroughTheReplaceableReporter) {
  HelpReporter previous = SetHelpReporter([](const char* title, const char* text) {
    shownTitle = title;
    shownText = text;
  });
  EXPECT_EQ(ShowHelp(), 1);
  EXPECT_EQ(shownTitle, "Zarn Video Player Help");
  EXPECT_EQ(shownText, HelpText());
  SetHelpReporter(previous);

  // The default writes to the standard error stream.
  SetHelpReporter(nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(ShowHelp(), kHelpExitCode);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), HelpText());
}

}  // namespace
}  // namespace zarn::player
