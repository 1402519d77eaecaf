/*
 * Turns a failed open into one line of text, trying causes in order: a name that did not resolve,
 * the platform's reason for not opening the file, then what an inspection of the movie's layout
 * finds. Each step relies on the ones before it having been ruled out, and the first that applies
 * gives the answer.
 */
#include "player/open_failure.h"

#include "base/memory.h"
#include "format/format_file.h"
#include "platform/file.h"

namespace zarn::player {

std::string ExplainOpenFailure(std::string_view name, const MovieSource& source, bool resolved,
                               std::string_view salvageHint) {
  if (!resolved) {
    return std::string(name) + ": the offset after '|' or ':' is not a decimal number of at most 64 bits";
  }
  const std::string file = source.fileName;
  char reason[256];
  if (platform::DescribeOpenFailure(source.fileName, reason, sizeof reason)) return file + ": " + reason;

  // The file opens: what its movie's layout says. The inspection sets its own error
  // text; the core's stays the box's first line.
  const std::string kept = GetLastErrorText();
  MovieFileInfo info;
  const FormatProblem problem = InspectMovieFile(source.fileName, source.offset, &info);
  // Only the problem code is used from here on, so the info is released before the branches
  // return.
  CloseMovieFileInfo(&info);
  SetLastErrorText(kept.c_str());
  switch (problem) {
    case FormatProblem::NotZarn: return file + ": not a ZRN movie (it does not start with ZRNf to ZRNi)";
    case FormatProblem::NoFrames: return file + ": the movie has no frames yet";
    case FormatProblem::Truncated: {
      std::string line = file + ": the file ends before the movie does (cut short, as by an unfinished download)";
      if (!salvageHint.empty()) line += "; " + std::string(salvageHint);
      return line;
    }
    // The inspection names no layout fault in these cases, so the line is the bare file name.
    case FormatProblem::None:
    case FormatProblem::OpenFailed:
    case FormatProblem::OutOfMemory: return file;
    default: break;
  }
  return file + ": " + FormatProblemDetail(problem);
}

}  // namespace zarn::player
