// Where the s key puts its picture: a PNG named for the movie and the time of the frame
// ("intro 0-05.2.png"), beside the movie where that folder takes it, else in the pictures
// folder.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace zarn::player {

// The file name (no folder) for a frame of the movie at that time.
std::string ScreenshotName(std::string_view movieName, std::uint64_t milliseconds);
// The folder of a movie's file ("" for a name without one: the current folder).
std::string FolderOf(std::string_view path);

}  // namespace zarn::player
