/*
 * Draws single 8x8 blocks, and runs of them, into a plane. Flat, pattern and partial blocks are
 * built a row at a time as 64-bit words, while blocks with coefficients go to the inverse
 * transform unless only their DC is present. Copies of runs go through a routine table filled
 * according to the processor's features.
 */
#include "video/block_drawing.h"

#include <cstring>

#include "video/coefficient_placement.h"
#include "video/inverse_transform.h"

namespace zarn {

namespace {

void FillBlockRoutines(BlockRoutines& t, CpuFlags flags) {
  t.copyBlocks = nullptr;
#if defined(ZARN_X86_FORMS)
  // Each return keeps the best form found so far; without AVX2 the entry stays null even if the
  // AVX-512 flag is set.
  if (!(flags & CpuAvx2)) return;
  t.copyBlocks = &CopyBlocksAvx2;
  if (!(flags & CpuAvx512)) return;
  t.copyBlocks = &CopyBlocksAvx512;
#else
  (void)flags;
#endif
}

}  // namespace

// constinit makes the table ready before any dynamic initialisation runs, so start-up code
// elsewhere can use it.
constinit RoutineTable<BlockRoutines> videoBlockRoutines(&FillBlockRoutines);

void CopyBlocksPortable(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t pitch, std::uint32_t count) {
  for (int r = 0; r < 8; ++r, src += pitch, dst += pitch) std::memcpy(dst, src, 8 * std::size_t{count});
}

void CopyBlocks(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t pitch, std::uint32_t count) {
  if (count == 1) return CopyBlock(src, pitch, dst, pitch);
  CopyBlocksRoutineOf(VideoBlockRoutines())(src, dst, pitch, count);
}

void DrawPattern(std::uint8_t* dst, std::uint32_t pitch, std::uint8_t c0, std::uint8_t c1, const std::uint8_t bits[8]) {
  const std::uint64_t v0 = Replicate(c0), v1 = Replicate(c1);
  for (int r = 0; r < 8; ++r, dst += pitch) {
    const std::uint64_t mask = kPatternMasks[bits[r]];
    StoreRow(dst, (v1 & mask) | (v0 & ~mask));
  }
}

void DrawPartial(std::uint8_t* dst, std::uint32_t pitch, const std::uint8_t block[64], std::uint64_t written) {
  for (int r = 0; r < 8; ++r, dst += pitch) {
    // Byte r of written covers row r: 0xFF00 selects from row 1 only. Pixels not selected keep
    // what dst already holds.
    const std::uint64_t mask = kPatternMasks[(written >> (8 * r)) & 0xFF];
    StoreRow(dst, (LoadRow(block + 8 * r) & mask) | (LoadRow(dst) & ~mask));
  }
}

void DrawIntra(std::uint8_t* dst, std::uint32_t pitch, const std::int16_t coef[64], const std::int32_t q[64],
               std::uint32_t nonzero) {
  if (nonzero == 0) return FillBlock(dst, pitch, DcOnlyPixel(coef[0], q[0]));
  TransformIntra(coef, q, dst, pitch, nonzero);
}

void DrawInter(std::uint8_t* dst, std::uint32_t pitch, const std::uint8_t* src, const std::int16_t coef[64],
               const std::int32_t q[64], std::uint32_t nonzero) {
  if (nonzero != 0) return TransformInterAddFrom(coef, q, src, pitch, dst, pitch, nonzero);
  // The source is read in full before anything is written, so on this path src may overlap dst.
  std::uint8_t prediction[64];
  CopyBlock(src, pitch, prediction, 8);
  // Only the DC: the same value added to every pixel, bytewise modulo 256 (the low
  // seven bits of each byte are added, then the top bits are put back by xor).
  const std::uint64_t add = Replicate(DcOnlyPixel(coef[0], q[0]));
  for (int r = 0; r < 8; ++r, dst += pitch) {
    const std::uint64_t p = LoadRow(prediction + 8 * r);
    // Without the top bits a byte sum is at most 0xFE, so nothing carries into the next pixel. For
    // 0xF0 + 0x20 the low sum is 0x90, and the xor with 0x80 gives 0x10.
    const std::uint64_t low = (p & 0x7F7F7F7F7F7F7F7Full) + (add & 0x7F7F7F7F7F7F7F7Full);
    StoreRow(dst, low ^ ((p ^ add) & 0x8080808080808080ull));
  }
}

void DrawResidue(std::uint8_t* dst, std::uint32_t pitch, const std::uint8_t* src, const std::int8_t residue[64]) {
  std::uint8_t block[64];
  CopyBlock(src, pitch, block, 8);
  for (int j = 0; j < 64; ++j) {
    // Residue values come in placement order, not row by row. The sum wraps rather than clamps: a
    // residue of -3 is added as 253, so pixel 2 becomes 255.
    std::uint8_t& pixel = block[kCoefficientPlacement[j]];
    pixel = static_cast<std::uint8_t>(pixel + static_cast<std::uint8_t>(residue[j]));
  }
  CopyBlock(block, 8, dst, pitch);
}

void DrawDoubledIntra(std::uint8_t* dst, std::uint32_t pitch, const std::int16_t coef[64], const std::int32_t q[64],
                      std::uint32_t nonzero) {
  std::uint8_t block[64];
  DrawIntra(block, 8, coef, q, nonzero);
  StoreDoubled(block, dst, pitch);
}

}  // namespace zarn
