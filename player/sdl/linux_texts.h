// The player's texts as Linux carries them out: the help with this system's sound and
// blitting words and the program's version, and the short help box.
#pragma once
#include <string>

namespace zarn::player::sdl {

// The whole help (ZarnPlay --help): the switches, then the keys and the environment.
std::string LinuxHelp(const char* version);
// The help box for a start without a movie where no movie can be dropped: the usage,
// the main keys and where the whole text is.
std::string LinuxHelpBox(const char* version);

}  // namespace zarn::player::sdl
