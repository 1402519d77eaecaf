// Where a movie writer's bytes go: writes at absolute positions, and reads back what was
// written (the writer moves its packets when the index outgrows the room kept for it).
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

namespace zarn {

class MovieOutput {
 public:
  virtual ~MovieOutput() = default;
  // False on any failure (a full disk, a closed file): nothing is retried.
  virtual bool WriteAt(std::uint64_t position, const void* bytes, std::uint32_t size) = 0;
  virtual bool ReadAt(std::uint64_t position, void* bytes, std::uint32_t size) = 0;
};

// A stdio file the caller opened for update ("w+b"), positions counted from `base`
// (where the movie starts in the file). The caller closes the file, and should check
// that close too: only a successful fclose makes the last writes sure.
class FileMovieOutput : public MovieOutput {
 public:
  explicit FileMovieOutput(std::FILE* file, std::uint64_t base = 0) : file_(file), base_(base) {}
  bool WriteAt(std::uint64_t position, const void* bytes, std::uint32_t size) override;
  bool ReadAt(std::uint64_t position, void* bytes, std::uint32_t size) override;
  // Flushes the file's buffer; false when the data could not be written.
  bool Flush();

 private:
  bool Seek(std::uint64_t position);
  std::FILE* file_;
  std::uint64_t base_;
};

// The movie in memory, grown as needed (for tests and for callers that post-process).
class MemoryMovieOutput : public MovieOutput {
 public:
  bool WriteAt(std::uint64_t position, const void* bytes, std::uint32_t size) override;
  bool ReadAt(std::uint64_t position, void* bytes, std::uint32_t size) override;
  std::vector<std::uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace zarn
