// Test files for the reader: a temporary file of known bytes, and hooks that count.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "io/stream_reader.h"

namespace zarn::test {

// The byte at movie position i of every test file: no short period, so a copy from the
// wrong place in the ring shows.
inline unsigned char PatternByte(std::uint32_t i) { return static_cast<unsigned char>((i * 2654435761u) >> 24); }
std::vector<unsigned char> Pattern(std::uint32_t from, std::uint32_t count);

// A file in the temporary folder, removed again by the destructor: `prefix` bytes of
// 0xEE followed by `size` pattern bytes.
class TempMovieFile {
 public:
  explicit TempMovieFile(std::uint32_t size, std::uint32_t prefix = 0);
  ~TempMovieFile();
  TempMovieFile(const TempMovieFile&) = delete;
  TempMovieFile& operator=(const TempMovieFile&) = delete;
  const char* name() const { return name_.c_str(); }

 private:
  std::string name_;
};

// Hooks that stand in for the movie's reading lock; they count and can run test code.
struct CountingHooks {
  int locks = 0;
  int tries = 0;
  int taken = 0;  // tries that got the lock
  int unlocks = 0;
  int yields = 0;
  bool tryAnswer = true;
  std::function<void()> onLock;
  std::function<void()> onYield;

  void InstallOn(StreamReader& reader);
  // Every lock taken was given back.
  int Held() const { return locks + taken - unlocks; }
};

}  // namespace zarn::test
