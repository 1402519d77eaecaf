// The MOVIE argument of the zrn commands: a movie file, or FILE|OFFSET for a movie
// stored OFFSET bytes into another file.
#pragma once
#include <cstdint>
#include <string>

namespace zarn::tools {

struct MovieArgument {
  std::string path;          // the file to open
  std::uint64_t offset = 0;  // where the movie starts in it
  bool atOffset = false;     // the argument was FILE|OFFSET
  std::string error;         // set when the argument itself is bad
};

// A text that names an existing file is that file, '|' or not; otherwise it is split at
// its last '|', and a file name without an extension that does not exist gets ".zrn"
// when that file exists (the player's rules for movie names).
MovieArgument ParseMovieArgument(const std::string& text);

}  // namespace zarn::tools
