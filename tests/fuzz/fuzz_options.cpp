// Fuzz target: the player's whole option path. Builds the option text from an embedded
// option string, a command line and a profile line, takes the switches, checks and
// splits the movie list, resolves every name, and writes the settings report; also
// joins the command line's words as arguments the way a system that passes them one
// by one would.
//
// Input: the embedded string, a 0 byte, the command line, a 0 byte, the profile line
// (missing parts are empty). The screen size is fixed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "player/movie_names.h"
#include "player/option_string.h"
#include "player/options.h"
#include "tools/commands/options_report.h"

namespace {

using namespace zarn::player;
using zarn::tools::EvaluateOptions;
using zarn::tools::FormatOptionsJson;
using zarn::tools::FormatOptionsText;
using zarn::tools::OptionsReport;

std::uint32_t ReadProfile(void* context, char* buffer, std::uint32_t size) {
  const std::string_view line = *static_cast<const std::string_view*>(context);
  if (size == 0) __builtin_trap();  // the reader always offers room for the zero
  const std::size_t n = line.size() < size - 1 ? line.size() : size - 1;
  for (std::size_t k = 0; k < n; ++k) buffer[k] = line[k];
  buffer[n] = 0;
  return static_cast<std::uint32_t>(line.size());
}

bool NoFileExists(const char*) { return false; }
bool EveryFileExists(const char*) { return true; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::string_view parts[3];
  std::size_t start = 0;
  for (int k = 0; k < 3 && start <= input.size(); ++k) {
    const std::size_t zero = k < 2 ? input.find('\0', start) : std::string::npos;
    const std::size_t end = zero == std::string::npos ? input.size() : zero;
    parts[k] = std::string_view(input).substr(start, end - start);
    start = end + 1;
  }
  std::string_view profile = parts[2];
  OptionInputs inputs;
  inputs.embedded = parts[0];
  inputs.commandLine = parts[1];
  inputs.profile = ProfileSource{ReadProfile, &profile};
  inputs.screen = ScreenSize{640, 480};

  PlayerOptions options;
  OptionString names;
  if (ReadPlayerOptions(inputs, options, names).usable) {
    OptionString list = names;
    OptionString name;
    for (int k = 0; k < 64 && !list.empty(); ++k) {
      TakeNextName(list, name);
      MovieSource source;
      ResolveMovieName(name.view(), "C:\\player\\play.exe", source);
    }
  }
  const OptionsReport report = EvaluateOptions(inputs, "/usr/bin/play");
  (void)FormatOptionsText(report);
  (void)FormatOptionsJson(report);

  // The command line's blank-separated words as separate arguments.
  std::vector<std::string> words;
  std::string word;
  for (char c : parts[1]) {
    if (c == ' ') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  std::vector<const char*> arguments;
  for (const std::string& w : words) arguments.push_back(w.c_str());
  (void)JoinArguments(static_cast<int>(arguments.size()), arguments.data(), (size & 1) ? EveryFileExists : NoFileExists);
  return 0;
}
