// Whether two names reach one file, by the file system's own identity rather than by
// spelling: an output is compared with every input of a command (standard input among
// them) and with the other outputs before anything is written.
#pragma once
#include <string>

namespace zarn::tools {

// The inputs' name for what standard input reads ("-" as the commands take it).
inline constexpr const char* kStandardInputName = "-";

// True when a and b reach one file: both exist and are the same file (hard links,
// symbolic links and other spellings alike), or neither exists and both would be made
// as the same name in the same folder (symbolic links followed, also dangling ones).
bool SameFileOrTarget(const std::string& a, const std::string& b);

// True when `name` reaches the file that standard input reads (a redirected file or a
// named pipe); false when standard input is a terminal, a device or nothing named.
bool IsStandardInput(const std::string& name);

// True when `name` is a device that is written in place and never replaced (/dev/null,
// a terminal; NUL and CON on Windows).
bool IsDevice(const std::string& name);

}  // namespace zarn::tools
