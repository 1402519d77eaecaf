/*
 * Starts a child process, polls it for its end and kills it, through Win32 calls on Windows and
 * posix_spawn and waitpid elsewhere. One object owns at most one child: starting another,
 * assigning to the object or destroying it first kills the child and then drops its handle or pid,
 * in that order. The exit code is stored when the end is first noticed, and later questions are
 * answered from the stored value.
 */
#include "tests/support/child_process.h"

#ifdef _WIN32
#include <windows.h>

#include <cwchar>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

// POSIX leaves the declaration of this variable to the program.
extern char** environ;
#endif

namespace zarn::test {

ChildProcess::ChildProcess(ChildProcess&& other) noexcept { *this = std::move(other); }

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this == &other) return *this;
  Kill();
  Release();
#ifdef _WIN32
  process_ = other.process_;
  other.process_ = nullptr;
#else
  pid_ = other.pid_;
  other.pid_ = -1;
#endif
  // The source keeps its copies, but without a handle or pid its destructor has no process to end.
  ended_ = other.ended_;
  code_ = other.code_;
  return *this;
}

ChildProcess::~ChildProcess() {
  Kill();
  Release();
}

// After a failed launch there is no process, so running() and Ended() both answer false; a loop
// that waits for Ended() must check this result first.
bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& arguments,
                         const ChildSettings& settings) {
  Kill();
  Release();
  ended_ = false;
  code_ = -1;
  return Launch(program, arguments, settings);
}

#ifdef _WIN32

namespace {

std::wstring Wide(const std::string& text) {
  // MultiByteToWideChar fails on a length of zero, so empty text is answered here.
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

// The test's environment with the settings' variables replaced or added, as a block of
// zero-terminated "NAME=VALUE" strings ending in an empty one.
std::wstring EnvironmentBlock(const ChildSettings& settings) {
  std::vector<std::pair<std::wstring, std::wstring>> changes;
  for (const auto& [name, value] : settings.environment) changes.emplace_back(Wide(name), Wide(value));
  std::wstring block;
  wchar_t* strings = GetEnvironmentStringsW();
  for (const wchar_t* entry = strings; entry != nullptr && *entry != 0; entry += std::wcslen(entry) + 1) {
    const std::wstring text(entry);
    const std::size_t equals = text.find(L'=', 1);  // "=C:=C:\..." entries start with '='
    // For "=C:=C:\tmp" the search from 1 finds the '=' at 3 and the name is "=C:"; from 0 the name
    // would be empty.
    const std::wstring name = text.substr(0, equals);
    bool replaced = false;
    // Windows ignores case in variable names, so a setting for PATH must also displace an
    // inherited Path.
    for (const auto& change : changes) replaced = replaced || _wcsicmp(change.first.c_str(), name.c_str()) == 0;
    if (!replaced) block.append(text).push_back(L'\0');
  }
  if (strings != nullptr) FreeEnvironmentStringsW(strings);
  for (const auto& [name, value] : changes) block.append(name).append(L"=").append(value).push_back(L'\0');
  block.push_back(L'\0');
  return block;
}

}  // namespace

bool ChildProcess::Launch(const std::string& program, const std::vector<std::string>& arguments,
                          const ChildSettings& settings) {
  std::wstring line = L"\"" + Wide(program) + L"\"";
  for (const std::string& argument : arguments) {
    // An empty argument needs its quotes, or it would vanish from the line: -n, "a b" and an empty
    // one give -n "a b" "".
    const bool quote = argument.empty() || argument.find(' ') != std::string::npos;
    line += quote ? L" \"" + Wide(argument) + L"\"" : L" " + Wide(argument);
  }
  // The child can use the output handle only if the handle is inheritable and CreateProcessW is
  // told to inherit.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE output = INVALID_HANDLE_VALUE;
  if (!settings.outputFile.empty()) {
    output = CreateFileW(Wide(settings.outputFile).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  if (output != INVALID_HANDLE_VALUE) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = output;
    startup.hStdError = output;
  }
  std::wstring environment = EnvironmentBlock(settings);
  PROCESS_INFORMATION info{};
  // CreateProcessW may write into the command line, so it gets the string's own buffer. The flag
  // is needed because the environment block holds wide characters.
  const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                                      environment.data(), nullptr, &startup, &info);
  // The child has its own inherited handle by now; this copy is closed whether or not the start
  // worked.
  if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
  if (!started) return false;
  CloseHandle(info.hThread);
  process_ = info.hProcess;
  return true;
}

bool ChildProcess::running() const { return process_ != nullptr && !ended_; }

bool ChildProcess::Ended(int* code) {
  // The wait decides, not the exit code: GetExitCodeProcess gives 259 for a running process, but a
  // program may also exit with 259.
  if (process_ != nullptr && !ended_ && WaitForSingleObject(process_, 0) == WAIT_OBJECT_0) {
    DWORD exit = 0;
    GetExitCodeProcess(process_, &exit);
    code_ = static_cast<int>(exit);
    ended_ = true;
  }
  if (ended_ && code != nullptr) *code = code_;
  return ended_;
}

void ChildProcess::Kill() {
  if (!running()) return;
  TerminateProcess(process_, 255);
  // TerminateProcess returns before the process is gone; without this wait the poll in Ended()
  // could miss the end and leave the code unset.
  WaitForSingleObject(process_, INFINITE);
  Ended(nullptr);
}

void ChildProcess::Release() {
  if (process_ != nullptr) CloseHandle(process_);
  process_ = nullptr;
}

#else

bool ChildProcess::Launch(const std::string& program, const std::vector<std::string>& arguments,
                          const ChildSettings& settings) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text(*entry);
    const std::string name = text.substr(0, text.find('='));
    bool replaced = false;
    for (const auto& change : settings.environment) replaced = replaced || change.first == name;
    if (!replaced) environment.push_back(text);
  }
  for (const auto& [name, value] : settings.environment) environment.push_back(name + "=" + value);
  std::vector<char*> envp;
  // The pointers are taken only once the vector is complete, since growth moves the strings and
  // would leave earlier pointers dangling.
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> args{program};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string output = settings.outputFile.empty() ? "/dev/null" : settings.outputFile;
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Duplicating descriptor 1 makes both streams share one file position, so errors and output do
  // not overwrite each other.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  // The result is an error number, not -1 with errno. PATH is not searched, so the program must be
  // given as a path.
  const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return false;
  pid_ = pid;
  return true;
}

// Goes by the last look: a child that has exited counts as running until Ended() or Kill()
// collects it, and until then the system keeps its pid from reuse.
bool ChildProcess::running() const { return pid_ > 0 && !ended_; }

bool ChildProcess::Ended(int* code) {
  if (pid_ > 0 && !ended_) {
    int status = 0;
    // Answers 0 while the child runs. Success also reaps the child, which works only once, hence
    // the ended_ test above.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      ended_ = true;
    }
  }
  if (ended_ && code != nullptr) *code = code_;
  return ended_;
}

void ChildProcess::Kill() {
  // This also keeps a pid of -1 away from kill(), where it would mean every process that may be
  // signalled.
  if (!running()) return;
  kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
  code_ = -1;
  ended_ = true;
}

void ChildProcess::Release() { pid_ = -1; }

#endif

}  // namespace zarn::test
