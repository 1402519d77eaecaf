// The player's fixed texts: its window, its message boxes and their titles.
#pragma once

namespace zarn::player {

inline constexpr const char kWindowClassName[] = "ZarnWin";
inline constexpr const char kWindowTitle[] = "Zarn Video Player";

inline constexpr const char kErrorTitle[] = "Zarn Error";
inline constexpr const char kWindowsTitle[] = "Windows";
inline constexpr const char kWindowCreationError[] = "Error creating window.";
inline constexpr const char kSummaryTitle[] = "Zarn Playback Summary";

// The reasons the player itself gives when it cannot open a movie's file.
inline constexpr const char kOwnFileError[] = "Error opening EXE file.";
inline constexpr const char kFileError[] = "Error opening file.";

// The window of a player started without a movie, where movies can be dropped.
inline constexpr const char kDropPrompt[] = "Drop a movie here\nor open one from the file manager";

// Resource numbers of the window class's icon and blank cursor (Windows resources).
inline constexpr int kIconResource = 101;
inline constexpr int kBlankCursorResource = 101;

// Exit codes: a normal end, and any error or the help box.
inline constexpr int kExitNormal = 0;
inline constexpr int kExitFailure = 1;

}  // namespace zarn::player
