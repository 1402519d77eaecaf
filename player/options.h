// The player's settings, taken from its option text.
#pragma once
#include <cstdint>
#include <string_view>

#include "base/open_flags.h"
#include "player/option_string.h"

namespace zarn::player {

// displayFlags: switch the screen to the requested display mode when the display opens.
inline constexpr std::uint32_t ChangeScreenMode = 0x800000;

// disabledControls bits (/U).
inline constexpr std::uint32_t DisablePause = 1;
inline constexpr std::uint32_t DisableSkip = 2;
inline constexpr std::uint32_t DisableQuit = 4;

// windowX and windowY: centre the window on the screen.
inline constexpr std::int32_t kCentred = -3000;

// The display mode /D asks for; all zero when none.
struct DisplayModeRequest {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // 8, 16, 24 or 32 bits; or 1 (at least high colour: 16, 32, then 24), 2 (try true colour:
  // 32, 24, then 16), 3 (true colour only: 32, then 24).
  std::uint32_t depthCode = 0;

  friend bool operator==(const DisplayModeRequest&, const DisplayModeRequest&) = default;
};

struct PlayerOptions {
  std::int32_t loopCount = 1;            // /L: passes of each movie, 0 endless
  std::int32_t playlistPasses = 1;       // /L with several movies: passes of the whole list
  std::intptr_t parentWindow = 0;        // /#: handle of the owner window, 0 none
  std::int32_t frameRateNumerator = -1;  // /F; -1, -1 not given; 0, 0 as fast as possible
  std::int32_t frameRateDenominator = -1;
  std::uint32_t soundTrackId = 0;        // /T; 0 not given
  std::uint32_t readSpeed = 0;           // /M: simulated bytes per second; 0 off
  std::int32_t readBufferSize = -1;      // /E: read-ahead bytes; -1 automatic
  std::uint32_t disabledControls = 0;    // /U: DisablePause | DisableSkip | DisableQuit
  std::uint32_t windowStyle = 0;         // /I modulo 100: 0 normal, 1 no caption, 2 nothing
  bool alwaysOnTop = false;              // /I hundreds
  bool useWaveOut = false;               // /Z
  bool showSummary = false;              // /S
  bool showStatusLine = false;           // /Q
  bool playWithoutFocus = false;         // /J
  bool blackBackground = false;          // /R
  bool hideCursor = false;               // /C
  OpenFlags openFlags = 0;               // /F /T /M /E /N /G /P /K /A
  std::int32_t windowX = kCentred;       // /X
  std::int32_t windowY = kCentred;       // /Y
  std::int32_t stretchWidthNumerator = 0;  // /W; 0, 0 no stretch
  std::int32_t stretchWidthDenominator = 0;
  std::int32_t stretchHeightNumerator = 0;  // /H; 0, 0 no stretch
  std::int32_t stretchHeightDenominator = 0;
  std::int32_t screenWidth = 0;          // the screen size, or the size of the /D mode
  std::int32_t screenHeight = 0;
  std::uint32_t displayFlags = 0;        // /B blit style, /D ChangeScreenMode, stretch classes
  DisplayModeRequest displayMode;        // /D

  friend bool operator==(const PlayerOptions&, const PlayerOptions&) = default;
};

// The screen size the system reports; the player reads it from the system, tools and tests
// pass their own.
struct ScreenSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// The /D mode tables, by d modulo 100 (1 to 13) and by d / 100 (0 to 6). False for values
// outside them, which leave every setting as if /D were absent.
bool LookUpDisplayMode(std::uint32_t value, DisplayModeRequest& mode);

// Takes every switch out of text, in the fixed order that decides which copy of a switch
// counts (each step takes only the first match), into options; starts from the defaults.
void TakePlayerSwitches(OptionString& text, ScreenSize screen, PlayerOptions& options);

// The checks once the switches are taken: false, meaning the help box, when a '/' is left
// outside double quotes or no movie is named; otherwise text is trimmed and is the list.
bool CheckNameList(OptionString& text);

// A list of several names is a playlist: the whole list is played playlistPasses times and
// each movie once per pass, so loopCount moves to playlistPasses. The list itself is kept
// as it is, to be restored for each further pass.
void SetUpPlaylist(const OptionString& list, PlayerOptions& options);

// The whole of the above from the three texts the player starts with.
struct OptionInputs {
  std::string_view embedded;     // the embedded option string as stored, padding and all
  std::string_view commandLine;  // the command line without the program name
  ProfileSource profile;         // the profile line, read only when /! asks for it
  ScreenSize screen;
};

// What ReadPlayerOptions made of the texts.
struct OptionsVerdict {
  bool usable = false;                         // false: the help box, or the fault's error box
  OptionTextFault fault = OptionTextFault::None;  // the option text could not be put together
};

// Builds the option text, takes the switches, checks the list and sets up a playlist.
// names receives the movie list (the saved list).
OptionsVerdict ReadPlayerOptions(const OptionInputs& inputs, PlayerOptions& options, OptionString& names);

}  // namespace zarn::player
