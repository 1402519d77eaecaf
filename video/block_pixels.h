// Pixel moves of the 8x8 blocks: rows of eight bytes handled as 64-bit words.
#pragma once
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace zarn {

inline std::uint64_t LoadRow(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

inline void StoreRow(std::uint8_t* p, std::uint64_t v) { std::memcpy(p, &v, 8); }

inline std::uint64_t Replicate(std::uint8_t c) { return c * 0x0101010101010101ull; }

// Each row is loaded whole before it is stored, so a source that overlaps the
// destination (one buffer as both reference and current) stays defined.
inline void CopyBlock(const std::uint8_t* src, std::uint32_t srcPitch, std::uint8_t* dst, std::uint32_t dstPitch) {
  for (int r = 0; r < 8; ++r, src += srcPitch, dst += dstPitch) StoreRow(dst, LoadRow(src));
}

inline void FillBlock(std::uint8_t* dst, std::uint32_t pitch, std::uint8_t c) {
  const std::uint64_t v = Replicate(c);
  for (int r = 0; r < 8; ++r, dst += pitch) StoreRow(dst, v);
}

// Mask of a pattern byte: byte k of the row (in memory order) is 0xFF when bit k is set.
constexpr std::array<std::uint64_t, 256> BuildPatternMasks() {
  std::array<std::uint64_t, 256> masks{};
  for (int b = 0; b < 256; ++b) {
    std::array<std::uint8_t, 8> bytes{};
    for (int k = 0; k < 8; ++k) bytes[k] = (b >> k) & 1 ? 0xFF : 0;
    masks[b] = std::bit_cast<std::uint64_t>(bytes);
  }
  return masks;
}
inline constexpr std::array<std::uint64_t, 256> kPatternMasks = BuildPatternMasks();

// Writes an 8x8 block (rows of 8 bytes) as 2x2 squares into the 16x16 area at dst.
inline void StoreDoubled(const std::uint8_t block[64], std::uint8_t* dst, std::uint32_t pitch) {
  for (int r = 0; r < 8; ++r, dst += 2 * pitch) {
    std::uint8_t row[16];
    for (int k = 0; k < 8; ++k) row[2 * k] = row[2 * k + 1] = block[8 * r + k];
    std::memcpy(dst, row, 16);
    std::memcpy(dst + pitch, row, 16);
  }
}

}  // namespace zarn
