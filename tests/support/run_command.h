// Runs a built program from a test and collects what it prints, for end-to-end tests
// of the command-line tools.
#pragma once
#include <string>
#include <vector>

namespace zarn::test {

struct CommandRun {
  int status = -1;     // the exit code; -1 when the program could not be run or did not exit
  std::string output;  // stdout and stderr together
};

// A program's path as the running test sees it: unchanged on POSIX; for a test built on
// a POSIX host and run under a Windows layer, the host root is drive Z: and the
// separators become backslashes.
std::string HostProgramPath(const std::string& path);

// Runs `program` with `args` (each quoted) through the command interpreter and waits
// for it to end (texts in UTF-8); its standard input comes from the file `input` when one
// is named. A nonzero `memoryLimitMb` bounds the program's address space (POSIX only; a
// build under a sanitizer, which reserves far more, runs without it).
CommandRun RunCommand(const std::string& program, const std::vector<std::string>& args,
                      const std::string& input = {}, unsigned memoryLimitMb = 0);
// The same with the arguments written as they are (for a program that reads its command
// line as one text, where quotes mean something).
// `environment`: VAR=VALUE assignments (shell words) for the program alone (POSIX).
CommandRun RunCommandLine(const std::string& program, const std::string& arguments, const std::string& input = {},
                          unsigned memoryLimitMb = 0, const std::string& environment = {});

}  // namespace zarn::test
