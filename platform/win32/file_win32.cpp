/*
 * Offers read-only file access over Win32 handles, along with path queries on file attributes. An
 * opened HANDLE travels as an integer FileHandle and AsHandle casts it back; a failed open becomes
 * kNoFile. Reads and seeks share the file pointer kept by the system.
 */
#include <windows.h>

#include "platform/file.h"

namespace zarn::platform {

namespace {
HANDLE AsHandle(FileHandle f) { return reinterpret_cast<HANDLE>(f); }
}  // namespace

FileHandle OpenFileForReading(const char* name, FileSharing sharing) {
  // This limits what other openers may do while the handle is open: ReadOnly shuts out writers,
  // any other value lets them in.
  DWORD share = sharing == FileSharing::ReadOnly ? FILE_SHARE_READ : (FILE_SHARE_READ | FILE_SHARE_WRITE);
  HANDLE h = ::CreateFileA(name, GENERIC_READ, share, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) return kNoFile;
  return reinterpret_cast<FileHandle>(h);
}

std::uint32_t ReadFromFile(FileHandle file, void* destination, std::uint32_t size) {
  auto* out = static_cast<unsigned char*>(destination);
  std::uint32_t done = 0;
  while (done < size) {
    DWORD got = 0;
    // ReadFile reports end of file as success with zero bytes, so both tests are needed to stop.
    if (!::ReadFile(AsHandle(file), out + done, size - done, &got, nullptr) || got == 0) break;
    done += got;
  }
  return done;
}

bool SeekFile(FileHandle file, std::uint64_t position) {
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(position);
  return ::SetFilePointerEx(AsHandle(file), to, nullptr, FILE_BEGIN) != 0;
}

std::int64_t FilePosition(FileHandle file) {
  LARGE_INTEGER zero{}, now{};
  // Moving by zero from the current position leaves the pointer alone and returns where it stands.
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

bool IsDirectory(const char* name) {
  DWORD a = ::GetFileAttributesA(name);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool FileExists(const char* name) {
  DWORD a = ::GetFileAttributesA(name);
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool ExecutablePath(char* buffer, std::uint32_t size) {
  if (size == 0) return false;
  DWORD n = ::GetModuleFileNameA(nullptr, buffer, size);
  // When the path does not fit, the result equals size and the text is cut, so a truncated path
  // counts as failure.
  if (n == 0 || n >= size) {
    buffer[0] = 0;
    return false;
  }
  return true;
}

}  // namespace zarn::platform
