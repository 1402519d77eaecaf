/*
 * Opens, reads and measures files through Win32 handles, and finds the executable's path and
 * environment variables. Names come in as UTF-8 and pass through WideFileName or WideText before
 * the wide system call; answers go back through Utf8FromWide. A name that cannot be converted is
 * treated as a failed call. A FileHandle carries the HANDLE's own bits, and AsHandle turns it
 * back.
 */
#include <windows.h>

#include <cstdlib>
#include <cwchar>
#include <new>

#include "platform/file.h"
#include "platform/wide_name.h"

namespace zarn::platform {

namespace {
HANDLE AsHandle(FileHandle f) { return reinterpret_cast<HANDLE>(f); }
}  // namespace

FileHandle OpenFileForReading(const char* name, FileSharing sharing) {
  // With ReadOnly the open fails while another handle has the file open for writing, and new
  // writers are kept out until this handle closes.
  DWORD share = sharing == FileSharing::ReadOnly ? FILE_SHARE_READ : (FILE_SHARE_READ | FILE_SHARE_WRITE);
  const win32::WideFileName wide(name);
  if (!wide.ok()) return kNoFile;
  HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  // CreateFileW signals failure with INVALID_HANDLE_VALUE, not null, so it is mapped to the value
  // callers test.
  if (h == INVALID_HANDLE_VALUE) return kNoFile;
  return reinterpret_cast<FileHandle>(h);
}

// Tries the open again to learn the reason, sharing reads and writes whatever the first attempt
// asked for. False with an empty text means the file opened this time.
bool DescribeOpenFailure(const char* name, char* text, std::uint32_t size) {
  if (size == 0) return false;
  text[0] = '\0';
  const win32::WideFileName wide(name);
  // Stands in when the name could not be converted, since no open was tried that could set an
  // error code.
  DWORD error = ERROR_FILENAME_EXCED_RANGE;
  if (wide.ok()) {
    HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      ::CloseHandle(h);
      return false;
    }
    // Fetched straight after the failed open, before another system call can replace it.
    error = ::GetLastError();
  }
  win32::SystemErrorText(error, text, size);
  return true;
}

std::uint32_t ReadFromFile(FileHandle file, void* destination, std::uint32_t size) {
  auto* out = static_cast<unsigned char*>(destination);
  std::uint32_t done = 0;
  while (done < size) {
    DWORD got = 0;
    // Success with zero bytes is how ReadFile reports end of file; without that test the loop
    // would never finish.
    if (!::ReadFile(AsHandle(file), out + done, size - done, &got, nullptr) || got == 0) break;
    done += got;
  }
  return done;
}

bool SeekFile(FileHandle file, std::uint64_t position) {
  LARGE_INTEGER to;
  // A position beyond the signed range turns negative here, and SetFilePointerEx refuses to move
  // before the start of the file.
  to.QuadPart = static_cast<LONGLONG>(position);
  return ::SetFilePointerEx(AsHandle(file), to, nullptr, FILE_BEGIN) != 0;
}

std::int64_t FilePosition(FileHandle file) {
  LARGE_INTEGER zero{}, now{};
  // Moving by zero from the current place changes nothing and yields the position.
  if (!::SetFilePointerEx(AsHandle(file), zero, &now, FILE_CURRENT)) return -1;
  return now.QuadPart;
}

std::int64_t FileSize(FileHandle file) {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(AsHandle(file), &size)) return -1;
  return size.QuadPart;
}

void CloseFile(FileHandle file) {
  if (file != kNoFile) ::CloseHandle(AsHandle(file));
}

namespace {

// A name that fails to convert gives the same answer as a missing file, so IsDirectory and
// FileExists both return false for it.
DWORD AttributesOf(const char* name) {
  const win32::WideFileName wide(name);
  return wide.ok() ? ::GetFileAttributesW(wide.c_str()) : INVALID_FILE_ATTRIBUTES;
}

}  // namespace

bool IsDirectory(const char* name) {
  DWORD a = AttributesOf(name);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool FileExists(const char* name) {
  DWORD a = AttributesOf(name);
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool ExecutablePath(char* buffer, std::uint32_t size) {
  if (size == 0) return false;
  buffer[0] = 0;
  // The module's name may be a long path: the room grows to the longest a path can be.
  for (DWORD room = MAX_PATH; room <= 32768; room *= 2) {
    wchar_t* wide = new (std::nothrow) wchar_t[room];
    if (wide == nullptr) return false;
    const DWORD n = ::GetModuleFileNameW(nullptr, wide, room);
    if (n == 0) {
      delete[] wide;
      return false;
    }
    // GetModuleFileNameW returns the full room when it had to cut the name; only a smaller count
    // is a whole path. Otherwise the room is doubled.
    if (n < room) {
      const std::uint32_t bytes = win32::Utf8FromWide(wide, n, buffer, size);
      delete[] wide;
      // The count leaves out the terminator, so equality is already too long: a path of 260 bytes
      // needs a size of 261.
      if (bytes >= size) {
        buffer[0] = 0;  // a path that does not fit is no path
        return false;
      }
      return true;
    }
    delete[] wide;
  }
  return false;
}

std::FILE* OpenStdioFile(const char* name, const char* mode) {
  const win32::WideFileName wide(name);
  const win32::WideText wideMode(mode);
  if (!wide.ok() || !wideMode.ok()) return nullptr;
  return ::_wfopen(wide.c_str(), wideMode.c_str());
}

bool ReadEnvironmentVariable(const char* name, char* buffer, std::uint32_t size) {
  if (size == 0) return false;
  buffer[0] = 0;
  const win32::WideText wideName(name);
  // The pointer belongs to the runtime's environment and must not be freed; it is converted at
  // once.
  const wchar_t* value = wideName.ok() ? ::_wgetenv(wideName.c_str()) : nullptr;
  if (value == nullptr) return false;
  const std::uint32_t units = static_cast<std::uint32_t>(std::wcslen(value));
  if (win32::Utf8FromWide(value, units, buffer, size) >= size) {
    // Utf8FromWide may have stored a cut value, which is wiped so that no partial text remains.
    buffer[0] = 0;
    return false;
  }
  return true;
}

}  // namespace zarn::platform
