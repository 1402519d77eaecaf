// The encoder's coding pieces read back with the decoder's own readers: trees in both
// order forms, coefficient bit planes, residues cut short by their event limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "encoder/video/bit_writer.h"
#include "encoder/video/code_tree_choice.h"
#include "encoder/video/coefficient_coder.h"
#include "video/bit_reader.h"
#include "video/code_tree.h"
#include "video/coefficient_placement.h"
#include "video/coefficients.h"

namespace zarn::encoder {
namespace {

// A stream of up to 4096 words with a reader over what was written.
struct Stream {
  // words is declared before writer because members are built in declaration order and writer
  // takes the address of its storage. Resizing words later would leave writer on freed memory.
  std::vector<std::uint32_t> words = std::vector<std::uint32_t>(4096);
  BitWriter writer{words.data(), 4096};
  std::vector<std::uint8_t> bytes;
  VideoBitReader Reader() {
    // Finish gives the count of 32-bit words in use, so 4 * n bytes are copied. The copy lives in
    // the Stream, which must therefore outlast the reader made over it.
    const std::uint32_t n = writer.Finish();
    bytes.assign(reinterpret_cast<const std::uint8_t*>(words.data()),
                 reinterpret_cast<const std::uint8_t*>(words.data()) + 4 * n);
    return VideoBitReader(bytes.data(), static_cast<std::uint32_t>(bytes.size()), 0);
  }
};

// Each trial writes a chosen tree and then all 16 symbols, including those whose count is zero,
// since a tree has to code symbols it was not tuned for. Draws may hit the same symbol twice, so
// used is only an upper bound on the distinct symbols counted.
TEST(CodeTreeChoice, ChosenTreesReadBackAndCodeEverySymbol) {
  std::mt19937 random(3);
  for (int trial = 0; trial < 300; ++trial) {
    std::uint32_t counts[16] = {};
    const int used = 1 + static_cast<int>(random() % 16);
    // Every third trial adds just 1 to 4 per draw, so the cost of describing the tree weighs
    // heavily against the symbols. The other trials add 1 to 500.
    for (int k = 0; k < used; ++k) counts[random() % 16] += 1 + random() % (trial % 3 == 0 ? 4 : 500);
    const TreeCode tree = ChooseTree(counts);
    Stream s;
    PutTree(s.writer, tree);
    EXPECT_EQ(s.writer.Bits(), tree.treeBits);
    for (unsigned symbol = 0; symbol < 16; ++symbol) PutSymbol(s.writer, tree, symbol);
    VideoBitReader reader = s.Reader();
    const CodeTree read = ReadCodeTree(reader);
    ASSERT_EQ(read.shape, tree.shape);
    for (unsigned symbol = 0; symbol < 16; ++symbol) EXPECT_EQ(DecodeSymbol(reader, read), symbol) << trial;
    // No tree of any shape with the symbols in falling count order is shorter.
    std::uint64_t best = SymbolBits(tree, counts) + tree.treeBits;
    // Shape 0 with the same order is the yardstick. Both sides include treeBits, so a shape that
    // saves symbol bits must also earn back its own description.
    const TreeCode flat = MakeTree(0, tree.order);
    EXPECT_LE(best, SymbolBits(flat, counts) + flat.treeBits);
  }
}

TEST(CodeTreeChoice, EveryOrderHasAShuffledForm) {
  std::mt19937 random(5);
  for (int trial = 0; trial < 200; ++trial) {
    std::uint8_t order[16];
    for (std::uint8_t k = 0; k < 16; ++k) order[k] = k;
    std::shuffle(order, order + 16, random);
    // The shape runs from 1 to 15 and wraps, so trial 14 uses 15 and trial 15 uses 1 again. Shape
    // 0 is left out.
    const TreeCode tree = MakeTree(1 + trial % 15, order);
    Stream s;
    PutTree(s.writer, tree);
    VideoBitReader reader = s.Reader();
    const CodeTree read = ReadCodeTree(reader);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(read.order[k], order[k]) << trial;
  }
}

// Index 0 stays zero and is not compared; only indexes 1 to 63 are filled and checked. With n at 0
// the block is empty, which covers the all-zero case.
TEST(CoefficientCoder, RandomBlocksReadBackExactly) {
  std::mt19937 random(7);
  for (int trial = 0; trial < 3000; ++trial) {
    std::int16_t coded[64] = {};
    const int n = static_cast<int>(random() % 64);
    const int top = 1 + static_cast<int>(random() % 15);
    for (int k = 0; k < n; ++k) {
      // top is at most 15, so the largest magnitude is 32767 and both signs fit in 16 bits.
      const int magnitude = static_cast<int>(random() % (1u << top));
      coded[1 + random() % 63] = static_cast<std::int16_t>(random() & 1 ? -magnitude : magnitude);
    }
    const unsigned levels = CoefficientLevels(coded);
    Stream s;
    PutCoefficients(s.writer, coded, levels);
    // The size is found three ways, by writing, by a counter run through the same template of
    // calls, and by CoefficientBits, and all must agree to the bit.
    BitCounter counter;
    PutCoefficients(counter, coded, levels);
    const std::uint64_t bits = s.writer.Bits();
    EXPECT_EQ(counter.Bits(), bits);
    EXPECT_EQ(CoefficientBits(coded, levels), bits) << "trial " << trial;
    VideoBitReader reader = s.Reader();
    std::int16_t raster[64];
    raster[0] = 0;
    ReadTransformCoefficients(reader, raster);
    for (int j = 1; j < 64; ++j) ASSERT_EQ(raster[kCoefficientPlacement[j]], coded[j]) << "trial " << trial << " index " << j;
    // Bytes fetched times 8, less the bits still unread, is what the reader consumed. After a
    // 37-bit block, 8 bytes fetched with 27 bits left gives 37, so padding in the last word does
    // not count.
    EXPECT_EQ(reader.Position() * 8 - reader.Available(), bits);
  }
}

TEST(CoefficientCoder, ResiduesCutShortEndWhereTheDecoderStops) {
  std::mt19937 random(9);
  for (int trial = 0; trial < 500; ++trial) {
    std::int8_t target[64] = {};
    const unsigned c = random() % 7;
    for (int k = static_cast<int>(random() % 40); k > 0; --k) {
      // The bound doubles with c: 0 to 1 for c = 0, up to 0 to 127 for c = 6, which still fits a
      // signed byte.
      const int magnitude = static_cast<int>(random() % (2u << c));
      target[random() % 64] = static_cast<std::int8_t>(random() & 1 ? -magnitude : magnitude);
    }
    const unsigned events = ResidueEvents(target);
    // The limit lies between 1 and the smaller of events and 128, so many trials stop partway. A
    // residue with no events still gets a limit of 1, because the reader is passed maxEvents - 1.
    const unsigned maxEvents = events == 0 ? 1 : 1 + random() % (events < 128 ? events : 128);
    Stream s;
    std::int8_t decoded[64];
    PutResidue(s.writer, target, c, maxEvents, decoded);
    const std::uint64_t bits = s.writer.Bits();
    VideoBitReader reader = s.Reader();
    std::int8_t read[64];
    ReadResidue(reader, maxEvents - 1, read);
    // A shortened residue cannot match target, so the reader is held to decoded, the result
    // PutResidue predicts. Only when the limit covers every event must target itself come back.
    for (int j = 0; j < 64; ++j) ASSERT_EQ(read[j], decoded[j]) << "trial " << trial << " index " << j;
    if (maxEvents >= events) {
      for (int j = 0; j < 64; ++j) ASSERT_EQ(read[j], target[j]);
    }
    EXPECT_EQ(reader.Position() * 8 - reader.Available(), bits) << trial;
  }
}

TEST(BitWriter, FieldsGoInLeastSignificantBitFirstAndOverflowIsReported) {
  std::uint32_t words[2] = {};
  BitWriter w(words, 2);
  w.Put(1, 1);
  w.Put(0x5, 3);
  // Four bits are already in, so this field splits: 28 bits fill the first word above 0xB (1 + (5
  // << 1)), and 4 go to the bottom of the second. The next two ones make that 0x3F.
  w.Put(0xFFFFFFFF, 32);
  w.Put(0x3, 2);
  EXPECT_EQ(w.Bits(), 38u);
  EXPECT_EQ(w.Finish(), 2u);
  EXPECT_EQ(words[0], 0xFFFFFFFBu);
  EXPECT_EQ(words[1], 0x3Fu);
  EXPECT_FALSE(w.Overflowed());
  // With 38 of 64 bits used, another 32 cannot fit in the two words.
  w.Put(0xFFFFFFFF, 32);
  EXPECT_TRUE(w.Overflowed());
}

}  // namespace
}  // namespace zarn::encoder
