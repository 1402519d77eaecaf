// The drivers' self-tuning: the alignment and doubling votes decided both ways by a
// scripted cycle counter, their ageing, and the doubling methods giving the same rows.
#include <gtest/gtest.h>

#include <cstring>

#include "convert/drivers.h"
#include "convert/surface_format.h"
#include "tests/convert/harness.h"

namespace zarn::test {
namespace {

class Tuning : public ConversionTest {
 protected:
  // Converts pic to Bgrx32 at column x through the frame driver; portable path.
  void Convert(const TestPicture& pic, std::uint32_t x, std::uint32_t flags, Surface& out, std::uint32_t height = 0) {
    PrepareColourTables(*ctx, Bgrx32);
    FrameDriver(*ctx, ConversionTarget{out.Start(false), x, 0, out.stride},
                ConversionSource{pic.planes.data(), pic.lumaPitch, pic.lumaRows, nullptr, 0, 0, pic.width,
                                 height ? height : pic.height},
                Bgrx32 | NoVectorCode | flags, &converterFamilies[Family32]);
  }
  std::uint32_t& AlignmentWord() { return ctx->votes[Family32].alignmentVotes[0]; }
  std::uint32_t& AlignmentAge() { return ctx->votes[Family32].alignmentAges[0]; }
};

TEST_F(Tuning, AlignmentVoteChoosesTheSourceAlignedHeadWhenItIsFaster) {
  const TestPicture pic = MakePicture(21, 80, 1);
  Surface out(80, 24 * 4, 0);
  // Timings alternate: the destination-aligning head (A) costs 100, the other (B) 90.
  ScriptedCounter counter({100, 90});
  Convert(pic, 1, 0, out);
  // B needs 17 more wins than A: 34 measured row pairs of the 40.
  EXPECT_EQ(AlignmentWord(), 3u);
  EXPECT_EQ(counter.Readings(), 68u);
  // Decided: later row pairs are not timed, and the picture is right with head B.
  Surface again(80, 24 * 4, 0), expected(80, 24 * 4, 0);
  Convert(pic, 1, 0, again);
  EXPECT_EQ(counter.Readings(), 68u);
  ReferenceConvertFrame(expected.Start(false), 1, 0, expected.stride, pic, 0, 0, 21, 80, Bgrx32 | NoVectorCode, false,
                        {false, true});
  EXPECT_EQ(FirstDifference(expected, again), "");
}

TEST_F(Tuning, AlignmentVoteKeepsTheDestinationAlignedHeadWhenTiesOrItIsFaster) {
  const TestPicture pic = MakePicture(21, 80, 1);
  Surface out(80, 24 * 4, 0);
  ScriptedCounter counter({50, 50});  // ties count for A: 16 wins decide
  Convert(pic, 1, 0, out);
  EXPECT_EQ(AlignmentWord(), 1u);
  EXPECT_EQ(counter.Readings(), 64u);
}

TEST_F(Tuning, AlignmentVoteIsNotTimedWhenBothHeadsAreEqual) {
  const TestPicture pic = MakePicture(20, 8, 1);
  Surface out(8, 24 * 4, 0);
  ScriptedCounter counter({10});
  Convert(pic, 0, 0, out);  // x = 0 and source column 0: both heads are 0
  EXPECT_EQ(counter.Readings(), 0u);
  EXPECT_EQ(AlignmentWord(), 0x80u);  // aged from 0 to the undecided start
}

TEST_F(Tuning, DecidedAlignmentVoteIsMeasuredAfreshOnceItsAgePasses8192) {
  const TestPicture pic = MakePicture(21, 16, 1);
  Surface out(16, 24 * 4, 0);
  ScriptedCounter counter({10});
  AlignmentWord() = 1;
  AlignmentAge() = 1;
  // Each call adds 4 per row: 64. After 128 calls the age is 8193.
  for (int i = 0; i < 128; ++i) Convert(pic, 1, 0, out);
  EXPECT_EQ(AlignmentWord(), 1u);
  EXPECT_EQ(AlignmentAge(), 8193u);
  EXPECT_EQ(counter.Readings(), 0u);
  Convert(pic, 1, 0, out);
  EXPECT_NE(AlignmentWord() & 1, 1u);
  EXPECT_GT(counter.Readings(), 0u);
}

TEST_F(Tuning, DecidedAlignmentVoteStaysDecidedThroughOddHeights) {
  const TestPicture pic = MakePicture(21, 7, 1);
  Surface out(8, 24 * 4, 0);
  ScriptedCounter counter({10});
  AlignmentWord() = 3;
  AlignmentAge() = 3;
  for (int i = 0; i < 20; ++i) Convert(pic, 1, 0, out);
  EXPECT_EQ(AlignmentWord(), 3u);
  EXPECT_EQ(AlignmentAge(), 3u + 20 * 28);
}

TEST_F(Tuning, WithoutCycleCounterTheDestinationAlignedHeadAndBufferedDoublingAreUsed) {
  const TestPicture pic = MakePicture(21, 8, 1);
  Surface out(16, 24 * 4, 0), expected(16, 24 * 4, 0);
  Convert(pic, 1, ScalingModeFlags(ScaleDoubleHeight), out);
  EXPECT_EQ(ctx->votes[Family32].doublingVotes[0], 0u);
  EXPECT_EQ(AlignmentWord(), 0x80u);
  ReferenceConvertFrame(expected.Start(false), 1, 0, expected.stride, pic, 0, 0, 21, 8,
                        Bgrx32 | NoVectorCode | ScalingModeFlags(ScaleDoubleHeight), false, {false, false});
  EXPECT_EQ(FirstDifference(expected, out), "");
}

struct DoublingCase {
  std::vector<std::uint32_t> costs;  // direct, buffered
  std::uint32_t decided;
  std::uint32_t measurements;
};

TEST_F(Tuning, DoublingVoteDecidesEitherWayAndBothMethodsWriteTheSameRows) {
  const TestPicture pic = MakePicture(32, 144, 2);
  const DoublingCase cases[] = {
      {{100, 90}, 3, 66},  // buffered faster: 33 wins
      {{90, 100}, 1, 64},  // direct faster: 32 wins
      {{90, 90}, 1, 64},   // ties count for direct
  };
  for (std::uint32_t mode : {1u, 4u}) {
    Surface reference(288, 64 * 4, 0);
    ReferenceConvertFrame(reference.Start(false), 0, 0, reference.stride, pic, 0, 0, 32, 144,
                          Bgrx32 | NoVectorCode | mode << 28, false, {false, false});
    for (const DoublingCase& c : cases) {
      ResetConversionTuning(*ctx);
      ScriptedCounter counter(c.costs);
      Surface out(288, 64 * 4, 0);
      Convert(pic, 0, mode << 28, out);
      const std::uint32_t word = ctx->votes[Family32].doublingVotes[mode == 1 ? 0 : 4];
      EXPECT_EQ(word, c.decided) << "mode " << mode;
      EXPECT_EQ(counter.Readings(), 2 * c.measurements) << "mode " << mode;
      EXPECT_EQ(FirstDifference(reference, out), "") << "mode " << mode;
      // The decided method in force, without measuring.
      Surface again(288, 64 * 4, 0);
      Convert(pic, 0, mode << 28, again);
      EXPECT_EQ(counter.Readings(), 2 * c.measurements);
      EXPECT_EQ(FirstDifference(reference, again), "") << "mode " << mode;
    }
  }
}

TEST_F(Tuning, DecidedDoublingVoteIsMeasuredAfreshOnceTheWordPasses8192) {
  const TestPicture pic = MakePicture(16, 16, 2);
  Surface out(32, 16 * 4, 0);
  ScriptedCounter counter({10});
  std::uint32_t& word = ctx->votes[Family32].doublingVotes[0];
  word = 3;  // decided buffered
  for (int i = 0; i < 128; ++i) Convert(pic, 0, ScalingModeFlags(ScaleDoubleHeight), out);
  EXPECT_EQ(word, 3u + 128 * 64);
  EXPECT_EQ(counter.Readings(), 0u);
  Convert(pic, 0, ScalingModeFlags(ScaleDoubleHeight), out);
  EXPECT_GT(counter.Readings(), 0u);
  EXPECT_EQ(word & 1, 0u);
}

TEST_F(Tuning, AlternateLinesOfSevenRowsWriteRowsZeroTwoAndFourOnly) {
  const TestPicture pic = MakePicture(8, 7, 3);
  Surface out(7, 8 * 4, 0);
  Convert(pic, 0, ScalingModeFlags(ScaleAlternateLines), out, 7);
  for (std::uint32_t r = 0; r < 7; ++r) {
    const std::uint8_t* row = out.Start(false) + r * out.stride;
    const bool untouched = std::all_of(row, row + out.stride, [](std::uint8_t b) { return b == 0xCD; });
    EXPECT_EQ(untouched, r % 2 == 1 || r == 6) << "row " << r;
  }
}

}  // namespace
}  // namespace zarn::test
