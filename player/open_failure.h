// What an open error box says beside the core's reason, on systems whose boxes explain:
// a second line with the movie's file name and why it could not be played.
#pragma once
#include <string>
#include <string_view>

#include "player/movie_names.h"

namespace zarn::player {

// The second line for a movie that did not open from source (name: the name as the
// list gave it, for a source that could not be resolved; resolved: whether it was):
// "nothere.zrn: No such file or directory", "clip.zrn: the file ends before the movie
// does", ... salvageHint: how the player is asked to play what a cut-short file holds
// ("" for none).
std::string ExplainOpenFailure(std::string_view name, const MovieSource& source, bool resolved,
                               std::string_view salvageHint);

}  // namespace zarn::player
