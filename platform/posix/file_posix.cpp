/*
 * Opens, reads, seeks and closes files through POSIX descriptors, and looks up file types, the
 * running executable's path and environment variables. A FileHandle here is the descriptor number
 * itself, so reads, seeks and position queries on one handle share the kernel's file offset.
 * Failures come back as kNoFile, false, -1 or a short count. DescribeOpenFailure finds its words
 * by opening the name afresh, not from an earlier errno.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/file.h"

namespace zarn::platform {

FileHandle OpenFileForReading(const char* name, FileSharing) {
  // POSIX has no sharing modes: any open for reading allows others to read and write.
  int fd;
  do {
    fd = ::open(name, O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return kNoFile;
  struct stat st {};
  // A read-only open succeeds on a directory, so the type is checked on the descriptor, which must
  // be closed before giving up.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return kNoFile;
  }
#ifdef POSIX_FADV_SEQUENTIAL
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  return fd;
}

bool DescribeOpenFailure(const char* name, char* text, std::uint32_t size) {
  if (size == 0) return false;
  text[0] = '\0';
  int fd;
  do {
    fd = ::open(name, O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  int error = fd < 0 ? errno : 0;
  struct stat st {};
  if (fd >= 0) {
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) error = EISDIR;
    ::close(fd);
  }
  // The second open worked and found no directory, so there is nothing to describe and text stays
  // empty.
  if (error == 0) return false;
  std::snprintf(text, size, "%s", std::strerror(error));
  return true;
}

std::uint32_t ReadFromFile(FileHandle file, void* destination, std::uint32_t size) {
  auto* out = static_cast<unsigned char*>(destination);
  std::uint32_t done = 0;
  while (done < size) {
    ssize_t got = ::read(static_cast<int>(file), out + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    // Zero is end of file; after an error the bytes already read still count.
    if (got <= 0) break;
    done += static_cast<std::uint32_t>(got);
  }
  return done;
}

bool SeekFile(FileHandle file, std::uint64_t position) {
  // Larger values would turn negative in the signed offset.
  if (position > static_cast<std::uint64_t>(LLONG_MAX)) return false;
  return ::lseek(static_cast<int>(file), static_cast<off_t>(position), SEEK_SET) >= 0;
}

std::int64_t FilePosition(FileHandle file) {
  return ::lseek(static_cast<int>(file), 0, SEEK_CUR);
}

std::int64_t FileSize(FileHandle file) {
  struct stat st {};
  if (::fstat(static_cast<int>(file), &st) != 0) return -1;
  return st.st_size;
}

void CloseFile(FileHandle file) {
  if (file != kNoFile) ::close(static_cast<int>(file));
}

bool IsDirectory(const char* name) {
  struct stat st {};
  return ::stat(name, &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileExists(const char* name) {
  struct stat st {};
  return ::stat(name, &st) == 0 && !S_ISDIR(st.st_mode);
}

bool ExecutablePath(char* buffer, std::uint32_t size) {
  if (size == 0) return false;
  // readlink writes no terminator, so one byte is held back for it.
  ssize_t n = ::readlink("/proc/self/exe", buffer, size - 1);
  if (n <= 0) {
    buffer[0] = 0;
    return false;
  }
  buffer[n] = 0;
  return true;
}

std::FILE* OpenStdioFile(const char* name, const char* mode) { return std::fopen(name, mode); }

bool ReadEnvironmentVariable(const char* name, char* buffer, std::uint32_t size) {
  if (size == 0) return false;
  buffer[0] = 0;
  const char* value = std::getenv(name);
  if (value == nullptr) return false;
  const std::size_t length = std::strlen(value);
  // A value is given whole or not at all: size 8 takes at most 7 characters.
  if (length >= size) return false;
  std::memcpy(buffer, value, length + 1);
  return true;
}

}  // namespace zarn::platform
