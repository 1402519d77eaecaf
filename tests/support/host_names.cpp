/*
 * Converts names between UTF-8 and filesystem paths, and tests for or deletes paths of any length.
 * On Windows the last two go through LongForm to the wide system calls; elsewhere std::filesystem
 * does the work, with an error code so that a failure does not throw.
 */
#include "tests/support/host_names.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace zarn::test {

namespace fs = std::filesystem;

fs::path HostPath(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

std::string Utf8Name(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

#ifdef _WIN32

namespace {

// The "\\?\" form of a path, which has no length limit.
std::wstring LongForm(const fs::path& path) {
  const std::wstring text = path.wstring();
  if (text.rfind(L"\\\\?\\", 0) == 0) return text;
  // The prefix turns off the system's path normalising, so the path has to be absolute with
  // backslashes beforehand.
  return L"\\\\?\\" + fs::absolute(path).make_preferred().wstring();
}

void RemoveLongTree(const std::wstring& folder) {
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = entry.cFileName;
      // Following these would recurse into the folder itself or its parent.
      if (name == L"." || name == L"..") continue;
      const std::wstring path = folder + L"\\" + name;
      if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        RemoveLongTree(path);
      } else {
        DeleteFileW(path.c_str());
      }
    } while (FindNextFileW(find, &entry));
    FindClose(find);
  }
  // Works only on an empty folder, so it comes after the entries.
  RemoveDirectoryW(folder.c_str());
}

}  // namespace

bool ExistsByAnyLength(const std::string& utf8) {
  return GetFileAttributesW(LongForm(HostPath(utf8)).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void RemoveTree(const fs::path& root) { RemoveLongTree(LongForm(root)); }

#else

bool ExistsByAnyLength(const std::string& utf8) {
  std::error_code error;
  return fs::exists(HostPath(utf8), error);
}

void RemoveTree(const fs::path& root) {
  std::error_code error;
  fs::remove_all(root, error);
}

#endif

}  // namespace zarn::test
