// The output helper's system calls on Windows, on the wide functions: names in UTF-8, long
// ones in their "\\?\" form, and the system's own words when a call fails.
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/wide_name.h"
#include "tools/common/file_identity.h"
#include "tools/common/output_system.h"

namespace zarn::tools::output_system {

namespace {

using platform::win32::WideFileName;

// The last failure: the system's code, or the C library's when a call of its failed.
struct Failure {
  // A code other than 0 decides the text in Reason(); with 0, `error` does.
  DWORD code = 0;
  int error = 0;
};
// Kept apart from GetLastError(), which later calls overwrite. Success does not clear it, so
// Reason() describes a call only right after that call failed.
Failure lastFailure;

void FailedWith(DWORD code) {
  lastFailure = Failure{code, 0};
  // What output_file reads of errno: whether the name was taken.
  errno = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS ? EEXIST : EIO;
}

bool Failed() {
  // Must run straight after the failing call, before anything else sets the thread's last error.
  // The false it returns lets callers end an expression with `|| Failed()`.
  FailedWith(::GetLastError());
  return false;
}

std::string SystemText(DWORD code) {
  char text[512];
  platform::win32::SystemErrorText(code, text, sizeof text);
  return text;
}

}  // namespace

unsigned ProcessId() { return static_cast<unsigned>(_getpid()); }

std::FILE* CreateNew(const std::string& path, bool readBack) {
  const WideFileName wide(path.c_str());
  if (!wide.ok()) {
    FailedWith(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // CREATE_NEW refuses a name that exists, and FailedWith turns that error into EEXIST. Others may
  // read the file while it is open here, but not write or delete it.
  HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_WRITE | (readBack ? GENERIC_READ : 0), FILE_SHARE_READ,
                                nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    Failed();
    return nullptr;
  }
  // Ownership moves from the handle to the descriptor and then to the stream. Each failure below
  // releases just the current owner: CloseHandle before this call succeeds, _close after it.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), (readBack ? _O_RDWR : _O_WRONLY) | _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(handle);
    FailedWith(ERROR_TOO_MANY_OPEN_FILES);
    return nullptr;
  }
  std::FILE* file = _fdopen(fd, readBack ? "w+b" : "wb");
  if (!file) {
    _close(fd);
    FailedWith(ERROR_TOO_MANY_OPEN_FILES);
  }
  return file;
}

std::FILE* OpenInPlace(const std::string& path) {
  std::FILE* file = platform::OpenStdioFile(path.c_str(), "ab");
  // Code 0 sends Reason() to the C library's text, since this open reports through errno.
  if (!file) lastFailure = Failure{0, errno};
  return file;
}

bool MakeFolder(const std::string& path) {
  const WideFileName wide(path.c_str());
  return (wide.ok() && ::CreateDirectoryW(wide.c_str(), nullptr)) || Failed();
}

// Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of turning into a copy.
// Write-through returns only once the move has reached the disk.
bool Replace(const std::string& from, const std::string& to) {
  const WideFileName wideFrom(from.c_str()), wideTo(to.c_str());
  return (wideFrom.ok() && wideTo.ok() &&
          ::MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) ||
         Failed();
}

bool RenameFolder(const std::string& from, const std::string& to) {
  const WideFileName wideFrom(from.c_str()), wideTo(to.c_str());
  // No replace flag, so a name already taken makes the call fail.
  return (wideFrom.ok() && wideTo.ok() && ::MoveFileExW(wideFrom.c_str(), wideTo.c_str(), 0)) || Failed();
}

bool RemoveFile(const std::string& path) {
  const WideFileName wide(path.c_str());
  return (wide.ok() && ::DeleteFileW(wide.c_str())) || Failed();
}

bool RemoveFolder(const std::string& path) {
  const WideFileName wide(path.c_str());
  return (wide.ok() && ::RemoveDirectoryW(wide.c_str())) || Failed();
}

std::string Reason() {
  // The saved errno is preferred to the current one, which may have changed since the failure.
  if (lastFailure.code == 0) return std::strerror(lastFailure.error != 0 ? lastFailure.error : errno);
  return SystemText(lastFailure.code);
}

// Here the system follows the chain itself: the link is opened and the handle asked for its final
// name. A step that fails gives `name` back unchanged.
std::string ResolveLinks(const std::string& name) {
  const WideFileName wide(name.c_str());
  if (!wide.ok()) return name;
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return name;
  // A link: the file at its end, by the name the system gives it.
  HANDLE handle = ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return name;
  // Asked without a buffer, the call returns the size with the terminating null, and with one, the
  // length without it: 21, then 20 for a 20-character name. A second result not below the size
  // means the name did not fit.
  std::wstring final(::GetFinalPathNameByHandleW(handle, nullptr, 0, FILE_NAME_NORMALIZED), L'\0');
  const DWORD got = final.empty() ? 0 : ::GetFinalPathNameByHandleW(handle, final.data(),
                                                                     static_cast<DWORD>(final.size()), FILE_NAME_NORMALIZED);
  ::CloseHandle(handle);
  if (got == 0 || got >= final.size()) return name;
  final.resize(got);
  // The first conversion only measures; the second fills the string, with the + 1 counting the
  // place of its terminating null.
  std::string result(platform::win32::Utf8FromWide(final.c_str(), got, nullptr, 0), '\0');
  platform::win32::Utf8FromWide(final.c_str(), got, result.data(), static_cast<std::uint32_t>(result.size()) + 1);
  return result;
}

ExistingFile LookUp(const std::string& path) {
  ExistingFile file;
  const WideFileName wide(path.c_str());
  if (!wide.ok()) return file;
  // Devices are settled before any attributes are asked for; `regular` stays false for them.
  if (IsDevice(path)) {
    // NUL, CON and their kind: written in place, like a device elsewhere.
    file.exists = true;
    return file;
  }
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return file;
  file.exists = true;
  file.folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  file.readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  // Folders stop here, because opening one would need FILE_FLAG_BACKUP_SEMANTICS.
  if (file.folder) return file;
  // Access 0 asks for facts only, so a program that has the file open for itself does not block
  // this.
  HANDLE handle = ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
  // The file still counts as existing, with `regular` false and one link.
  if (handle == INVALID_HANDLE_VALUE) return file;
  file.regular = ::GetFileType(handle) == FILE_TYPE_DISK;
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileInformationByHandle(handle, &info)) file.links = info.nNumberOfLinks;
  ::CloseHandle(handle);
  return file;
}

