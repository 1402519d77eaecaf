#include "video/coefficients.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tests/support/video_plane_builder.h"
#include "tests/video/video_test_util.h"
#include "video/coefficient_placement.h"

namespace zarn {
namespace {

using test::BitsConsumed;
using test::VideoBitWriter;

struct Decoded {
  std::array<std::int16_t, 64> coded{};  // coded order
  std::uint32_t flags = 0;
  std::uint32_t bits = 0;
};

// Reads coefficients and returns them in coded order (the reader places them in raster order).
std::uint32_t ReadCoded(VideoBitReader& reader, std::array<std::int16_t, 64>& coded) {
  std::int16_t raster[64];
  for (std::int16_t& c : raster) c = 0x5555;
  raster[0] = coded[0];
  const std::uint32_t flags = ReadTransformCoefficients(reader, raster);
  for (int j = 0; j < 64; ++j) coded[j] = raster[kCoefficientPlacement[j]];
  return flags;
}

Decoded DecodeCoefficients(const std::vector<int>& bits) {
  VideoBitWriter writer;
  for (int b : bits) writer.PutBit(b != 0);
  writer.Put(0xFFFFFFFF, 32);  // trailing ones would show any over-read
  const auto bytes = writer.Bytes();
  VideoBitReader reader = test::ReaderOver(bytes);
  Decoded d;
  d.coded.fill(0x7777);
  d.flags = ReadCoded(reader, d.coded);
  d.bits = BitsConsumed(reader);
  return d;
}

std::vector<int> Bits(std::uint32_t value, unsigned width) {
  std::vector<int> bits;
  for (unsigned k = 0; k < width; ++k) bits.push_back((value >> k) & 1);
  return bits;
}

std::vector<int> Cat(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST(ReadTransformCoefficients, ZeroLevelsReadFourBitsAndLeaveTheDc) {
  const Decoded d = DecodeCoefficients(Bits(0, 4));
  EXPECT_EQ(d.bits, 4u);
  EXPECT_EQ(d.flags, 0u);
  EXPECT_EQ(d.coded[0], 0x7777);  // untouched
  for (int j = 1; j < 64; ++j) EXPECT_EQ(d.coded[j], 0) << j;
}

TEST(ReadTransformCoefficients, OneLevelWalkSplitsGroupsAndVisitsAppendedEntries) {
  // Level 0 only. GroupHead 4: 1; group 4..7: 4 gets -1, 5 and 6 wait, 7 gets +1; the
  // entry (now Group16 8) again: 1 splits it (no value); Group4 8: 0. GroupHeads 24
  // and 44: 0. Singles 1: +1, 2: 0, 3: 0. Appended Group4 12: 1; group 12..15: 12
  // gets +1, the rest wait. Group4s 16, 20: 0. The singles inserted at the front
  // (5, 6, 13, 14, 15) are not visited in this walk.
  const std::vector<int> bits = Cat({Bits(1, 4), {1, 0, 1, 1, 1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 1, 1, 0, 0}});
  const Decoded d = DecodeCoefficients(bits);
  EXPECT_EQ(d.bits, bits.size());
  std::array<std::int16_t, 64> expected{};
  expected[0] = 0x7777;
  expected[4] = -1;
  expected[7] = 1;
  expected[1] = 1;
  expected[12] = 1;
  EXPECT_EQ(d.coded, expected);
}

TEST(ReadTransformCoefficients, FrontInsertionsAreVisitedNewestFirstInTheNextWalk) {
  // Level 1: GroupHead 4 is 1 and all four coefficients wait (front: 7, 6, 5, 4); the
  // rest are 0. Level 0: Single 7: 1, sign 1 -> -1; 6: 0; 5: 1, sign 0 -> +1; 4: 0;
  // Group16 8, GroupHeads 24, 44, Singles 1, 2: 0; Single 3: 1, sign 0 -> +1.
  const std::vector<int> bits =
      Cat({Bits(2, 4), {1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0}, {1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0}});
  const Decoded d = DecodeCoefficients(bits);
  EXPECT_EQ(d.bits, bits.size());
  EXPECT_EQ(d.coded[7], -1);
  EXPECT_EQ(d.coded[5], 1);
  EXPECT_EQ(d.coded[3], 1);
  EXPECT_EQ(d.coded[4], 0);
  EXPECT_EQ(d.coded[6], 0);
}

TEST(ReadTransformCoefficients, HighLevelsReadMagnitudeBits) {
  // 15 levels: at level 14 Single 1 reads 14 magnitude bits then a sign.
  const std::uint32_t v = 0x2ABC;
  std::vector<int> bits = Cat({Bits(15, 4), {0, 0, 0, 1}, Bits(v, 14), {1}, {0, 0}});
  // Levels 13..0: every remaining entry reads a 0 (GroupHeads 4, 24, 44 and Singles 2, 3).
  for (int level = 13; level >= 0; --level) bits.insert(bits.end(), {0, 0, 0, 0, 0});
  const Decoded d = DecodeCoefficients(bits);
  EXPECT_EQ(d.bits, bits.size());
  EXPECT_EQ(d.coded[1], -static_cast<int>(v + 16384));
  EXPECT_EQ(d.flags, CoefficientFlag(1));
}

TEST(ReadTransformCoefficients, AgreesWithTheTestWriterOnRandomBlocks) {
  std::mt19937 random(1234);
  for (int trial = 0; trial < 2000; ++trial) {
    const unsigned levels = random() % 16;
    test::CodedCoefficients coded{};
    const int density = static_cast<int>(random() % 64);
    for (int j = 1; j < 64; ++j) {
      if (levels == 0 || static_cast<int>(random() % 64) >= density) continue;
      const int top = static_cast<int>((1u << (random() % levels)));  // magnitude below 2^levels
      int magnitude = top + static_cast<int>(random() % static_cast<unsigned>(top));
      coded[j] = static_cast<std::int16_t>(random() & 1 ? -magnitude : magnitude);
    }
    VideoBitWriter writer;
    writer.Put(test::TransformCoefficientBits(coded, levels));
    const std::uint64_t written = writer.BitCount();
    writer.Put(0xFFFFFFFF, 32);
    const auto bytes = writer.Bytes();
    VideoBitReader reader = test::ReaderOver(bytes);
    std::array<std::int16_t, 64> decoded{};
    const std::uint32_t flags = ReadCoded(reader, decoded);
    ASSERT_EQ(BitsConsumed(reader), written) << trial;
    coded[0] = 0;
    ASSERT_EQ(decoded, coded) << trial;
    std::uint32_t expectedFlags = 0;
    for (int j = 1; j < 64; ++j) expectedFlags |= coded[j] != 0 ? CoefficientFlag(j) : 0;
    ASSERT_EQ(flags, expectedFlags) << trial;
  }
}

struct ResidueResult {
  std::array<std::int8_t, 64> residue{};
  std::uint32_t bits = 0;
};

ResidueResult DecodeResidue(const std::vector<int>& bits, std::uint32_t limit) {
  VideoBitWriter writer;
  for (int b : bits) writer.PutBit(b != 0);
  writer.Put(0xFFFFFFFF, 32);
  const auto bytes = writer.Bytes();
  VideoBitReader reader = test::ReaderOver(bytes);
  ResidueResult r;
  r.residue.fill(99);
  ReadResidue(reader, limit, r.residue.data());
  r.bits = BitsConsumed(reader);
  return r;
}

TEST(ReadResidue, AllZeroPassesReadOneBitPerEntryAndLevel) {
  for (std::uint32_t c = 0; c < 8; ++c) {
    std::vector<int> bits = Bits(c, 3);
    bits.insert(bits.end(), 4 * (c + 1), 0);
    const ResidueResult r = DecodeResidue(bits, 127);
    EXPECT_EQ(r.bits, 3 + 4 * (c + 1)) << c;
    for (std::int8_t v : r.residue) EXPECT_EQ(v, 0);
  }
}

TEST(ReadResidue, ALimitOfZeroStopsAfterTheFirstEvent) {
  // c = 2 (step 4). Level 0: GroupHead 4: 1; coefficient 4: 0 (value), sign 1 -> -4.
  // That first event ends the residue: nothing more is read.
  const std::vector<int> bits = Cat({Bits(2, 3), {1, 0, 1}});
  const ResidueResult r = DecodeResidue(bits, 0);
  EXPECT_EQ(r.bits, bits.size());
  EXPECT_EQ(r.residue[4], -4);
  EXPECT_EQ(r.residue[5], 0);
}

TEST(ReadResidue, RefinementsMoveAwayFromZero) {
  // c = 1: steps 2 then 1. Level 0: GroupHeads 4, 24, 44 read 0; Group4 0 reads 1
  // and sets 0 to -2 and 1 to +2, while 2 and 3 wait. Level 1: refine 0 (1: -3) and
  // 1 (0: stays 2); then the walk: Single 3: 1, sign 0 -> +1; Single 2: 0; the
  // GroupHeads 0 each; the emptied Group4 reads nothing.
  const std::vector<int> bits =
      Cat({Bits(1, 3), {0, 0, 0, 1, 0, 1, 0, 0, 1, 1}, {1, 0}, {1, 0, 0, 0, 0, 0}});
  const ResidueResult r = DecodeResidue(bits, 127);
  EXPECT_EQ(r.bits, bits.size());
  EXPECT_EQ(r.residue[0], -3);
  EXPECT_EQ(r.residue[1], 2);
  EXPECT_EQ(r.residue[3], 1);
  EXPECT_EQ(r.residue[2], 0);
}

TEST(ReadResidue, CSevenGivesAFirstValueOf0x80WhateverItsSign) {
  // Level 0 (step -128): Group4 0: 1; 0 sign 0, 1 sign 1, 2 and 3 wait.
  std::vector<int> bits = Cat({Bits(7, 3), {0, 0, 0, 1, 0, 0, 0, 1}});
  const ResidueResult r = DecodeResidue(bits, 1);  // two events, then stop
  EXPECT_EQ(r.bits, bits.size());
  EXPECT_EQ(static_cast<std::uint8_t>(r.residue[0]), 0x80);
  EXPECT_EQ(static_cast<std::uint8_t>(r.residue[1]), 0x80);
  // Refining 0x80 (negative) at the next level subtracts the step -64: -64.
  bits = Cat({Bits(7, 3), {0, 0, 0, 1, 0, 0, 1, 1, 1}, {1}});
  const ResidueResult refined = DecodeResidue(bits, 1);
  EXPECT_EQ(refined.bits, bits.size());
  EXPECT_EQ(refined.residue[0], -64);
}

TEST(ReadResidue, AgreesWithTheTestWriterIncludingEarlyStops) {
  std::mt19937 random(99);
  for (int trial = 0; trial < 2000; ++trial) {
    const unsigned c = random() % 7;
    test::Residue residue{};
    const unsigned density = random() % 64;
    for (int j = 0; j < 64; ++j) {
      if (random() % 64 >= density) continue;
      const int magnitude = 1 + static_cast<int>(random() % ((2u << c) - 1));
      residue[j] = static_cast<std::int8_t>(random() & 1 ? -magnitude : magnitude);
    }
    const unsigned limit = random() % 128;
    VideoBitWriter writer;
    writer.Put(test::ResidueBits(residue, c, limit));
    const std::uint64_t written = writer.BitCount();
    writer.Put(0xFFFFFFFF, 32);
    const auto bytes = writer.Bytes();
    VideoBitReader reader = test::ReaderOver(bytes);
    std::array<std::int8_t, 64> decoded{};
    ReadResidue(reader, limit, decoded.data());
    ASSERT_EQ(BitsConsumed(reader), written) << trial;
    // Count the events of the whole residue: when they fit the limit, every value is exact.
    std::uint32_t events = 0;
    for (std::int8_t v : residue) events += static_cast<std::uint32_t>(__builtin_popcount(std::abs(v)));
    if (events <= limit + 1) {
      ASSERT_EQ(decoded, residue) << trial;
    }
  }
}

}  // namespace
}  // namespace zarn
