/*
 * Checks how the video decoder's code trees are read from a bit stream and used to decode symbols,
 * on streams that the test support's writer makes. The CodeShapes tests come first because they
 * check the support's own code words, which the later tests write with. The DecodeSymbol tests
 * then take a shape's tree, decode symbols and look at where the reader stands afterwards. The
 * ReadCodeTree tests read a stored tree in its plain, listed and shuffled forms. Reads must follow
 * the writes in order and width, so a tree that takes one bit too many or too few upsets what
 * comes after it.
 */
#include "video/code_tree.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/video_bit_writer.h"
#include "tests/video/video_test_util.h"

namespace zarn {
namespace {

using test::BitsConsumed;
using test::ReaderOver;
using test::VideoBitWriter;

// Bits in read order, as a string of '0' and '1'.
std::string ReadOrder(test::CodeWord word) {
  std::string s;
  // The first bit read is the lowest bit of the word, so the value 1 in four bits comes out as
  // "1000".
  for (unsigned k = 0; k < word.length; ++k) s += ((word.bits >> k) & 1) ? '1' : '0';
  return s;
}

TEST(CodeShapes, CodeWordsOfTheDescribedExamples) {
  EXPECT_EQ(ReadOrder(test::ShapeCodeWord(2, 0)), "00");
  EXPECT_EQ(ReadOrder(test::ShapeCodeWord(2, 1)), "01");
  EXPECT_EQ(ReadOrder(test::ShapeCodeWord(2, 2)), "1000");
  EXPECT_EQ(ReadOrder(test::ShapeCodeWord(2, 4)), "10100");
  EXPECT_EQ(ReadOrder(test::ShapeCodeWord(2, 15)), "11111");
  // In shape 0 the code is the slot number in four bits, lowest first: slot 1 gives 1000 and slot
  // 8 gives 0001.
  EXPECT_EQ(ReadOrder(test::ShapeCodeWord(0, 1)), "1000");
  EXPECT_EQ(ReadOrder(test::ShapeCodeWord(0, 8)), "0001");
  EXPECT_EQ(ReadOrder(test::ShapeCodeWord(1, 0)), "0");
  EXPECT_EQ(ReadOrder(test::ShapeCodeWord(1, 1)), "1000");
  EXPECT_EQ(ReadOrder(test::ShapeCodeWord(1, 2)), "11000");
  EXPECT_EQ(ReadOrder(test::ShapeCodeWord(1, 8)), "11110");
  EXPECT_EQ(ReadOrder(test::ShapeCodeWord(1, 9)), "11001");
  EXPECT_EQ(ReadOrder(test::ShapeCodeWord(1, 15)), "11111");
}

TEST(CodeShapes, EveryShapeIsACompletePrefixCodeWithItsLengths) {
  for (int shape = 0; shape < 16; ++shape) {
    double kraft = 0;
    for (int slot = 0; slot < 16; ++slot) {
      const test::CodeWord word = test::ShapeCodeWord(shape, slot);
      EXPECT_EQ(word.length, test::ShapeLengths(shape)[slot]) << shape << "/" << slot;
      // A code of n bits takes up 1/2^n of the code space, and a prefix code that leaves no gap
      // adds up to exactly 1. Shape 0 gives 16 x 1/16. These fractions are exact in a double, so
      // the sum has no rounding error.
      kraft += 1.0 / (1 << word.length);
    }
    EXPECT_DOUBLE_EQ(kraft, 1.0) << shape;
  }
}

TEST(DecodeSymbol, DecodesEverySlotOfEveryShapeFollowedByOtherData) {
  for (int shape = 0; shape < 16; ++shape) {
    test::VideoCodeTree tree;
    tree.shape = shape;
    // A reversed order shows that the slot is mapped through the order.
    for (int k = 0; k < 16; ++k) tree.order[k] = static_cast<std::uint8_t>(15 - k);
    VideoBitWriter writer;
    for (int slot = 0; slot < 16; ++slot) {
      // Symbol 15 - slot stands at place slot of the reversed order, so this writes the code of
      // that slot.
      test::WriteSymbol(writer, tree, static_cast<unsigned>(15 - slot));
      // The trailer changes with the slot, so a decoder that consumes a wrong number of bits, or
      // skips a symbol, reads a wrong value here.
      writer.Put(0x5A5 ^ static_cast<std::uint32_t>(slot), 11);  // something after it
    }
    const auto bytes = writer.Bytes();
    VideoBitReader reader = ReaderOver(bytes);
    CodeTree decoded = ShapeTree(static_cast<unsigned>(shape));
    for (int k = 0; k < 16; ++k) decoded.order[k] = tree.order[k];
    for (int slot = 0; slot < 16; ++slot) {
      EXPECT_EQ(DecodeSymbol(reader, decoded), static_cast<std::uint32_t>(15 - slot)) << shape << "/" << slot;
      EXPECT_EQ(reader.Read(11), 0x5A5u ^ static_cast<std::uint32_t>(slot));
    }
  }
}

TEST(DecodeSymbol, ACodeEndingOnAWordBoundaryLeavesTheCacheEmpty) {
  VideoBitWriter writer;
  // The 28 bits and the 4-bit code fill the first 32-bit word exactly, so the two bits written
  // last begin the second word.
  writer.Put(0, 28);
  test::VideoCodeTree tree;
  test::WriteSymbol(writer, tree, 9);  // shape 0: bits 28..31
  writer.Put(0x3, 2);
  const auto bytes = writer.Bytes();
  VideoBitReader reader = ReaderOver(bytes);
  reader.Read(14);
  reader.Read(14);
  const CodeTree decoded = ShapeTree(0);
  EXPECT_EQ(DecodeSymbol(reader, decoded), 9u);
  EXPECT_EQ(reader.Available(), 0u);
  // Position counts the bytes fetched: 4 means that decoding the last code of the word didn't load
  // the next one.
  EXPECT_EQ(reader.Position(), 4u);
  EXPECT_EQ(reader.Read(2), 3u);
}

TEST(DecodeSymbol, ALongCodeAcrossAWordBoundaryAdvancesOnlyWhenConsumed) {
  // Shape 13's slot 0 is one bit; its longest code is 7 bits. With 3 bits left in the
  // cache, decoding slot 0 looks into the next word without fetching it.
  test::VideoCodeTree tree;
  tree.shape = 13;
  VideoBitWriter writer;
  writer.Put(0, 29);
  test::WriteSymbol(writer, tree, 0);
  test::WriteSymbol(writer, tree, 15);  // 7 bits: 2 in this word, 5 in the next
  const auto bytes = writer.Bytes();
  VideoBitReader reader = ReaderOver(bytes);
  reader.Read(15);
  reader.Read(14);
  const CodeTree decoded = ShapeTree(13);
  EXPECT_EQ(DecodeSymbol(reader, decoded), 0u);
  // 30 bits are used by now, so the first word still covers them, although finding the code meant
  // looking 7 bits ahead with 3 left.
  EXPECT_EQ(reader.Position(), 4u);
  EXPECT_EQ(DecodeSymbol(reader, decoded), 15u);
  EXPECT_EQ(reader.Position(), 8u);
  // 29 bits of filler, 1 for slot 0 and 7 for slot 15.
  EXPECT_EQ(BitsConsumed(reader), 37u);
}

TEST(ReadCodeTree, ShapeZeroIsTheIdentityInFourBits) {
  VideoBitWriter writer;
  writer.Put(0, 4);
  // The ones after the shape would be taken for an order flag and a list if shape 0 read on past
  // its four bits.
  writer.Put(0xFFFF, 16);
  const auto bytes = writer.Bytes();
  VideoBitReader reader = ReaderOver(bytes);
  const CodeTree tree = ReadCodeTree(reader);
  EXPECT_EQ(BitsConsumed(reader), 4u);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(tree.order[k], k);
  EXPECT_EQ(tree.longest, 4);
}

TEST(ReadCodeTree, ExplicitOrders) {
  struct Case {
    std::vector<std::uint8_t> listed;
    std::vector<std::uint8_t> expected;
  };
  // Symbols that aren't listed follow in rising order: listing 7 gives 7, 0, 1 and so on. With 5
  // listed three times, 13 places are left for 15 unlisted symbols, so 14 and 15 drop out.
  const Case cases[] = {
      {{7}, {7, 0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15}},
      {{15, 3, 9, 0, 12, 1, 7, 8}, {15, 3, 9, 0, 12, 1, 7, 8, 2, 4, 5, 6, 10, 11, 13, 14}},
      // A damaged order that repeats a symbol: the unlisted ones fill the places left.
      {{5, 5, 5}, {5, 5, 5, 0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13}},
  };
  for (const Case& c : cases) {
    VideoBitWriter writer;
    writer.Put(7, 4);  // shape 7
    writer.PutBit(true);
    // The count is stored less one, so three bits cover 1 to 8 listed symbols. Shape, flag and
    // count take 8 bits, and each symbol adds 4: one symbol makes 12 bits, eight make 40.
    writer.Put(static_cast<std::uint32_t>(c.listed.size() - 1), 3);
    for (std::uint8_t s : c.listed) writer.Put(s, 4);
    const auto bytes = writer.Bytes();
    VideoBitReader reader = ReaderOver(bytes);
    const CodeTree tree = ReadCodeTree(reader);
    EXPECT_EQ(BitsConsumed(reader), 8 + 4 * c.listed.size());
    EXPECT_EQ(tree.longest, 6);
    EXPECT_EQ(std::vector<std::uint8_t>(tree.order, tree.order + 16), c.expected);
  }
}

TEST(ReadCodeTree, WriterExplicitFormRoundTrips) {
  test::VideoCodeTree tree;
  tree.shape = 14;
  // After 3, 1, 4 the remaining symbols rise, so this order can be written in the listed form,
  // which holds at most eight.
  tree.order = {3, 1, 4, 0, 2, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  VideoBitWriter writer;
  test::WriteCodeTree(writer, tree);
  const auto bytes = writer.Bytes();
  VideoBitReader reader = ReaderOver(bytes);
  const CodeTree decoded = ReadCodeTree(reader);
  EXPECT_EQ(decoded.shape, 14);
  EXPECT_EQ(std::vector<std::uint8_t>(decoded.order, decoded.order + 16),
            std::vector<std::uint8_t>(tree.order.begin(), tree.order.end()));
}

// The fixed part of a shuffled tree is 15 bits: 4 for the shape, 1 flag, 2 for the depth and 8
// pair bits. Merge bits come on top, and their number depends on their values.
struct ShuffleCase {
  const char* name;
  std::uint32_t depth;
  std::vector<int> pairBits;   // eight
  std::vector<int> mergeBits;  // in read order
  std::vector<std::uint8_t> expected;
  std::uint32_t bits;          // total bits of the tree
};

TEST(ReadCodeTree, ShuffledOrders) {
  // A pair bit of 1 swaps its two symbols. In a merge, 0 takes from the left list and 1 from the
  // right, and when one list is empty the rest of the other follows without bits. In the
  // alternating case the eighth 1 takes the last symbol on the right after 15 bits, and 7 is added
  // free, for 15 + 16 + 15 = 46 bits.
  const ShuffleCase cases[] = {
      {"identity", 0, {0, 0, 0, 0, 0, 0, 0, 0}, {}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 15},
      {"pairs only", 0, {1, 0, 0, 0, 0, 0, 0, 1}, {}, {1, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 14}, 15},
      // One merge: (0 1)+(2 3) with bits 1,0,1 -> 2 0 3 1; the other three lists take
      // the left pair first with 0,0 -> left list runs out after two bits.
      {"one merge",
       1,
       {0, 0, 0, 0, 0, 0, 0, 0},
       {1, 0, 1, 0, 0, 0, 0, 0, 0},
       {2, 0, 3, 1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
       15 + 3 + 2 + 2 + 2},
      // Three merges with every bit 0: each merge reads as many bits as its left list
      // is long (2 + 2 + 2 + 2, then 4 + 4, then 8).
      {"three merges, left first", 3, {0, 0, 0, 0, 0, 0, 0, 0}, std::vector<int>(24, 0),
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 15 + 24},
      // Final merge alternating right, left: 15 bits before the left list runs out.
      {"three merges, final alternating",
       3,
       {0, 0, 0, 0, 0, 0, 0, 0},
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1},
       {8, 0, 9, 1, 10, 2, 11, 3, 12, 4, 13, 5, 14, 6, 15, 7},
       15 + 16 + 15},
  };
  for (const ShuffleCase& c : cases) {
    VideoBitWriter writer;
    writer.Put(3, 4);
    writer.PutBit(false);
    writer.Put(c.depth, 2);
    for (int b : c.pairBits) writer.PutBit(b != 0);
    for (int b : c.mergeBits) writer.PutBit(b != 0);
    // Ones after the tree make a merge that reads too far show up in the bit count.
    writer.Put(0x3FF, 10);
    const auto bytes = writer.Bytes();
    VideoBitReader reader = ReaderOver(bytes);
    const CodeTree tree = ReadCodeTree(reader);
    EXPECT_EQ(std::vector<std::uint8_t>(tree.order, tree.order + 16), c.expected) << c.name;
    EXPECT_EQ(BitsConsumed(reader), c.bits) << c.name;
  }
}

}  // namespace
}  // namespace zarn
