// A file zrn reads in pieces at any position, with little-endian fields read out of
// byte buffers: what the executable readers need.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file.h"

namespace zarn::tools {

class InputFile {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  // Opens an existing file for reading (others may read it too); false when it cannot
  // be opened or its size is unknown.
  bool Open(const std::string& path, platform::FileSharing sharing = platform::FileSharing::ReadOnly);
  std::uint64_t size() const { return size_; }
  // Reads exactly count bytes at offset; false when any of them lies past the end or
  // cannot be read.
  bool ReadAt(std::uint64_t offset, void* bytes, std::size_t count);
  // Whether [offset, offset + count) lies inside the file.
  bool Holds(std::uint64_t offset, std::uint64_t count) const { return offset <= size_ && count <= size_ - offset; }

 private:
  platform::FileHandle file_ = platform::kNoFile;
  std::uint64_t size_ = 0;
};

// Little-endian fields; the caller has checked that the bytes are there.
inline std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
inline std::uint32_t Le32(const std::uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
inline std::uint64_t Le64(const std::uint8_t* p) { return Le32(p) | std::uint64_t{Le32(p + 4)} << 32; }
inline void PutLe32(std::uint8_t* p, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace zarn::tools
