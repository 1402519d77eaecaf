// File identity on POSIX systems: the device and inode numbers.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tools/common/file_identity.h"
#include "tools/common/output_system.h"

namespace zarn::tools {

namespace {

// Inode numbers repeat across file systems, so the device must match as well.
bool SameInode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Where a missing name would be made: its folder (by identity) and its last part.
bool MissingPlace(const std::string& name, struct stat* folder, std::string* leaf) {
  const std::filesystem::path place(output_system::ResolveLinks(name));
  *leaf = place.filename().string();
  // A bare "out.mov" has no parent part, so "." stands in and it compares equal to "./out.mov".
  const std::filesystem::path parent = place.has_parent_path() ? place.parent_path() : std::filesystem::path(".");
  // A name ending in a slash has an empty last part and gives no place.
  return !leaf->empty() && stat(parent.c_str(), folder) == 0;
}

}  // namespace

bool SameFileOrTarget(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  const bool hasA = stat(a.c_str(), &sa) == 0, hasB = stat(b.c_str(), &sb) == 0;
  // When just one name exists, the two cannot be one file yet.
  if (hasA || hasB) return hasA && hasB && SameInode(sa, sb);
  std::string leafA, leafB;
  // Both stat buffers are reused here for the folders.
  return MissingPlace(a, &sa, &leafA) && MissingPlace(b, &sb, &leafB) && leafA == leafB && SameInode(sa, sb);
}

bool IsStandardInput(const std::string& name) {
  struct stat in {}, named {};
  // A terminal or device is turned away before its inode is compared.
  if (fstat(STDIN_FILENO, &in) != 0 || !(S_ISREG(in.st_mode) || S_ISFIFO(in.st_mode))) return false;
  return stat(name.c_str(), &named) == 0 && SameInode(in, named);
}

bool IsDevice(const std::string& name) {
  struct stat s {};
  return stat(name.c_str(), &s) == 0 && (S_ISCHR(s.st_mode) || S_ISBLK(s.st_mode));
}

}  // namespace zarn::tools
