// The option texts of the running player, read from the system it runs on.
#pragma once
#include <string>

#include "platform/options_source.h"
#include "player/option_string.h"
#include "player/options.h"

namespace zarn::player {

struct PlatformOptionTexts {
  char embedded[platform::kEmbeddedSlotSize] = {};  // as stored, padding and all
  std::string commandLine;                           // without the program name, whole
};

// Windows: string resource 1 and the process command line after the program name (argc and
// argv unused). Elsewhere: the executable's option slot and the arguments argv[1..] joined
// by blanks, names of existing files in double quotes (JoinArguments).
void ReadPlatformOptionTexts(int argc, char** argv, PlatformOptionTexts& texts);

// The system's profile line (win.ini, or zarnplay.ini in the user's config folder).
ProfileSource PlatformProfile();

// The inputs of ReadPlayerOptions for the running player; texts must outlive them.
OptionInputs PlatformOptionInputs(const PlatformOptionTexts& texts, ScreenSize screen);

}  // namespace zarn::player
