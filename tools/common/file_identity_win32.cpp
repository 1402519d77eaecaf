// File identity on Windows: the volume's serial number and the file's index, which every
// name of a file shares (other letter cases, short names, "\\?\" and drive forms, hard
// links); a name that does not exist is placed by its folder's identity and its last part
// as the system compares names (letter case aside, trailing dots and blanks dropped).
#include <windows.h>

#include <string>

#include "platform/wide_name.h"
#include "tools/common/file_identity.h"

namespace zarn::tools {

namespace {

using platform::win32::WideFileName;

struct Identity {
  DWORD volume = 0;
  DWORD high = 0, low = 0;
  friend bool operator==(const Identity&, const Identity&) = default;
};

bool IdentityOfHandle(HANDLE handle, Identity* identity) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) return false;
  *identity = Identity{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
  return true;
}

// The identity of an existing file or folder (links followed); false when the name
// reaches nothing that has one.
bool IdentityOf(const wchar_t* name, Identity* identity) {
  // No access asked: attributes only, so that a file open elsewhere or read-only is
  // still found; folders need the backup flag to be opened at all.
  HANDLE handle = ::CreateFileW(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool known = ::GetFileType(handle) == FILE_TYPE_DISK && IdentityOfHandle(handle, identity);
  ::CloseHandle(handle);
  return known;
}

bool Exists(const wchar_t* name) { return ::GetFileAttributesW(name) != INVALID_FILE_ATTRIBUTES; }

// The full path the system makes of a name ("\\.\NUL" for a device), in UTF-16.
std::wstring FullPath(const wchar_t* name) {
  const DWORD needed = ::GetFullPathNameW(name, 0, nullptr, nullptr);
  if (needed == 0) return {};
  std::wstring full(needed, L'\0');
  const DWORD got = ::GetFullPathNameW(name, needed, full.data(), nullptr);
  if (got == 0 || got >= needed) return {};
  full.resize(got);
  return full;
}

bool IsDevicePath(const std::wstring& full) { return full.rfind(L"\\\\.\\", 0) == 0; }

bool SameText(const std::wstring& a, const std::wstring& b) {
  return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

// Where a missing name would be made: its folder's identity and its last part.
bool MissingPlace(const std::wstring& full, Identity* folder, std::wstring* leaf) {
  const std::size_t cut = full.find_last_of(L"\\/");
  if (cut == std::wstring::npos || cut + 1 >= full.size()) return false;
  *leaf = full.substr(cut + 1);
  std::wstring parent = full.substr(0, cut);
  if (parent.size() == 2 && parent[1] == L':') parent += L'\\';  // the drive's root
  const WideFileName wideParent(parent);
  return wideParent.ok() && IdentityOf(wideParent.c_str(), folder);
}

}  // namespace

bool SameFileOrTarget(const std::string& a, const std::string& b) {
  const WideFileName wideA(a.c_str()), wideB(b.c_str());
  if (!wideA.ok() || !wideB.ok()) return false;
  const std::wstring fullA = FullPath(wideA.c_str()), fullB = FullPath(wideB.c_str());
  // A device is one whatever its spelling ("NUL", "nul", "C:\dir\NUL", "\\.\NUL").
  if (IsDevicePath(fullA) || IsDevicePath(fullB)) return SameText(fullA, fullB);
  const bool hasA = Exists(wideA.c_str()), hasB = Exists(wideB.c_str());
  if (hasA || hasB) {
    Identity ia, ib;
    return hasA && hasB && IdentityOf(wideA.c_str(), &ia) && IdentityOf(wideB.c_str(), &ib) && ia == ib;
  }
  Identity folderA, folderB;
  std::wstring leafA, leafB;
  return MissingPlace(fullA, &folderA, &leafA) && MissingPlace(fullB, &folderB, &leafB) && folderA == folderB &&
         SameText(leafA, leafB);
}

bool IsStandardInput(const std::string& name) {
  HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  Identity in, named;
  if (input == nullptr || input == INVALID_HANDLE_VALUE || ::GetFileType(input) != FILE_TYPE_DISK ||
      !IdentityOfHandle(input, &in)) {
    return false;
  }
  const WideFileName wide(name.c_str());
  return wide.ok() && IdentityOf(wide.c_str(), &named) && in == named;
}

bool IsDevice(const std::string& name) {
  const WideFileName wide(name.c_str());
  return wide.ok() && IsDevicePath(FullPath(wide.c_str()));
}

}  // namespace zarn::tools
