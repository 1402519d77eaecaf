// What the player makes of a set of option texts, as the zrn options command shows it.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "player/movie_names.h"
#include "player/options.h"

namespace zarn::tools {

struct OptionsReport {
  player::OptionString optionText;  // the text once put together, before any switch is taken
  player::OptionString movieList;   // what the switches left: the list of movie names
  bool help = false;        // the player would show the help box and exit with 1
  player::PlayerOptions options;

  struct Movie {
    player::OptionString name;
    player::MovieSource source;
    bool resolved = false;  // false: the name has no usable offset or is too long
  };
  std::vector<Movie> movies;  // one pass over the list
};

// Runs the player's steps on inputs; executablePath stands for the player's own file that
// ':' names point into.
OptionsReport EvaluateOptions(const player::OptionInputs& inputs, std::string_view executablePath);

// The report as lines of "field value" (the help text when the help box is due), or as one
// JSON object (with the help text in it when the help box is due).
std::string FormatOptionsText(const OptionsReport& report);
std::string FormatOptionsJson(const OptionsReport& report);

// The names of the open flags that are set, joined by '|', "ScalingMode=n" for the mode;
// "none" when no flag is set.
std::string DescribeOpenFlags(OpenFlags flags);

}  // namespace zarn::tools
