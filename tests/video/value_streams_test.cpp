#include "video/value_streams.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/video_bit_writer.h"
#include "tests/video/video_test_util.h"

namespace zarn {
namespace {

using Kind = ValueStreamKind;
using test::BitsConsumed;
using test::VideoBitWriter;

CodeTree IdentityTree() { return ShapeTree(0); }

// Streams of a 640-pixel plane whose trees are all shape 0 (4-bit symbols), so chunks
// can be written by hand.
class ValueStreamTest : public ::testing::Test {
 protected:
  void SetUpStreams(bool early = false, std::uint32_t width = 640) {
    SetUpPlaneStreams(streams_, buffers_.get(), width, early);
    SetIdentityTrees();
    for (CodeTree& t : streams_.colourContextTrees) t = IdentityTree();
  }
  void SetUp() override { SetUpStreams(); }
  void SetIdentityTrees() {
    for (int k = 0; k < ValueStreamCount; ++k) SetStreamTree(streams_, static_cast<Kind>(k), IdentityTree());
  }

  // Reads one chunk of kind from the writer's stream; returns the bits consumed.
  std::uint32_t Read(Kind kind, bool expectOk = true) {
    bytes_ = writer_.Bytes();
    VideoBitReader reader = test::ReaderOver(bytes_);
    EXPECT_EQ(ReadChunk(streams_, kind, reader), expectOk);
    return BitsConsumed(reader);
  }
  std::vector<int> Values(Kind kind) {
    const ValueStream& s = streams_[kind];
    std::vector<int> values;
    for (std::uint32_t k = s.read; k < s.end; ++k) {
      values.push_back(kind == Kind::IntraDc || kind == Kind::InterDc ? s.Values16()[k]
                       : kind == Kind::MotionX || kind == Kind::MotionY
                           ? static_cast<std::int8_t>(s.bytes[k])
                           : s.bytes[k]);
    }
    return values;
  }

