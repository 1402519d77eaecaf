#include "tools/movie_argument.h"

#include <filesystem>
#include <string_view>
#include <system_error>

#include "player/movie_names.h"

namespace zarn::tools {

namespace {

// With the error_code form, a path that cannot be examined counts as missing instead of throwing.
bool Exists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::path(path), error);
}

}  // namespace

MovieArgument ParseMovieArgument(const std::string& text) {
  MovieArgument result;
  result.path = text;
  if (Exists(text)) return result;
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
  if (result.error.empty() && player::NeedsExtension(result.path) && !Exists(result.path) &&
      Exists(result.path + ".zrn")) {
    result.path += ".zrn";
  }
  return result;
}

}  // namespace zarn::tools
