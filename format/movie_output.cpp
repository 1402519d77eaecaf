/*
 * Carries out positioned reads and writes on a stdio file or on a growing byte vector. The file
 * form passes through Seek on each transfer, so the position left by the previous one does not
 * matter. The memory form grows on writes but refuses reads beyond its end.
 */
#include "format/movie_output.h"

#include <cstring>
#include <limits>

namespace zarn {

bool FileMovieOutput::Seek(std::uint64_t position) {
  // Subtracting from the maximum tests the sum without letting it wrap.
  if (!file_ || position > std::numeric_limits<std::uint64_t>::max() - base_) return false;
  const std::uint64_t at = base_ + position;
  if (at > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
#if defined(_WIN32)
  return _fseeki64(file_, static_cast<__int64>(at), SEEK_SET) == 0;
#else
  return fseeko(file_, static_cast<off_t>(at), SEEK_SET) == 0;
#endif
}

bool FileMovieOutput::WriteAt(std::uint64_t position, const void* bytes, std::uint32_t size) {
  if (!Seek(position)) return false;
  return size == 0 || std::fwrite(bytes, 1, size, file_) == size;
}

bool FileMovieOutput::ReadAt(std::uint64_t position, void* bytes, std::uint32_t size) {
  // A read after a write needs a seek between them, which Seek makes.
  if (!Seek(position)) return false;
  return size == 0 || std::fread(bytes, 1, size, file_) == size;
}

// The stream's error mark stays set, so an earlier failed write is reported even if this flush
// succeeds.
bool FileMovieOutput::Flush() { return file_ && std::fflush(file_) == 0 && !std::ferror(file_); }

bool MemoryMovieOutput::WriteAt(std::uint64_t position, const void* bytes, std::uint32_t size) {
  if (position + size > std::numeric_limits<std::size_t>::max() / 2) return false;
  const auto at = static_cast<std::size_t>(position);
  // A write past the end fills the gap with zeros.
  if (bytes_.size() < at + size) bytes_.resize(at + size);
  if (size != 0) std::memcpy(bytes_.data() + at, bytes, size);
  return true;
}

bool MemoryMovieOutput::ReadAt(std::uint64_t position, void* bytes, std::uint32_t size) {
  if (position > bytes_.size() || bytes_.size() - position < size) return false;
  if (size != 0) std::memcpy(bytes, bytes_.data() + position, size);
  return true;
}

}  // namespace zarn
