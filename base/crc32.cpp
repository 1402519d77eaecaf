/*
 * Computes a reflected CRC-32 eight bytes per step from tables built at compile time, finishing
 * the last zero to seven bytes singly. The plane form chains the byte form row by row, so padding
 * between rows never enters the sum.
 */
#include "base/crc32.h"

#include <array>

namespace zarn {

namespace {

// tables[0] is the byte-at-a-time table; tables[k][n] is the CRC of byte n followed by k
// zero bytes, so that eight bytes are taken at once.
constexpr std::array<std::array<std::uint32_t, 256>, 8> MakeCrcTables() {
  std::array<std::array<std::uint32_t, 256>, 8> tables{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    tables[0][n] = c;
  }
  // A separate loop, because each entry looks up tables[0] at an arbitrary index and so needs that
  // table complete.
  for (std::uint32_t n = 0; n < 256; ++n) {
    for (int k = 1; k < 8; ++k) tables[k][n] = tables[0][tables[k - 1][n] & 0xFF] ^ (tables[k - 1][n] >> 8);
  }
  return tables;
}

constexpr std::array<std::array<std::uint32_t, 256>, 8> kCrcTables = MakeCrcTables();

}  // namespace

std::uint32_t Crc32(const std::uint8_t* bytes, std::size_t size, std::uint32_t crc) {
  const auto& t = kCrcTables;
  // Undoes the final inversion of the previous call, so a run split over several calls gives the
  // same value as one call.
  std::uint32_t c = ~crc;
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    const std::uint32_t low = c ^ (bytes[i] | std::uint32_t{bytes[i + 1]} << 8 | std::uint32_t{bytes[i + 2]} << 16 |
                                   std::uint32_t{bytes[i + 3]} << 24);
    // The first byte has seven bytes after it in the group, hence t[7]; the last has none, hence
    // t[0].
    c = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
        t[3][bytes[i + 4]] ^ t[2][bytes[i + 5]] ^ t[1][bytes[i + 6]] ^ t[0][bytes[i + 7]];
  }
  for (; i < size; ++i) c = t[0][(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
  return ~c;
}

std::uint32_t PlaneCrc32(const std::uint8_t* plane, std::size_t pitch, std::uint32_t width, std::uint32_t height) {
  if (plane == nullptr) return 0;
  std::uint32_t crc = 0;
  for (std::uint32_t row = 0; row < height; ++row) crc = Crc32(plane + row * pitch, width, crc);
  return crc;
}

}  // namespace zarn
