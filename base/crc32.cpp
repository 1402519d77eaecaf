#include "base/crc32.h"

#include <array>

namespace zarn {

namespace {

constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

constexpr std::array<std::uint32_t, 256> kCrcTable = MakeCrcTable();

}  // namespace

std::uint32_t Crc32(const std::uint8_t* bytes, std::size_t size, std::uint32_t crc) {
  std::uint32_t c = ~crc;
  for (std::size_t i = 0; i < size; ++i) c = kCrcTable[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
  return ~c;
}

std::uint32_t PlaneCrc32(const std::uint8_t* plane, std::size_t pitch, std::uint32_t width, std::uint32_t height) {
  if (plane == nullptr) return 0;
  std::uint32_t crc = 0;
  for (std::uint32_t row = 0; row < height; ++row) crc = Crc32(plane + row * pitch, width, crc);
  return crc;
}

}  // namespace zarn
