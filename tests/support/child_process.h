// A program started from a test that runs beside it: its output goes into a file, the test
// watches it and may end it. For runs of many programs at once (RunCommand waits for one).
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zarn::test {

struct ChildSettings {
  // Variables set (or replaced) in the child's environment on top of the test's own.
  std::vector<std::pair<std::string, std::string>> environment;
  // Where its standard output and error go (created anew); empty: nowhere.
  std::string outputFile;
};

class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  // Ends a child that still runs and waits for it.
  ~ChildProcess();

  // Starts `program` with `arguments`. On Windows the command line is the arguments joined
  // by blanks, each as it is unless it holds a blank (then in double quotes), in UTF-8.
  // False when it cannot be started.
  bool Start(const std::string& program, const std::vector<std::string>& arguments, const ChildSettings& settings);
  bool running() const;
  // True once the child has ended; *code is then its exit code (-1 when a signal ended it).
  bool Ended(int* code);
  // Ends the child at once and waits for it.
  void Kill();

 private:
  bool Launch(const std::string& program, const std::vector<std::string>& arguments, const ChildSettings& settings);
  void Release();

#ifdef _WIN32
  void* process_ = nullptr;
#else
  int pid_ = -1;
#endif
  bool ended_ = false;
  int code_ = -1;
};

}  // namespace zarn::test
