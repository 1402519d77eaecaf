// The system calls under OutputFile and OutputFolder: making new files and folders,
// putting them in place, following links, and what replacing an existing file keeps.
// One implementation per system (output_system_posix.cpp, output_system_win32.cpp).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace zarn::tools::output_system {

unsigned ProcessId();
// A new file that did not exist, for writing (and reading as well with readBack). Null
// when the name exists (errno EEXIST) or the file cannot be made.
std::FILE* CreateNew(const std::string& path, bool readBack);
// A device or pipe that exists, opened to be written where it is (appending).
std::FILE* OpenInPlace(const std::string& path);
bool MakeFolder(const std::string& path);
// Puts the file `from` in place of `to`, replacing a file there.
bool Replace(const std::string& from, const std::string& to);
// Renames a folder to a name that is free.
bool RenameFolder(const std::string& from, const std::string& to);
// Removes a file, or an empty folder; false when it is not there or stays.
bool RemoveFile(const std::string& path);
bool RemoveFolder(const std::string& path);
// The text of the last failure of a call above, in the system's own words.
std::string Reason();

// The name a chain of symbolic links ends at (the name itself when it is no link), also
// when its last target does not exist; a relative link counts from its own folder. A
// chain that does not end is returned where it stops (opening it then fails).
std::string ResolveLinks(const std::string& name);

// What replacing an existing file must keep, or refuse.
struct ExistingFile {
  bool exists = false;
  bool folder = false;
  bool regular = false;
  bool readOnly = false;     // the user may not write it, or its bits let nobody
  std::uint32_t links = 1;   // its names (hard links)
  std::uint32_t mode = 0;    // its permission bits
  std::uint32_t owner = 0, group = 0;
};
// Facts about `path` (links followed).
ExistingFile LookUp(const std::string& path);
// Gives the new file what the old one had: its permission bits, and its owner and group
// where the system lets us (special bits only when the owner is kept).
void KeepAttributes(std::FILE* file, const ExistingFile& old);
// The permission bits of `source` for the file; false with Reason() set.
bool UsePermissions(std::FILE* file, const std::string& source);

// Writes the whole of the file `from` into the existing file `to` in place, so that its
// other names see the new contents too, then removes `from`. Room for the new contents
// is taken first where the system can: without room, `to` is left as it was. False with
// *reason; *damaged when `to` was changed part way (a write failed after room was taken).
bool WriteInPlace(const std::string& from, const std::string& to, std::string* reason, bool* damaged);

}  // namespace zarn::tools::output_system
