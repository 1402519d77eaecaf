// The block bit reader: word order, bit order, block size and bounded reads.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "audio/audio_bit_reader.h"
#include "tests/support/audio_block_writer.h"

namespace zarn {
namespace {

TEST(AudioBitReaderTest, FieldsComeFromLittleEndianWordsLowestBitFirst) {
  // Word 0 = 0x87654321, word 1 = 0x0FEDCBA9.
  const std::vector<std::uint8_t> bytes = {0x21, 0x43, 0x65, 0x87, 0xA9, 0xCB, 0xED, 0x0F};
  AudioBitReader r(bytes.data(), bytes.size());
  EXPECT_EQ(r.Read(4), 0x1u);
  EXPECT_EQ(r.Read(8), 0x32u);
  EXPECT_EQ(r.Read(16), 0x7654u);
  // Crosses into the second word: the old word's 4 high bits are the field's low bits.
  EXPECT_EQ(r.Read(8), 0x98u);
  EXPECT_EQ(r.Read(28), 0x0FEDCBAu);
  EXPECT_EQ(r.BytesUsed(), 8u);
}

TEST(AudioBitReaderTest, BlockSizeCountsEveryWordAFieldReachedInto) {
  const std::vector<std::uint8_t> bytes(16, 0xFF);
  struct {
    std::vector<unsigned> fields;
    std::size_t bytes;
  } cases[] = {{{}, 0}, {{1}, 4}, {{32}, 4}, {{31, 1}, 4}, {{32, 1}, 8}, {{29, 29, 6}, 8},
               {{29, 29, 7}, 12}, {{16, 16, 16, 16}, 8}};
  for (const auto& c : cases) {
    AudioBitReader r(bytes.data(), bytes.size());
    for (unsigned w : c.fields) r.Read(w);
    EXPECT_EQ(r.BytesUsed(), c.bytes);
  }
}

TEST(AudioBitReaderTest, PeekAndSkipAgreeWithRead) {
  test::AudioBitWriter w;
  for (std::uint32_t i = 0; i < 100; ++i) w.Write(i * 2654435761u, 1 + i % 17);
  const std::vector<std::uint8_t> bytes = w.Bytes();
  AudioBitReader r(bytes.data(), bytes.size());
  for (std::uint32_t i = 0; i < 100; ++i) {
    const unsigned width = 1 + i % 17;
    const std::uint32_t expected = (i * 2654435761u) & ((1u << width) - 1);
    if (i % 2) {
      ASSERT_EQ(r.Read(width), expected) << i;
    } else {
      r.Fill();
      ASSERT_EQ(r.Peek() & ((1u << width) - 1), expected) << i;
      r.Skip(width);
    }
  }
  EXPECT_EQ(r.BytesUsed(), bytes.size());
}

TEST(AudioBitReaderTest, BytesPastTheEndReadAsZero) {
  // Six bytes: one whole word, then half a word; nothing beyond is touched (the buffer
  // is exactly six bytes long, so a sanitizer would see any stray read).
  const std::vector<std::uint8_t> bytes = {0xFF, 0xFF, 0xFF, 0xFF, 0x34, 0x12};
  AudioBitReader r(bytes.data(), bytes.size());
  EXPECT_EQ(r.Read(32), 0xFFFFFFFFu);
  EXPECT_EQ(r.Read(32), 0x00001234u);
  EXPECT_EQ(r.Read(32), 0u);
  EXPECT_EQ(r.Read(7), 0u);
  EXPECT_EQ(r.BytesUsed(), 16u);

  AudioBitReader empty(bytes.data(), 0);
  EXPECT_EQ(empty.Read(20), 0u);
}

TEST(AudioBitReaderTest, EveryFieldNearTheEndOfAnyLengthMatchesTheBits) {
  // Buffers of 0 to 13 bytes, exactly sized on the heap, read in fields of varied widths
  // (and through Fill, Peek and Skip) far past their end: each field is the stream's bits
  // with zeros beyond the last byte.
  std::mt19937 rng(7);
  for (std::size_t size = 0; size <= 13; ++size) {
    const auto bytes = std::make_unique<std::uint8_t[]>(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(rng());
    const auto bit = [&](std::size_t n) {
      return n / 8 < size ? (bytes[n / 8] >> (n % 8)) & 1u : 0u;
    };
    AudioBitReader r(bytes.get(), size);
    std::size_t position = 0;
    for (int field = 0; field < 12; ++field) {
      const unsigned width = 1 + rng() % 32;
      std::uint32_t expected = 0;
      for (unsigned b = 0; b < width; ++b) expected |= bit(position + b) << b;
      if (field % 3 == 2 && width < AudioBitReader::kFillBits) {
        r.Fill();
        ASSERT_EQ(r.Peek() & ((std::uint64_t{1} << width) - 1), expected) << size << " " << field;
        r.Skip(width);
      } else {
        ASSERT_EQ(r.Read(width), expected) << size << " " << field;
      }
      position += width;
      ASSERT_EQ(r.BytesUsed(), 4 * ((position + 31) / 32));
    }
  }
}

}  // namespace
}  // namespace zarn
