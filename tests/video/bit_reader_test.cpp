#include "video/bit_reader.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/video_bit_writer.h"

namespace zarn {
namespace {

std::vector<std::uint8_t> Words(std::initializer_list<std::uint32_t> words) {
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t w : words) {
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<std::uint8_t>(w >> (8 * k)));
  }
  return bytes;
}

TEST(VideoBitReader, ReadsLeastSignificantBitFirstAcrossWords) {
  const auto data = Words({0x89ABCDEFu, 0x01234567u});
  VideoBitReader reader(data.data(), static_cast<std::uint32_t>(data.size()), 0);
  EXPECT_EQ(reader.Read(4), 0xFu);
  EXPECT_EQ(reader.Read(8), 0xDEu);
  EXPECT_EQ(reader.ReadBit(), 0u);  // bit 12 of 0x...CDEF is 0 (0xC = 1100)
  EXPECT_EQ(reader.Read(15), (0x89ABCDEFu >> 13) & 0x7FFF);
  // 28 bits used; the next 8 bits straddle the words: 4 from the first, 4 from the second.
  EXPECT_EQ(reader.Read(8), (0x89ABCDEFu >> 28) | ((0x01234567u & 0xF) << 4));
  EXPECT_EQ(reader.Position(), 8u);
}

TEST(VideoBitReader, FetchesOnlyWhenARequestNeedsMoreBits) {
  const auto data = Words({0xFFFFFFFFu, 0x00000000u, 0x12345678u});
  VideoBitReader reader(data.data(), static_cast<std::uint32_t>(data.size()), 0);
  EXPECT_EQ(reader.Position(), 0u);  // nothing fetched yet
  reader.Read(15);
  reader.Read(15);
  EXPECT_EQ(reader.Position(), 4u);
  EXPECT_EQ(reader.Read(2), 3u);  // exactly the two bits left: no fetch
  EXPECT_EQ(reader.Available(), 0u);
  EXPECT_EQ(reader.Position(), 4u);
  EXPECT_EQ(reader.ReadBit(), 0u);  // now the second word is fetched
  EXPECT_EQ(reader.Position(), 8u);
  EXPECT_EQ(reader.Available(), 31u);
}

TEST(VideoBitReader, PeekDoesNotAdvanceTheWordPointer) {
  const auto data = Words({0x80000000u, 0x00000005u});
  VideoBitReader reader(data.data(), static_cast<std::uint32_t>(data.size()), 0);
  reader.Read(15);
  reader.Read(15);
  reader.Read(1);
  EXPECT_EQ(reader.Peek(5), 1u | (5u << 1) );  // bit 31, then 1, 0, 1, 0 of the next word
  EXPECT_EQ(reader.Position(), 4u);
  reader.Skip(1);  // within the cache
  EXPECT_EQ(reader.Position(), 4u);
  reader.Skip(3);  // needs the looked-at word
  EXPECT_EQ(reader.Position(), 8u);
  EXPECT_EQ(reader.Read(2), 0u);  // bits 3 and 4 of 5
}

TEST(VideoBitReader, PastTheEndReadsZerosAndKeepsMoving) {
  // Six bytes: one whole word and a partial one that is zero-padded.
  std::vector<std::uint8_t> data = {0x01, 0x02, 0x03, 0x04, 0xFF, 0x81};
  VideoBitReader reader(data.data(), static_cast<std::uint32_t>(data.size()), 0);
  EXPECT_EQ(reader.Read(16), 0x0201u);
  EXPECT_EQ(reader.Read(16), 0x0403u);
  EXPECT_EQ(reader.Read(16), 0x81FFu);
  EXPECT_EQ(reader.Read(16), 0u);
  for (int k = 0; k < 100; ++k) EXPECT_EQ(reader.Read(13), 0u);
  EXPECT_GT(reader.Position(), data.size());
}

TEST(VideoBitReader, StartsAtAnOffsetAndHandlesAnEmptyRange) {
  const auto data = Words({0xAAAAAAAAu, 0x00000003u});
  VideoBitReader reader(data.data(), static_cast<std::uint32_t>(data.size()), 4);
  EXPECT_EQ(reader.Read(2), 3u);
  VideoBitReader empty(nullptr, 0, 0);
  EXPECT_EQ(empty.Read(16), 0u);
  EXPECT_EQ(empty.Peek(7), 0u);
}

TEST(VideoBitWriter, MatchesTheReader) {
  test::VideoBitWriter writer;
  const test::BitFields fields = {{5, 3}, {0x7FFF, 15}, {1, 1}, {0x1234, 16}, {0, 2}, {0xABCD, 16}, {3, 2}};
  writer.Put(fields);
  writer.AlignToWord();
  const auto bytes = writer.Bytes();
  EXPECT_EQ(bytes.size() % 4, 0u);
  VideoBitReader reader(bytes.data(), static_cast<std::uint32_t>(bytes.size()), 0);
  for (const test::BitField& f : fields) EXPECT_EQ(reader.Read(f.width), f.value);
  EXPECT_EQ(reader.Position(), bytes.size());
}

}  // namespace
}  // namespace zarn
