// A progress bar on one line of stderr, drawn only when stderr is a terminal.
#pragma once
#include <cstdint>
#include <string>

namespace zarn::tools {

bool StderrIsTerminal();

class Progress {
 public:
  // verb: what is being done ("decoding"); total: how many units in all (0: not known;
  // the bar then shows the count alone).
  Progress(const char* verb, std::uint32_t total);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // Redraws when the shown value changes; `extra` follows the count ("12.3 fps").
  void Update(std::uint32_t done, const std::string& extra = {});
  // Removes the bar (before printing anything else on stderr).
  void Clear();

 private:
  const char* verb_;
  std::uint32_t total_;
  bool shown_;
  bool drawn_ = false;
  std::uint32_t last_ = 0xFFFFFFFFu;
};

}  // namespace zarn::tools
