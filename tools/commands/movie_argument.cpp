/*
 * Turns the text given to a command into a file and an offset, then opens the movie there through
 * the public library. ParseMovieArgument only looks at files and reports trouble in the result's
 * error field; OpenMovieArgument calls it first and lets atOffset choose between the two library
 * calls. A movie found inside a player fills the same path and offset fields as a typed
 * FILE|OFFSET, so opening treats both alike.
 */
#include "tools/commands/movie_argument.h"

#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/file.h"
#include "player/movie_names.h"
#include "tools/common/file_names.h"
#include "tools/common/input_file.h"

namespace zarn::tools {

namespace {

// A directory counts too, so its name is taken as it stands, neither split nor extended.
bool Exists(const std::string& path) {
  return platform::FileExists(path.c_str()) || platform::IsDirectory(path.c_str());
}

// A file that does not start as a movie may be a player carrying one.
void FindAttachedMovie(MovieArgument& argument) {
  {
    InputFile file;
    std::uint8_t signature[3];
    // A file that cannot be opened or has fewer than three bytes sets no error here; that is left
    // to the opening step.
    if (!file.Open(argument.path) || !file.ReadAt(0, signature, 3) ||
        (signature[0] == 'Z' && signature[1] == 'R' && signature[2] == 'N')) {
      return;
    }
  }
  PlayerFile player;
  std::string error;
  // The error text is dropped on purpose of the flow: anything that is not a player is still tried
  // as a movie.
  if (ReadPlayerFile(argument.path, &player, &error) != PlayerRead::Player) return;
  if (!player.attached) {
    argument.error = "The file is a player with no movie attached.";
    return;
  }
  argument.offset = player.attachedOffset;
  argument.atOffset = true;
  argument.attached = true;
  argument.playerSystem = player.system;
  argument.optionText = player.optionText;
}

// A movie is read by position (its index gives where each frame lies): a pipe or a
// device, which can only be read on, is refused with a text that says so.
std::string ReadByPositionProblem(const std::string& path) {
  std::error_code error;
  // The error_code overload does not throw; a missing file gets a type that falls to the default
  // and yields an empty text.
  const std::filesystem::file_type type = std::filesystem::status(PathOf(path), error).type();
  switch (type) {
    case std::filesystem::file_type::fifo:
    case std::filesystem::file_type::character:
    case std::filesystem::file_type::block:
    case std::filesystem::file_type::socket:
      return "The file is a pipe or a device, which can only be read on; a movie is read by position (save it "
             "to a file first).";
    default: return {};
  }
}

}  // namespace

MovieArgument ParseMovieArgument(const std::string& text) {
  MovieArgument result;
  result.path = text;
  if (Exists(text)) {
    result.error = ReadByPositionProblem(text);
    if (result.error.empty()) FindAttachedMovie(result);
    return result;
  }
  std::string_view file;
  switch (player::SplitFileAtOffset(text, file, result.offset)) {
    case player::OffsetSplit::NoOffset:
      break;
    case player::OffsetSplit::AtOffset:
      result.path = std::string(file);
      result.atOffset = true;
      break;
    case player::OffsetSplit::NotDecimal:
      result.error = "The offset after '|' is not a decimal number.";
      break;
    case player::OffsetSplit::TooLarge:
      result.error = "The offset after '|' is too large.";
      break;
  }
  // For "clip|100" the path is "clip" by now; if only clip.zrn exists, the movie is read from
  // clip.zrn at offset 100.
  if (result.error.empty() && player::NeedsExtension(result.path) && !Exists(result.path) &&
      Exists(result.path + ".zrn")) {
    result.path += ".zrn";
  }
  if (result.error.empty()) result.error = ReadByPositionProblem(result.path);
  // A typed offset stands as given; the search would overwrite it with the player's own.
  if (result.error.empty() && !result.atOffset) FindAttachedMovie(result);
  return result;
}

std::string MovieProblemMessage(FormatProblem problem) {
  std::string message = FormatProblemText(problem);
  std::string detail = FormatProblemDetail(problem);
  if (!detail.empty()) {
    // The shift by 'A' - 'a' needs a detail that starts with a lowercase ASCII letter: 'f' (102)
    // becomes 'F' (70).
    detail[0] = static_cast<char>(detail[0] - 'a' + 'A');
    message += " " + detail + ".";
  }
  return message;
}

bool OpenMovieArgument(const std::string& name, const ZarnOpenSettings& settings, OpenedMovie* opened,
                       std::string* error) {
  const MovieArgument argument = ParseMovieArgument(name);
  if (!argument.error.empty()) {
    *error = "'" + name + "': " + argument.error;
    return false;
  }
  opened->path = argument.path;
  const ZarnResult result = argument.atOffset
                                ? ZarnOpenMovieAt(argument.path.c_str(), argument.offset, &settings, &opened->movie)
                                : ZarnOpenMovie(argument.path.c_str(), &settings, &opened->movie);
  if (result < 0) {
    // The library's last error is fetched before any other library call; an empty text gets a
    // general one instead.
    const char* text = ZarnGetLastErrorText();
    *error = "'" + name + "': " + (text[0] ? text : "cannot be opened.");
    return false;
  }
  return true;
}

}  // namespace zarn::tools
