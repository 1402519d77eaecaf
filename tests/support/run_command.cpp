/*
 * Builds one command line for the system's shell, runs it through a pipe and reads the output to
 * its end before taking the exit code. RunCommand only quotes its arguments; RunCommandLine puts
 * the limit, the environment and the redirections around the program.
 */
#include "tests/support/run_command.h"

#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#endif

namespace zarn::test {

std::string HostProgramPath(const std::string& path) {
  std::string host = path;
#ifdef _WIN32
  // /tmp/a becomes Z:\tmp\a; a relative path only has its separators changed.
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
  // Quoting keeps an argument with spaces in one piece.
  for (const std::string& arg : args) arguments += (arguments.empty() ? "\"" : " \"") + arg + "\"";
  return RunCommandLine(program, arguments, input, memoryLimitMb);
}

CommandRun RunCommandLine(const std::string& program, const std::string& arguments, const std::string& input,
                          unsigned memoryLimitMb, const std::string& environment) {
  std::string command = "\"" + program + "\"";
#ifndef _WIN32
  if (!environment.empty()) command = environment + " " + command;
#else
  (void)environment;
#endif
#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // ulimit -v counts in KiB, so 64 becomes 65536. It binds the shell, whose place the program then
  // takes through exec.
  if (memoryLimitMb != 0) command = "ulimit -v " + std::to_string(memoryLimitMb * 1024ull) + " && exec " + command;
#else
  (void)memoryLimitMb;
#endif
  if (!arguments.empty()) command += " " + arguments;
  if (!input.empty()) command += " < \"" + input + "\"";
  command += " 2>&1";
#ifdef _WIN32
  command = "\"" + command + "\"";  // the command interpreter drops one outer pair
  // In UTF-16, so that names outside the code page reach the program as they are.
  std::wstring wide(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, command.c_str(), -1, nullptr, 0)), L'\0');
  // The length of -1 includes the closing null in both calls.
  MultiByteToWideChar(CP_UTF8, 0, command.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
  std::FILE* pipe = _wpopen(wide.c_str(), L"r");
#else
  std::FILE* pipe = popen(command.c_str(), "r");
#endif
  CommandRun run;
  if (!pipe) return run;
  // Draining the pipe before closing it keeps a program with much output from blocking on a full
  // pipe.
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, got);
#ifdef _WIN32
  run.status = _pclose(pipe);
#else
  const int status = pclose(pipe);
  // pclose gives a wait status, from which the exit code has to be unpacked.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
  return run;
}

}  // namespace zarn::test
