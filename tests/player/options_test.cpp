/*
 * Runs option text through ReadPlayerOptions and checks the resulting options and the text that
 * remains as the movie list. Most tests are tables: Defaults() gives the expected start, a case
 * changes what its switches should set, and the whole structure is compared, so a change to an
 * unrelated field fails too. Switches are cut out of the text one kind after another in a fixed
 * order. A '/' left outside quotes, or an empty movie list, makes the options unusable.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "player/movie_names.h"
#include "player/options.h"

namespace zarn::player {
namespace {

// A fixed size keeps the results independent of the monitor; it ends up in the options unless /D
// picks another mode.
constexpr ScreenSize kScreen{1920, 1080};

PlayerOptions Defaults() {
  PlayerOptions o;
  o.screenWidth = kScreen.width;
  o.screenHeight = kScreen.height;
  return o;
}

// Reads options as the player does; false when it would show the help box.
bool Read(std::string_view embedded, std::string_view commandLine, PlayerOptions& options,
          OptionString* names = nullptr) {
  OptionInputs inputs;
  inputs.embedded = embedded;
  inputs.commandLine = commandLine;
  inputs.screen = kScreen;
  OptionString list;
  const bool ok = ReadPlayerOptions(inputs, options, list).usable;
  // The list is handed out even when the options turn out unusable.
  if (names != nullptr) *names = list;
  return ok;
}

TEST(PlayerOptions, DefaultsWithoutSwitches) {
  PlayerOptions o;
  OptionString names;
  ASSERT_TRUE(Read("", "intro", o, &names));
  EXPECT_EQ(o, Defaults());
  // Written out as numbers because Defaults() starts from the same initializers as the options
  // under test, so comparing with it would not notice a changed default.
  EXPECT_EQ(o.loopCount, 1);
  EXPECT_EQ(o.frameRateNumerator, -1);
  EXPECT_EQ(o.readBufferSize, -1);
  EXPECT_EQ(o.windowX, -3000);
  EXPECT_EQ(o.windowY, -3000);
  EXPECT_EQ(names.view(), "intro");
}

TEST(PlayerOptions, EachSwitchSetsItsFields) {
  struct Case {
    const char* line;
    std::function<void(PlayerOptions&)> expect;
  };
  // Rates become reduced fractions: 12.5 is 125/10, so 25/2. /I and /A split their number into
  // hundreds and a rest: /I101 gives always on top and style 1, /A107 gives 0x20000 and level 7.
  // The level is capped at 7 and sits in the bits from 28 up, so /A3 gives 0x30000000. /A200 sets
  // nothing, as 0x20000 needs exactly one hundred.
  const Case cases[] = {
      {"/L a", [](PlayerOptions& o) { o.loopCount = 0; }},
      {"/L3 a", [](PlayerOptions& o) { o.loopCount = 3; }},
      {"/L0 a", [](PlayerOptions& o) { o.loopCount = 0; }},
      {"/L-1 a", [](PlayerOptions&) {}},                           // -1 is no number...
      {"/L-1 /L a", [](PlayerOptions& o) { o.loopCount = 0; }},  // ...so a bare /L is looked for
      {"/#1234 a", [](PlayerOptions& o) { o.parentWindow = 1234; }},
      {"/F a", [](PlayerOptions& o) { o.frameRateNumerator = 0; o.frameRateDenominator = 0; o.openFlags = 0x1000; }},
      {"/F12.5 a", [](PlayerOptions& o) { o.frameRateNumerator = 25; o.frameRateDenominator = 2; o.openFlags = 0x1000; }},
      {"/F29.97 a", [](PlayerOptions& o) { o.frameRateNumerator = 2997; o.frameRateDenominator = 100; o.openFlags = 0x1000; }},
      {"/F-1 a", [](PlayerOptions& o) { o.frameRateNumerator = -1; o.frameRateDenominator = 1; }},
      {"/F25 /F a", [](PlayerOptions& o) { o.frameRateNumerator = 0; o.frameRateDenominator = 0; o.openFlags = 0x1000; }},
      {"/T2 a", [](PlayerOptions& o) { o.soundTrackId = 2; o.openFlags = 0x4000; }},
      {"/T0 a", [](PlayerOptions&) {}},
      {"/M50000 a", [](PlayerOptions& o) { o.readSpeed = 50000; o.openFlags = 0x400000; }},
      {"/M0 a", [](PlayerOptions&) {}},
      {"/E65536 a", [](PlayerOptions& o) { o.readBufferSize = 65536; o.openFlags = 0x1000000; }},
      {"/E0 a", [](PlayerOptions& o) { o.readBufferSize = 0; o.openFlags = 0x1000000; }},
      {"/E-1 a", [](PlayerOptions&) {}},
      {"/U7 a", [](PlayerOptions& o) { o.disabledControls = 7; }},
      {"/I1 a", [](PlayerOptions& o) { o.windowStyle = 1; }},
      {"/I2 a", [](PlayerOptions& o) { o.windowStyle = 2; }},
      {"/I100 a", [](PlayerOptions& o) { o.alwaysOnTop = true; }},
      {"/I101 a", [](PlayerOptions& o) { o.alwaysOnTop = true; o.windowStyle = 1; }},
      {"/Z a", [](PlayerOptions& o) { o.useWaveOut = true; }},
      {"/S a", [](PlayerOptions& o) { o.showSummary = true; }},
      {"/Q a", [](PlayerOptions& o) { o.showStatusLine = true; }},
      {"/J a", [](PlayerOptions& o) { o.playWithoutFocus = true; }},
      {"/R a", [](PlayerOptions& o) { o.blackBackground = true; o.windowStyle = 2; }},
      {"/I101 /R a", [](PlayerOptions& o) { o.blackBackground = true; o.alwaysOnTop = true; o.windowStyle = 2; }},
      {"/C a", [](PlayerOptions& o) { o.hideCursor = true; }},
      {"/N a", [](PlayerOptions& o) { o.openFlags = 0x80000; }},
      {"/G a", [](PlayerOptions& o) { o.openFlags = 0x200000; }},
      {"/P a", [](PlayerOptions& o) { o.openFlags = 0x2000; }},
      {"/K a", [](PlayerOptions& o) { o.openFlags = 0x8000000; }},
      {"/P/Q a", [](PlayerOptions& o) { o.openFlags = 0x2000; o.showStatusLine = true; }},
      {"/A3 a", [](PlayerOptions& o) { o.openFlags = 0x30000000; }},
      {"/A107 a", [](PlayerOptions& o) { o.openFlags = 0x20000 | 0x70000000; }},
      {"/A150 a", [](PlayerOptions& o) { o.openFlags = 0x20000 | 0x70000000; }},  // 50 is above 7
      {"/A100 a", [](PlayerOptions& o) { o.openFlags = 0x20000; }},
      {"/A200 a", [](PlayerOptions&) {}},
      {"/A99 a", [](PlayerOptions& o) { o.openFlags = 0x70000000; }},
      {"/A-1 a", [](PlayerOptions& o) { o.openFlags = 0x70000000; }},  // unsigned: 4294967295
      {"/X10 /Y-20 a", [](PlayerOptions& o) { o.windowX = 10; o.windowY = -20; }},
      {"/W-2 /H480 a",
       [](PlayerOptions& o) {
         // A negative size is a valid number here and keeps its sign, unlike the -1 that /L and /E
         // turn down.
         o.stretchWidthNumerator = -2; o.stretchWidthDenominator = 1;
         o.stretchHeightNumerator = 480; o.stretchHeightDenominator = 1;
       }},
      {"/B2 a", [](PlayerOptions& o) { o.displayFlags = 2; }},
      {"/B10 /D8 a",
       [](PlayerOptions& o) {
         // /D8 is the eighth size, 640 by 480, with no hundreds and so 16 bits; the screen size
         // follows the new mode.
         o.displayFlags = 0x800000 | 10;
         o.displayMode = {640, 480, 16};
         o.screenWidth = 640; o.screenHeight = 480;
       }},
  };
  for (const Case& c : cases) {
    PlayerOptions o;
    ASSERT_TRUE(Read("", c.line, o)) << c.line;
    PlayerOptions expected = Defaults();
    c.expect(expected);
    EXPECT_EQ(o, expected) << c.line;
  }
}

// Each number or ratio switch is taken out before the next step looks for its own: with
// the switches nested as "///...L3#5F25...", the innermost '/' meets each letter only after
// every earlier step has taken its switch, so a step out of order leaves a '/' behind.
TEST(PlayerOptions, SwitchesAreTakenInTheFixedOrder) {
  const char* steps[] = {"L3", "#5", "F25", "T2", "M100", "E4096", "U1", "I101", "A107",
                         "X10", "Y20", "W-2", "H300", "D8", "B2"};
  std::string line;
  // One '/' for each of the 15 steps. Taking "/L3" out of "//L3#5" leaves "/#5", which the next
  // step can find. A new switch belongs in the list at the place where it is read.
  for (std::size_t i = 0; i < std::size(steps); ++i) line += '/';
  for (const char* s : steps) line += s;
  line += " movie";
  PlayerOptions o;
  OptionString names;
  ASSERT_TRUE(Read("", line, o, &names)) << line;
  PlayerOptions e = Defaults();
  e.loopCount = 3;
  e.parentWindow = 5;
  e.frameRateNumerator = 25;
  e.frameRateDenominator = 1;
  e.soundTrackId = 2;
  e.readSpeed = 100;
  e.readBufferSize = 4096;
  e.disabledControls = 1;
  e.alwaysOnTop = true;
  e.windowStyle = 1;
  // /A107 gives the last two values: Grayscale for the hundred, and level 7 shifted up by 28 bits.
  e.openFlags = UseFrameRate | UseTrack | UseReadSpeed | UseBufferSize | Grayscale | 0x70000000;
  e.windowX = 10;
  e.windowY = 20;
  e.stretchWidthNumerator = -2;
  e.stretchWidthDenominator = 1;
  e.stretchHeightNumerator = 300;
  e.stretchHeightDenominator = 1;
  // Two switches share this field: /D8 adds ChangeScreenMode and /B2 the low bits.
  e.displayFlags = ChangeScreenMode | 2;
  e.displayMode = {640, 480, 16};
  e.screenWidth = 640;
  e.screenHeight = 480;
  EXPECT_EQ(o, e);
  EXPECT_EQ(names.view(), "movie");
}

TEST(PlayerOptions, DisplayModeTables) {
  const std::uint32_t widths[] = {320, 320, 320, 400, 480, 512, 640, 640, 800, 960, 1024, 1152, 1280};
  const std::uint32_t heights[] = {200, 240, 400, 300, 360, 384, 400, 480, 600, 720, 768, 864, 1024};
  // The hundreds of the /D number pick the depth, counted from 0, and the rest picks the size,
  // counted from 1. So /D308 is depths[3] and widths[7]: 640 by 480 with 8 bits.
  const std::uint32_t depths[] = {16, 24, 32, 8, 1, 2, 3};
  for (std::uint32_t depth = 0; depth < 7; ++depth) {
    for (std::uint32_t size = 1; size <= 13; ++size) {
      std::uint32_t d = depth * 100 + size;
      PlayerOptions o;
      ASSERT_TRUE(Read("", "/D" + std::to_string(d) + " a", o));
      EXPECT_EQ(o.displayMode, (DisplayModeRequest{widths[size - 1], heights[size - 1], depths[depth]})) << d;
      EXPECT_EQ(o.displayFlags, ChangeScreenMode) << d;
      EXPECT_EQ(o.screenWidth, static_cast<std::int32_t>(widths[size - 1])) << d;
      EXPECT_EQ(o.screenHeight, static_cast<std::int32_t>(heights[size - 1])) << d;
    }
  }
}

TEST(PlayerOptions, DisplayValuesOutsideTheTablesAreIgnored) {
  // 0 and 100 have size 0, 14 and 99 lie past the 13 sizes, and 700 and 701 ask for an eighth
  // depth where there are seven.
  for (const char* line : {"/D0 a", "/D100 a", "/D14 a", "/D99 a", "/D700 a", "/D701 a", "/D-8 a", "/D2147483647 a"}) {
    PlayerOptions o;
    ASSERT_TRUE(Read("", line, o)) << line;  // taken from the text all the same
    EXPECT_EQ(o, Defaults()) << line;
  }
}

TEST(PlayerOptions, HelpBoxCases) {
  struct Case {
    const char* embedded;
    const char* line;
    bool plays;
  };
  // A switch is taken once, so in "/L3 /L4 a" the second copy keeps its '/' and the help box
  // shows. The same happens when both texts give /I, unless /-i first removes the embedded one.
  const Case cases[] = {
      {"", "", false},
      {"", " \t ", false},
      {"", "/L3", false},                  // no movie
      {"", "/p1 a", false},                // not the /P flag
      {"", "/L3 /L4 a", false},            // a second copy
      {"", "/L3 /L a", false},             // the bare /L is only looked for without a number
      {"", "/V a", false},                 // unknown
      {"", "a /", false},
      {"", "/F.5", true},                  // bare /F; ".5" is the movie list
      {"/i2", " /i0 a", false},            // embedded and command line both give /I
      {"/i2", " /-i /i0 a", true},
      {"/i2 a", " /-", true},              // a /- at the very end is cut off
      {"", "a /!", true},                  // empty profile
      {"", "/tmp/c/movie.zrn", false},     // unquoted, /c is the cursor switch and '/' stays
      {"", "\"/tmp/c/movie.zrn\"", true},  // quoted, it is a name
      {"", "\"/tmp/c/movie.zrn /L3", true},  // an unclosed quote runs to the end
  };
  for (const Case& c : cases) {
    PlayerOptions o;
    EXPECT_EQ(Read(c.embedded, c.line, o), c.plays) << c.embedded << " | " << c.line;
  }
}

TEST(PlayerOptions, QuotedNamesKeepTheirSlashes) {
  PlayerOptions o;
  OptionString names;
  ASSERT_TRUE(Read("", "\"C:/Movies/c.zrn\" /c \"/tmp/s/x.zrn\"", o, &names));
  EXPECT_TRUE(o.hideCursor);
  EXPECT_FALSE(o.showSummary);
  OptionString name;
  TakeNextName(names, name);
  // TakeNextName takes a name off the front of the list and drops its quotes, so the order of
  // these calls matters.
  EXPECT_EQ(name.view(), "C:/Movies/c.zrn");
  TakeNextName(names, name);
  EXPECT_EQ(name.view(), "/tmp/s/x.zrn");
}

TEST(PlayerOptions, EmbeddedWindowStyleOverriddenThroughCancel) {
  PlayerOptions o;
  OptionString names;
  // The embedded text ends at the first '~' and the command line is joined to it. /-i removes
  // "/i2" before switches are read, which leaves "/i0" as the single /I. ":123904" is no switch
  // and stays in the list.
  ASSERT_TRUE(Read(":123904 /i2 /l~~~~~~~~", "/-i /i0", o, &names));
  EXPECT_EQ(o.windowStyle, 0u);
  EXPECT_EQ(o.loopCount, 0);
  EXPECT_EQ(names.view(), ":123904");
}

TEST(PlayerOptions, SeveralNamesMakeAPlaylist) {
  struct Case {
    const char* line;
    std::int32_t loopCount;
    std::int32_t playlistPasses;
  };
  // With several names the /L count moves to playlistPasses and each movie plays once: "/L3 a b"
  // gives 1 and 3. A single name keeps its own count and gets one pass. A comma separates names
  // when blanks surround it, but "a,b" is one name.
  const Case cases[] = {
      {"/L3 a", 3, 1},
      {"/L3 a b", 1, 3},
      {"/L a , b", 1, 0},
      {"a b", 1, 1},
      {"/L3 a,b", 3, 1},   // one name
      {"/L3 a ,", 3, 1},   // the comma belongs to no name
      {"/L2 \"a b\"", 2, 1},
  };
  for (const Case& c : cases) {
    PlayerOptions o;
    OptionString names;
    ASSERT_TRUE(Read("", c.line, o, &names)) << c.line;
    EXPECT_EQ(o.loopCount, c.loopCount) << c.line;
    EXPECT_EQ(o.playlistPasses, c.playlistPasses) << c.line;
  }
  // The list is kept whole, for each further pass.
  PlayerOptions o;
  OptionString names;
  ASSERT_TRUE(Read("", "/L2 a.zrn , b.zrn /S", o, &names));
  // Counting the names must not use them up. The /S at the end is taken out and the blank before
  // it trimmed.
  EXPECT_EQ(names.view(), "a.zrn , b.zrn");
}

}  // namespace
}  // namespace zarn::player
