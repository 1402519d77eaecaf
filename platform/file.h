// Files: the few operations the stream reader needs, on an OS handle.
#pragma once
#include <cstdint>
#include <cstdio>

namespace zarn::platform {

// An OS file handle (a HANDLE on Windows, a descriptor elsewhere); kNoFile when none.
using FileHandle = std::intptr_t;
inline constexpr FileHandle kNoFile = -1;

enum class FileSharing {
  ReadOnly,   // others may read the file while we have it open
  ReadWrite,  // others may also write it (a movie still being recorded)
};

// Opens an existing file for sequential reading; kNoFile on failure.
FileHandle OpenFileForReading(const char* name, FileSharing sharing);
// Reads up to size bytes at the current position; the count read (short at end or on error).
std::uint32_t ReadFromFile(FileHandle file, void* destination, std::uint32_t size);
// Moves to an absolute position; false on failure.
bool SeekFile(FileHandle file, std::uint64_t position);
// The current position, or -1.
std::int64_t FilePosition(FileHandle file);
// The size in bytes, or -1.
std::int64_t FileSize(FileHandle file);
void CloseFile(FileHandle file);
// Why name cannot be opened for reading, in the system's own words ("No such file or
// directory"), into text (zero-terminated); false, and text empty, when it can be.
bool DescribeOpenFailure(const char* name, char* text, std::uint32_t size);
// True when the name is an existing directory.
bool IsDirectory(const char* name);
// True when the name is an existing file (not a directory).
bool FileExists(const char* name);
// The full path of the running executable into buffer (zero-terminated); false when unknown.
bool ExecutablePath(char* buffer, std::uint32_t size);

// std::fopen for a name in the program's own encoding (UTF-8 on Windows, whatever the
// code page; long paths included); null on failure, with errno set.
std::FILE* OpenStdioFile(const char* name, const char* mode);

// The value of an environment variable, in the program's own encoding, into buffer
// (zero-terminated); false (and empty) when it is not set or does not fit.
bool ReadEnvironmentVariable(const char* name, char* buffer, std::uint32_t size);

}  // namespace zarn::platform
