#include "tests/support/run_command.h"

#include <cstdio>

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace zarn::test {

std::string HostProgramPath(const std::string& path) {
  std::string host = path;
#ifdef _WIN32
  if (!host.empty() && host[0] == '/') host = "Z:" + host;
  for (char& c : host) {
    if (c == '/') c = '\\';
  }
#endif
  return host;
}

CommandRun RunCommand(const std::string& program, const std::vector<std::string>& args, const std::string& input,
                      unsigned memoryLimitMb) {
  std::string arguments;
  for (const std::string& arg : args) arguments += (arguments.empty() ? "\"" : " \"") + arg + "\"";
  return RunCommandLine(program, arguments, input, memoryLimitMb);
}

CommandRun RunCommandLine(const std::string& program, const std::string& arguments, const std::string& input,
                          unsigned memoryLimitMb) {
  std::string command = "\"" + program + "\"";
#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  if (memoryLimitMb != 0) command = "ulimit -v " + std::to_string(memoryLimitMb * 1024ull) + " && exec " + command;
#else
  (void)memoryLimitMb;
#endif
  if (!arguments.empty()) command += " " + arguments;
  if (!input.empty()) command += " < \"" + input + "\"";
  command += " 2>&1";
#ifdef _WIN32
  command = "\"" + command + "\"";  // the command interpreter drops one outer pair
  std::FILE* pipe = _popen(command.c_str(), "r");
#else
  std::FILE* pipe = popen(command.c_str(), "r");
#endif
  CommandRun run;
  if (!pipe) return run;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, got);
#ifdef _WIN32
  run.status = _pclose(pipe);
#else
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
  return run;
}

}  // namespace zarn::test
