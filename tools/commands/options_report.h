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
  // The texts could not be put together (too long): the player shows this fault's message
  // in its error box and exits with 1; nothing else of the report is filled in.
  player::OptionTextFault fault = player::OptionTextFault::None;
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

// The report as lines of "field value" (the help text when the help box is due, the
// fault's message when there is one), or as one JSON object (with the help text in it when
// the help box is due, an "error" when there is a fault).
std::string FormatOptionsText(const OptionsReport& report);
std::string FormatOptionsJson(const OptionsReport& report);

// The names of the open flags that are set, joined by '|', "ScalingMode=n" for the mode;
// "none" when no flag is set.
std::string DescribeOpenFlags(OpenFlags flags);

}  // namespace zarn::tools
