// The movie list left in the option text: taking names off it and resolving each name to
// the place its movie is read from.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "player/option_string.h"

namespace zarn::player {

// Takes the next name off the front of list into name. Blanks are dropped first; an empty
// list gives an empty name. A name in double quotes with a closing quote is the text between
// them; otherwise the name runs up to the first blank (a comma written right after a name
// is part of it), and a list opening a quote it never closes is one name, the text after the
// quote. After the name the blanks are skipped and so is one comma standing after them: it
// separates names and belongs to neither. Name and list are trimmed of blanks at both ends.
void TakeNextName(OptionString& list, OptionString& name);

enum class MovieSourceKind : std::uint8_t {
  File,           // a movie file of its own: fileName, offset 0
  FileAtOffset,   // 'file|offset': a movie stored at a byte offset of another file
  OwnExecutable,  // ':offset': a movie attached to the player's own executable
};

struct MovieSource {
  // Room for a name from the option text plus ".zrn", or for the executable's path.
  static constexpr std::uint32_t kNameCapacity = 4096;

  MovieSourceKind kind = MovieSourceKind::File;
  char fileName[kNameCapacity] = {};  // the file to open, zero-terminated
  std::uint64_t offset = 0;           // byte offset of the movie's first byte in that file
};

// The name a viewer knows the source's movie by: its file's name without the folders
// (the player's own executable's, for an attached movie).
std::string_view ShownNameOf(const MovieSource& source);

// How a name of the form 'file|offset' splits: at the last '|', the offset being one or
// more decimal digits and nothing else, at most 2^64 - 1.
enum class OffsetSplit : std::uint8_t {
  NoOffset,    // no '|' in the name
  AtOffset,    // file and offset are set
  NotDecimal,  // what follows the last '|' is not a decimal number
  TooLarge,    // the offset does not fit 64 bits
};
OffsetSplit SplitFileAtOffset(std::string_view name, std::string_view& file, std::uint64_t& offset);

// True when a file name needs ".zrn": scanning back from its end, no '.' comes before a
// separator (':', '\' or '/') or the start.
bool NeedsExtension(std::string_view name);

// Tells whether a file exists; the command line below quotes names of existing files.
using FileExistsCheck = bool (*)(const char* name);

// Resolves one name taken by TakeNextName:
//   ":123904"         the executable at executablePath, at byte offset 123904;
//   "movie.dat|4096"  the file movie.dat at byte offset 4096 (split at the last '|');
//   anything else     a file name; ".zrn" is appended unless, scanning back from the end, a
//                     '.' comes before any ':', '\' or '/' (so "intro." stays as it is and
//                     "c:\dir.v\intro" becomes "c:\dir.v\intro.zrn").
// A name that itself names an existing file (when `exists` is given) is that file, even
// with a '|' in it, and without ".zrn" appended unless the name with ".zrn" exists too. False when the offset is not a decimal number of at most 64 bits, or
// the file name does not fit; such a source is not to be opened.
bool ResolveMovieName(std::string_view name, std::string_view executablePath, MovieSource& source,
                      FileExistsCheck exists = nullptr);

// Whether an argument is a path rather than switches: it has a '/' after its first
// character and either does not start with '/' ("films/intro") or starts with a folder's
// name, two letters or more ("/home/..."); "/P/Q" stays two switches.
bool LooksLikePath(std::string_view argument);

// The command line of a system that passes its arguments one by one: the arguments joined
// by blanks, where an argument that names an existing file, as written or as the movie name
// rules resolve it ('file|offset', ".zrn" appended), or that LooksLikePath, is written in
// double quotes so that no '/' inside it is taken for a switch (a missing file then gets
// its open error). The result is whole: the option text decides what is too long.
std::string JoinArguments(int count, const char* const* arguments, FileExistsCheck exists);

}  // namespace zarn::player
