// The MOVIE argument of the zrn commands: a movie file, FILE|OFFSET for a movie stored
// OFFSET bytes into another file, or a player with a movie attached.
#pragma once
#include <cstdint>
#include <string>

#include "format/format.h"
#include "tools/packing/player_file.h"
#include "zarn/zarn.h"

namespace zarn::tools {

struct MovieArgument {
  std::string path;          // the file to open
  std::uint64_t offset = 0;  // where the movie starts in it
  bool atOffset = false;     // the argument was FILE|OFFSET
  std::string error;         // set when the argument itself is bad
  // The file is a player and the movie the one attached to it (atOffset is set too).
  bool attached = false;
  PlayerSystem playerSystem = PlayerSystem::Linux;
  std::string optionText;    // the player's embedded option text
};

// A text that names an existing file is that file, '|' or not; otherwise it is split at
// its last '|', and a file name without an extension that does not exist gets ".zrn"
// when that file exists (the player's rules for movie names). A file that is a player
// names the movie attached to it (an error when it has none).
MovieArgument ParseMovieArgument(const std::string& text);

// A movie opened through the public library, closed when it goes out of scope.
struct OpenedMovie {
  OpenedMovie() = default;
  OpenedMovie(const OpenedMovie&) = delete;
  OpenedMovie& operator=(const OpenedMovie&) = delete;
  ~OpenedMovie() { ZarnCloseMovie(movie); }
  ZarnMovie* movie = nullptr;
  std::string path;  // the file read
};

// Opens the movie a MOVIE argument names, by name or at its offset inside a file. False
// with *error ("'NAME': why") when the argument is bad or the movie cannot be opened.
bool OpenMovieArgument(const std::string& name, const ZarnOpenSettings& settings, OpenedMovie* opened,
                       std::string* error);

// The text of a problem of the movie as the commands print it: the system's text, then
// the detail as a sentence ("The file is damaged. The frame index decreases.").
std::string MovieProblemMessage(FormatProblem problem);

}  // namespace zarn::tools
