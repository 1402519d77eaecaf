/*
 * Serves reads at arbitrary offsets from one open file whose size is recorded at opening; ReadAt
 * checks each request against that size before it seeks.
 */
#include "tools/common/input_file.h"

namespace zarn::tools {

InputFile::~InputFile() { platform::CloseFile(file_); }

bool InputFile::Open(const std::string& path, platform::FileSharing sharing) {
  // The earlier file is given up first, so a failed reopening leaves the object empty.
  platform::CloseFile(file_);
  size_ = 0;
  file_ = platform::kNoFile;
  if (platform::IsDirectory(path.c_str())) return false;
  file_ = platform::OpenFileForReading(path.c_str(), sharing);
  if (file_ == platform::kNoFile) return false;
  const std::int64_t size = platform::FileSize(file_);
  if (size < 0) {
    platform::CloseFile(file_);
    file_ = platform::kNoFile;
    return false;
  }
  size_ = static_cast<std::uint64_t>(size);
  return true;
}

bool InputFile::ReadAt(std::uint64_t offset, void* bytes, std::size_t count) {
  if (file_ == platform::kNoFile || !Holds(offset, count) || !platform::SeekFile(file_, offset)) return false;
  auto* out = static_cast<std::uint8_t*>(bytes);
  while (count != 0) {
    // The platform call counts in 32 bits, so 3 GiB is asked for in pieces of at most 1 GiB.
    const std::uint32_t piece = count > (1u << 30) ? (1u << 30) : static_cast<std::uint32_t>(count);
    const std::uint32_t got = platform::ReadFromFile(file_, out, piece);
    if (got == 0) return false;
    out += got;
    count -= got;
  }
  return true;
}

}  // namespace zarn::tools