// Windows files carry no permission bits; the new file has the attributes a new file gets.
void KeepAttributes(std::FILE*, const ExistingFile&) {}

// With no bits to copy there is nothing that can fail, so callers carry on.
bool UsePermissions(std::FILE*, const std::string&) { return true; }

bool WriteInPlace(const std::string& from, const std::string& to, std::string* reason, bool* damaged) {
  *damaged = false;
  const WideFileName wideFrom(from.c_str()), wideTo(to.c_str());
  if (!wideFrom.ok() || !wideTo.ok()) {
    *reason = SystemText(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  HANDLE source = ::CreateFileW(wideFrom.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (source == INVALID_HANDLE_VALUE) {
    *reason = SystemText(::GetLastError());
    return false;
  }
  // OPEN_EXISTING does not empty the file, so the old contents last until the size is set.
  HANDLE target = ::CreateFileW(wideTo.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (target == INVALID_HANDLE_VALUE) {
    *reason = SystemText(::GetLastError());
    ::CloseHandle(source);
    return false;
  }
  LARGE_INTEGER size{};
  bool ok = ::GetFileSizeEx(source, &size) != 0;
  // Room first: a file that cannot grow to the new size is left as it was.
  if (ok) ok = ::SetFilePointerEx(target, size, nullptr, FILE_BEGIN) && ::SetEndOfFile(target);
  if (!ok) {
    *reason = SystemText(::GetLastError());
  } else {
    LARGE_INTEGER start{};
    // The pointer stands at the new end after SetEndOfFile; the copy has to start from 0.
    ok = ::SetFilePointerEx(target, start, nullptr, FILE_BEGIN) != 0;
    std::vector<char> piece(1 << 16);
    for (;;) {
      DWORD got = 0, put = 0;
      if (!::ReadFile(source, piece.data(), static_cast<DWORD>(piece.size()), &got, nullptr)) ok = false;
      // A read that succeeds with 0 bytes is the end of the source.
      if (!ok || got == 0) break;
      if (!::WriteFile(target, piece.data(), got, &put, nullptr) || put != got) {
        ok = false;
        break;
      }
    }
    // The target already has its new size here, so a failure in the copy counts as damage.
    if (!ok) {
      *reason = SystemText(::GetLastError());
      *damaged = true;
    }
  }
  ::CloseHandle(target);
  ::CloseHandle(source);
  // Deleting has to wait until `source` is closed, as it was opened without delete sharing.
  if (ok) ::DeleteFileW(wideFrom.c_str());
  return ok;
}

}  // namespace zarn::tools::output_system
