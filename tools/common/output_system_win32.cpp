// The output helper's system calls on Windows.
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "tools/common/output_system.h"

namespace zarn::tools::output_system {

unsigned ProcessId() { return static_cast<unsigned>(_getpid()); }

std::FILE* CreateNew(const std::string& path, bool readBack) {
  const int fd = _open(path.c_str(), (readBack ? _O_RDWR : _O_WRONLY) | _O_CREAT | _O_EXCL | _O_BINARY,
                       _S_IREAD | _S_IWRITE);
  if (fd < 0) return nullptr;
  std::FILE* file = _fdopen(fd, readBack ? "w+b" : "wb");
  if (!file) _close(fd);
  return file;
}

bool MakeFolder(const std::string& path) { return _mkdir(path.c_str()) == 0; }

bool Replace(const std::string& from, const std::string& to) {
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

bool RenameFolder(const std::string& from, const std::string& to) { return MoveFileA(from.c_str(), to.c_str()) != 0; }

std::string Reason() { return std::strerror(errno); }

std::string ResolveLinks(const std::string& name) {
  std::error_code code;
  const std::filesystem::path given(name);
  if (!std::filesystem::is_symlink(std::filesystem::symlink_status(given, code))) return name;
  const std::filesystem::path target = std::filesystem::weakly_canonical(given, code);
  return code ? name : target.string();
}

ExistingFile LookUp(const std::string& path) {
  ExistingFile file;
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return file;
  file.exists = true;
  file.folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  std::error_code code;
  file.regular = std::filesystem::is_regular_file(std::filesystem::path(path), code);
  file.readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  return file;
}

void KeepAttributes(std::FILE*, const ExistingFile&) {}

bool UsePermissions(std::FILE*, const std::string&) { return true; }

bool WriteInPlace(const std::string&, const std::string&, std::string* reason, bool* damaged) {
  *damaged = false;
  *reason = "not available on this system";
  return false;
}

}  // namespace zarn::tools::output_system