  test::StreamBuffers buffers_{640};
  PlaneStreams streams_{};
  VideoBitWriter writer_;
  std::vector<std::uint8_t> bytes_;
};

TEST(ChunkLengthBits, WidthsForLumaAndChromaPlanes) {
  EXPECT_EQ(ChunkLengthBits(640, 1), 10u);
  EXPECT_EQ(ChunkLengthBits(640, 8), 11u);
  EXPECT_EQ(ChunkLengthBits(640, 64), 13u);
  EXPECT_EQ(ChunkLengthBits(640, 48), 13u);
  EXPECT_EQ(ChunkLengthBits(320, 64), 12u);
  EXPECT_EQ(ChunkLengthBits(320, 48), 12u);
  EXPECT_EQ(ChunkLengthBits(320, 8), 10u);
  EXPECT_EQ(ChunkLengthBits(8, 1), 10u);            // 513 values: n - 1 = 512 needs 10 bits
  EXPECT_EQ(ChunkLengthBits(0xFFFFFFF8u, 64), 15u);  // never more than 15
}

TEST_F(ValueStreamTest, SubBlockTypeLengthsAreAsWideAsForHalfThePlane) {
  // Doubled blocks span two block columns: their sub-types count as a plane half as
  // wide, which for a plane of one block column is 9 bits where the types take 10.
  struct Case {
    std::uint32_t width, typeBits, subTypeBits;
  };
  for (const Case& c : {Case{8, 10, 9}, Case{16, 10, 10}, Case{640, 10, 10}, Case{4104, 11, 10}}) {
    SetUpStreams(false, c.width);
    EXPECT_EQ(streams_[Kind::BlockTypes].lengthBits, c.typeBits) << c.width;
    EXPECT_EQ(streams_[Kind::SubBlockTypes].lengthBits, c.subTypeBits) << c.width;
  }
  // A stopped sub-type stream in an 8-pixel plane costs 9 bits, whatever follows.
  SetUpStreams(false, 8);
  writer_.Put(0, 9);
  writer_.Put(0x1FF, 9);
  EXPECT_EQ(Read(Kind::SubBlockTypes), 9u);
  EXPECT_TRUE(streams_[Kind::SubBlockTypes].stopped);
}

TEST(ValueStreamCapacities, SizesForA640PixelLuma) {
  const ValueStreamSizes sizes = ValueStreamCapacities(640);
  EXPECT_EQ(sizes[Kind::BlockTypes], 592u);
  EXPECT_EQ(sizes[Kind::SubBlockTypes], 552u);
  EXPECT_EQ(sizes[Kind::Colours], 64u * 80 + 512);
  EXPECT_EQ(sizes[Kind::Patterns], 8u * 80 + 512);
  EXPECT_EQ(sizes[Kind::MotionX], 592u);
  EXPECT_EQ(sizes[Kind::MotionY], 592u);
  EXPECT_EQ(sizes[Kind::IntraDc], 1184u);
  EXPECT_EQ(sizes[Kind::InterDc], 1184u);
  EXPECT_EQ(sizes[Kind::Runs], 48u * 80 + 512);
  // Rounded up to multiples of 4 where the rule says so.
  const ValueStreamSizes odd = ValueStreamCapacities(16 * 3);
  EXPECT_EQ(odd[Kind::BlockTypes], 520u);     // 6 + 512 -> 520
  EXPECT_EQ(odd[Kind::SubBlockTypes], 516u);  // 3 + 512 -> 516
  EXPECT_EQ(odd[Kind::IntraDc], 1036u);       // 12 + 1024
}

TEST_F(ValueStreamTest, TypeChunkWithRunSymbols) {
  writer_.Put(17, 10);
  writer_.PutBit(false);
  for (unsigned s : {5, 13, 12, 3, 3, 3, 3}) writer_.Put(s, 4);
  EXPECT_EQ(Read(Kind::BlockTypes), 10u + 1 + 28);
  EXPECT_EQ(Values(Kind::BlockTypes), (std::vector<int>{5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 3, 3, 3, 3}));
}

TEST_F(ValueStreamTest, RunSymbolFirstRepeatsZeroAndFillFormRepeatsOneValue) {
  writer_.Put(36, 10);
  writer_.PutBit(false);
  writer_.Put(15, 4);  // 32 copies of 0
  writer_.Put(12, 4);  // 4 more
  Read(Kind::SubBlockTypes);
  EXPECT_EQ(Values(Kind::SubBlockTypes), std::vector<int>(36, 0));

  writer_ = VideoBitWriter();
  writer_.Put(9, 10);
  writer_.PutBit(true);
  writer_.Put(14, 4);
  EXPECT_EQ(Read(Kind::BlockTypes), 15u);
  EXPECT_EQ(Values(Kind::BlockTypes), std::vector<int>(9, 14));
}

TEST_F(ValueStreamTest, TypeRunPassingTheChunkIsRejected) {
  writer_.Put(6, 10);
  writer_.PutBit(false);
  writer_.Put(1, 4);
  writer_.Put(13, 4);  // 8 copies, but only 5 places are left
  Read(Kind::BlockTypes, false);
  EXPECT_EQ(streams_[Kind::BlockTypes].Left(), 0u);
}

TEST_F(ValueStreamTest, ColourFillReadsTwoSymbolsAndSetsTheContext) {
  // Context trees differ so the test sees which one is used: context 0's tree swaps
  // symbols 3 and 4, context 3's tree swaps 1 and 2.
  streams_.colourContextTrees[0].order[3] = 4;
  streams_.colourContextTrees[0].order[4] = 3;
  streams_.colourContextTrees[4].order[1] = 2;
  streams_.colourContextTrees[4].order[2] = 1;
  writer_.Put(200, 13);
  writer_.PutBit(true);
  writer_.Put(3, 4);  // slot 3 in context 0's tree: high nibble 4
  writer_.Put(9, 4);
  EXPECT_EQ(Read(Kind::Colours), 13u + 1 + 8);
  EXPECT_EQ(Values(Kind::Colours), std::vector<int>(200, 0x49));
  EXPECT_EQ(streams_.colourContext, 4u);

  // The context carries into the next chunk: slot 1 in context 4's tree is 2.
  writer_ = VideoBitWriter();
  writer_.Put(2, 13);
  writer_.PutBit(false);
  writer_.Put(1, 4);
  writer_.Put(0, 4);
  writer_.Put(7, 4);  // context 2 is the identity: high nibble 7
  writer_.Put(15, 4);
  Read(Kind::Colours);
  EXPECT_EQ(Values(Kind::Colours), (std::vector<int>{0x20, 0x7F}));
  EXPECT_EQ(streams_.colourContext, 7u);
}

TEST_F(ValueStreamTest, EarlyRevisionColoursAreSignAndMagnitude) {
  SetUpStreams(true);
  const std::vector<int> coded = {0x80, 0xFF, 0x00, 0x7F, 0x81, 0x01};
  writer_.Put(static_cast<std::uint32_t>(coded.size()), 13);
  writer_.PutBit(false);
  for (int v : coded) {
    writer_.Put(static_cast<std::uint32_t>(v) >> 4, 4);
    writer_.Put(static_cast<std::uint32_t>(v) & 15, 4);
  }
  Read(Kind::Colours);
  EXPECT_EQ(Values(Kind::Colours), (std::vector<int>{128, 1, 128, 255, 127, 129}));
}

TEST_F(ValueStreamTest, PatternsHaveNoFillBitLowNibbleFirst) {
  writer_.Put(2, 11);
  writer_.Put(1, 4);
  writer_.Put(8, 4);
  writer_.Put(15, 4);
  writer_.Put(0, 4);
  EXPECT_EQ(Read(Kind::Patterns), 11u + 16);
  EXPECT_EQ(Values(Kind::Patterns), (std::vector<int>{0x81, 0x0F}));
}

TEST_F(ValueStreamTest, MotionValuesWithSigns) {
  writer_.Put(4, 10);
  writer_.PutBit(false);
  writer_.Put(3, 4);
  writer_.PutBit(true);  // -3
  writer_.Put(0, 4);     // 0, no sign bit
  writer_.Put(15, 4);
  writer_.PutBit(false);  // +15
  writer_.Put(1, 4);
  writer_.PutBit(true);  // -1
  EXPECT_EQ(Read(Kind::MotionX), 10u + 1 + 4 * 4 + 3);
  EXPECT_EQ(Values(Kind::MotionX), (std::vector<int>{-3, 0, 15, -1}));

  writer_ = VideoBitWriter();
  writer_.Put(3, 10);
  writer_.PutBit(true);
  writer_.Put(7, 4);
  writer_.PutBit(true);
  EXPECT_EQ(Read(Kind::MotionY), 16u);
  EXPECT_EQ(Values(Kind::MotionY), (std::vector<int>{-7, -7, -7}));
}

TEST_F(ValueStreamTest, IntraDcFirstValueAndDeltaGroups) {
  writer_.Put(11, 10);
  writer_.Put(2047, 11);
  // Group of 8: width 0 repeats the value.
  writer_.Put(0, 4);
  // Group of the last 2: width 3, +5 then 0 (no sign) -> 2052, 2052.
  writer_.Put(3, 4);
  writer_.Put(5, 3);
  writer_.PutBit(false);
  writer_.Put(0, 3);
  EXPECT_EQ(Read(Kind::IntraDc), 10u + 11 + 4 + 4 + 4 + 3);
  std::vector<int> expected(9, 2047);
  expected.push_back(2052);
  expected.push_back(2052);
  EXPECT_EQ(Values(Kind::IntraDc), expected);
}

TEST_F(ValueStreamTest, InterDcSignsAndSixteenBitStores) {
  writer_.Put(3, 10);
  writer_.Put(1000, 10);
  writer_.PutBit(true);  // -1000
  writer_.Put(15, 4);
  writer_.Put(32767, 15);
  writer_.PutBit(false);  // 31767
  writer_.Put(32767, 15);
  writer_.PutBit(false);  // 64534: stored as its low 16 bits
  Read(Kind::InterDc);
  EXPECT_EQ(Values(Kind::InterDc), (std::vector<int>{-1000, 31767, static_cast<std::int16_t>(64534)}));

  writer_ = VideoBitWriter();
  writer_.Put(1, 10);
  writer_.Put(0, 10);  // 0: no sign bit
  writer_.Put(0x3FF, 10);
  EXPECT_EQ(Read(Kind::InterDc), 20u);
  EXPECT_EQ(Values(Kind::InterDc), std::vector<int>{0});
}

TEST_F(ValueStreamTest, RunsFillAndSymbols) {
  writer_.Put(3, 13);
  writer_.PutBit(false);
  for (unsigned v : {0, 15, 7}) writer_.Put(v, 4);
  Read(Kind::Runs);
  EXPECT_EQ(Values(Kind::Runs), (std::vector<int>{0, 15, 7}));
}

// Long chunks (read several values per refill, then one by one) in every code shape
// with a scrambled order, each value written with the shape's code words. The longest
// chunks draw most values from the shortest codes, so that many come in one byte of
// the stream (motion values are then read several at a time), and their block types
// have repeats.
TEST_F(ValueStreamTest, LongChunksInEveryShape) {
  struct Case {
    Kind kind;
    std::uint32_t lengthBits;
    bool fillBit;
  };
  const Case cases[] = {{Kind::BlockTypes, 10, true}, {Kind::Colours, 13, true}, {Kind::Patterns, 11, false},
                        {Kind::MotionX, 10, true},    {Kind::MotionY, 10, true}, {Kind::Runs, 13, true}};
  static constexpr std::uint32_t kRuns[4] = {4, 8, 12, 32};  // the repeats of symbols 12 to 15
  std::uint32_t seed = 12345;
  auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  for (int shape = 0; shape < 16; ++shape) {
    test::VideoCodeTree coded;
    coded.shape = shape;
    if (shape != 0) {
      for (int k = 15; k > 0; --k) std::swap(coded.order[k], coded.order[next() % (k + 1)]);
    }
    CodeTree tree = ShapeTree(static_cast<unsigned>(shape));
    for (int k = 0; k < 16; ++k) tree.order[k] = coded.order[k];
    for (const Case& c : cases) {
      for (std::uint32_t n : {1u, 6u, 7u, 8u, 9u, 37u, 300u, 500u}) {
        SCOPED_TRACE(testing::Message() << "shape " << shape << ", stream " << static_cast<int>(c.kind) << ", n " << n);
        SetUpStreams();
        SetStreamTree(streams_, c.kind, tree);
        for (CodeTree& t : streams_.colourContextTrees) t = tree;  // the context does not matter
        writer_ = VideoBitWriter();
        writer_.Put(n, c.lengthBits);
        if (c.fillBit) writer_.PutBit(false);
        std::vector<int> expected;
        for (std::uint32_t k = 0; k < n; ++k) {
          unsigned v = next();
          // Half of them the symbol of the shortest code, a quarter the next one's.
          const unsigned common = coded.order[v % 4 / 2];
          if (n >= 300 && v % 4 != 3) {
            v = c.kind == Kind::BlockTypes ? (common < 12 ? common : v % 12)
                : c.kind == Kind::Colours || c.kind == Kind::Patterns ? common * 0x11u
                : c.kind == Kind::Runs ? common
                                       : (v & 4 ? 15 - common : 15 + common);  // a motion value of +-common
          }
          const unsigned repeat = v % 4;  // with symbol 12 + repeat, when drawn
          if (c.kind == Kind::BlockTypes && n >= 300 && next() % 8 == 0 && k + kRuns[repeat] <= n) {
            // a repeat of the last value (0 before any)
            test::WriteSymbol(writer_, coded, 12 + repeat);
            const int last = expected.empty() ? 0 : expected.back();
            expected.insert(expected.end(), kRuns[repeat], last);
            k += kRuns[repeat] - 1;
          } else if (c.kind == Kind::BlockTypes) {
            test::WriteSymbol(writer_, coded, v % 12);
            expected.push_back(static_cast<int>(v % 12));
          } else if (c.kind == Kind::Colours || c.kind == Kind::Patterns) {
            const unsigned high = (v >> 4) & 15, low = v & 15;
            test::WriteSymbol(writer_, coded, c.kind == Kind::Colours ? high : low);
            test::WriteSymbol(writer_, coded, c.kind == Kind::Colours ? low : high);
            expected.push_back(static_cast<int>(v & 255));
          } else if (c.kind == Kind::Runs) {
            test::WriteSymbol(writer_, coded, v % 16);
            expected.push_back(static_cast<int>(v % 16));
          } else {
            const int motion = static_cast<int>(v % 31) - 15;
            test::WriteSymbol(writer_, coded, static_cast<unsigned>(motion < 0 ? -motion : motion));
            if (motion != 0) writer_.PutBit(motion < 0);
            expected.push_back(motion);
          }
        }
        const std::uint64_t bits = writer_.BitCount();
        for (int k = 0; k < 40; ++k) writer_.PutBit(next() % 2 != 0);  // what follows the chunk
        EXPECT_EQ(Read(c.kind), bits);
        EXPECT_EQ(Values(c.kind), expected);
      }
    }
  }
}

// Motion values read several at a time once a long chunk of the plane had that built:
// the chunks after it, long or short, read the same values and bits as alone.
TEST_F(ValueStreamTest, MotionChunksAfterALongOneReadTheSameValues) {
  std::uint32_t seed = 777;
  auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  // A buffer of its own whose size is no multiple of the 42 values one refill's seven
  // groups of six can give, so that a chunk filling it ends in the middle of them.
  ValueStreamSizes sizes = ValueStreamCapacities(640);
  const std::uint32_t capacity = sizes.bytes[static_cast<int>(Kind::MotionY)] = 588;
  const test::StreamBuffers buffers(sizes);
  SetUpPlaneStreams(streams_, buffers.get(), 640, false);
  for (int shape : {1, 4, 7, 13, 15}) {
    SCOPED_TRACE(testing::Message() << "shape " << shape);
    test::VideoCodeTree coded;
    coded.shape = shape;
    // Shapes 7 and 13 keep the order where 0 has the one-bit code (eight values a byte).
    if (shape != 7 && shape != 13) {
      for (int k = 15; k > 0; --k) std::swap(coded.order[k], coded.order[next() % (k + 1)]);
    }
    CodeTree tree = ShapeTree(static_cast<unsigned>(shape));
    for (int k = 0; k < 16; ++k) tree.order[k] = coded.order[k];
    SetStreamTree(streams_, Kind::MotionY, tree);
    // The last two fill the buffer, the very last with zeros (the most values a byte).
    const std::uint32_t lengths[] = {300, 60, 43, 8, 7, 1, capacity, capacity};
    writer_ = VideoBitWriter();
    std::vector<std::vector<int>> expected;
    std::vector<std::uint64_t> ends;
    for (std::uint32_t n : lengths) {
      writer_.Put(n, 10);
      writer_.PutBit(false);
      const bool zeros = expected.size() + 1 == std::size(lengths);
      expected.emplace_back();
      for (std::uint32_t k = 0; k < n; ++k) {
        const unsigned v = zeros ? 0 : next();
        const unsigned magnitude = v % 8 < 6 ? coded.order[v % 8 / 3] : v / 8 % 16;
        test::WriteSymbol(writer_, coded, magnitude);
        if (magnitude != 0) writer_.PutBit((v & 64) != 0);
        expected.back().push_back((v & 64) != 0 ? -static_cast<int>(magnitude) : static_cast<int>(magnitude));
      }
      ends.push_back(writer_.BitCount());
    }
    bytes_ = writer_.Bytes();
    VideoBitReader reader = test::ReaderOver(bytes_);
    for (std::size_t c = 0; c < expected.size(); ++c) {
      ASSERT_TRUE(ReadChunk(streams_, Kind::MotionY, reader));
      EXPECT_EQ(BitsConsumed(reader), ends[c]) << "chunk " << c;
      EXPECT_EQ(Values(Kind::MotionY), expected[c]) << "chunk " << c;
      streams_[Kind::MotionY].read = streams_[Kind::MotionY].end;
    }
  }
}

TEST_F(ValueStreamTest, ZeroLengthStopsTheStreamForThePlane) {
  writer_.Put(0, 10);
  EXPECT_EQ(Read(Kind::MotionY), 10u);
  EXPECT_TRUE(streams_[Kind::MotionY].stopped);
  EXPECT_EQ(streams_[Kind::MotionY].Left(), 0u);

  // The refill pass skips it from now on, and reads every other empty stream.
  writer_ = VideoBitWriter();
  for (int k = 0; k < 8; ++k) writer_.Put(0, 13);  // zero lengths, each at most 13 bits
  bytes_ = writer_.Bytes();
  VideoBitReader reader = test::ReaderOver(bytes_);
  EXPECT_TRUE(RefillPlaneStreams(streams_, reader));
  EXPECT_EQ(BitsConsumed(reader), 10u + 10 + 13 + 11 + 10 + 10 + 10 + 13);
}

TEST_F(ValueStreamTest, ChunkLongerThanItsBufferIsRejected) {
  test::StreamBuffers small(ValueStreamSizes{{4, 4, 4, 4, 4, 4, 4, 4, 4}});
  SetUpPlaneStreams(streams_, small.get(), 640, false);
  SetIdentityTrees();
  writer_.Put(5, 10);
  writer_.PutBit(true);
  writer_.Put(1, 4);
  Read(Kind::BlockTypes, false);
  writer_ = VideoBitWriter();
  writer_.Put(3, 10);  // 3 DC values need 6 bytes
  Read(Kind::IntraDc, false);
  writer_ = VideoBitWriter();
  writer_.Put(2, 10);  // 2 fit in 4 bytes
  Read(Kind::InterDc, true);
}

TEST_F(ValueStreamTest, MissingOrMisalignedBuffersHoldNothing) {
  ValueStreamBuffers broken = buffers_.get();
  broken.data[static_cast<int>(Kind::Runs)] = nullptr;
  broken.data[static_cast<int>(Kind::Colours)] += 1;
  SetUpPlaneStreams(streams_, broken, 640, false);
  EXPECT_EQ(streams_[Kind::Runs].capacity, 0u);
  EXPECT_EQ(streams_[Kind::Colours].capacity, 0u);
  EXPECT_EQ(streams_[Kind::Patterns].capacity, 8u * 80 + 512);
}

TEST_F(ValueStreamTest, TreesAreReadInTheirOrderAndResetTheContext) {
  // 23 trees: each but the last gets a distinct explicit first symbol so the order shows.
  for (int k = 0; k < 22; ++k) {
    writer_.Put(2, 4);
    writer_.PutBit(true);
    writer_.Put(0, 3);
    writer_.Put(static_cast<std::uint32_t>(k % 16), 4);
  }
  writer_.Put(0, 4);  // the Runs tree: shape 0
  bytes_ = writer_.Bytes();
  VideoBitReader reader = test::ReaderOver(bytes_);
  streams_.colourContext = 9;
  ReadPlaneTrees(streams_, reader);
  EXPECT_EQ(BitsConsumed(reader), 22u * 12 + 4);
  EXPECT_EQ(streams_.colourContext, 0u);
  EXPECT_EQ(streams_[Kind::BlockTypes].tree.order[0], 0);
  EXPECT_EQ(streams_[Kind::SubBlockTypes].tree.order[0], 1);
  EXPECT_EQ(streams_.colourContextTrees[0].order[0], 2);
  EXPECT_EQ(streams_.colourContextTrees[15].order[0], 17 % 16);
  EXPECT_EQ(streams_[Kind::Colours].tree.order[0], 18 % 16);
  EXPECT_EQ(streams_[Kind::Patterns].tree.order[0], 19 % 16);
  EXPECT_EQ(streams_[Kind::MotionX].tree.order[0], 20 % 16);
  EXPECT_EQ(streams_[Kind::MotionY].tree.order[0], 21 % 16);
  EXPECT_EQ(streams_[Kind::Runs].tree.shape, 0);
}

}  // namespace
}  // namespace zarn
