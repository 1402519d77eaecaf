// The help box the player shows for unusable switches or an empty movie list.
#pragma once

namespace zarn::player {

inline constexpr const char kHelpTitle[] = "Zarn Video Player Help";
// The exit code after the help box.
inline constexpr int kHelpExitCode = 1;

// The help text; every line ends with a line feed, the last one too.
const char* HelpText();
// Where the boxes of systems whose boxes explain send the viewer for every switch.
inline constexpr const char kFullHelpPointer[] = "ZarnPlay --help lists every switch and key.";

// Shows a text under a title. The player's message box replaces the default, which writes
// the text to the standard error stream.
using HelpReporter = void (*)(const char* title, const char* text);
// Installs reporter (null: the default) and returns the one it replaces.
HelpReporter SetHelpReporter(HelpReporter reporter);

// Shows the help text through the installed reporter; returns kHelpExitCode.
int ShowHelp();

}  // namespace zarn::player
