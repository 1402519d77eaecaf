/*
 * Encodes small planes from hand-built blocks, decodes them through the fixture, and compares
 * pixels and changed-map cells with values worked out in the test. Blocks are given as rows of a
 * grid; an ordinary entry is 8 pixels wide, so its column and row times eight give its position,
 * while a Doubled entry takes 16. Pixels nobody drew keep the fixture's fill value, which tells a
 * skipped block from a drawn one. A plain fill placed after a special block shows that the special
 * block took exactly its share of the value streams. The damaged-input cases expect decoding to
 * end early with the remaining pixels unwritten.
 */
#include "video/decode_plane.h"

#include <gtest/gtest.h>

#include "tests/video/plane_fixture.h"
#include "video/coefficient_placement.h"
#include "video/fill_scans.h"
#include "video/inverse_transform.h"
#include "video/quant_tables.h"

namespace zarn {
namespace {

using namespace zarn::test;
using Rows = std::vector<std::vector<VideoBlock>>;

TEST(DecodePlane, CopyPreviousEverywhereReproducesTheReferenceAndMarksNothing) {
  PlaneFixture plane(48, 32);
  const std::uint32_t end = plane.Decode(UniformRows(6, 4, CopyPreviousBlock()));
  // Whole buffers can be compared because 48 and 32 are multiples of 16, so there is no padding.
  // With padding, the undrawn bytes would still hold 0xEE and differ from the reference.
  EXPECT_EQ(plane.current(), plane.reference());
  EXPECT_EQ(plane.MarkedCells(), 0);
  EXPECT_EQ(end, plane.stream().size());  // every word of the stream was looked at, none more
}

TEST(DecodePlane, MotionCopyFromAnOffsetAndAtZeroStillMarks) {
  PlaneFixture plane(32, 32);
  Rows rows = UniformRows(4, 4, CopyPreviousBlock());
  // The entry sits at column 1, row 1, so the block at (8, 8) reads its source from (8 - 3, 8 + 5)
  // = (5, 13).
  rows[1][1] = MotionCopyBlock(-3, 5);
  // A zero vector gives the same pixels as CopyPrevious, but it must still mark its cell: (24, 16)
  // lies in cell (1, 1).
  rows[2][3] = MotionCopyBlock(0, 0);
  plane.Decode(rows);
  EXPECT_EQ(plane.Block(8, 8), plane.RefBlock(5, 13));
  EXPECT_EQ(plane.Block(24, 16), plane.RefBlock(24, 16));
  EXPECT_EQ(plane.Cell(0, 0), 1);
  EXPECT_EQ(plane.Cell(1, 1), 1);
  EXPECT_EQ(plane.MarkedCells(), 2);
}

TEST(DecodePlane, MotionSourcesOutsideTheReferenceAreClamped) {
  // The buffer is 32 x 32 with a 24 x 24 decode area; sources stay inside 32 x 32.
  PlaneFixture plane(24, 24);
  // The limits come from the buffer and not from the decode area, so the largest source corner is
  // 32 - 8 = 24 in both directions. A source at (24, 24) therefore lies wholly outside the 24 x 24
  // area.
  Rows rows = UniformRows(3, 3, CopyPreviousBlock());
  rows[0][0] = MotionCopyBlock(-5, -15);  // clamped to (0, 0)
  rows[2][2] = MotionCopyBlock(15, 15);   // (31, 31) clamped to (24, 24)
  rows[1][0] = MotionCopyBlock(-8, 2);    // (-8, 10) clamped to (0, 10)
  plane.Decode(rows);
  EXPECT_EQ(plane.Block(0, 0), plane.RefBlock(0, 0));
  EXPECT_EQ(plane.Block(16, 16), plane.RefBlock(24, 24));
  EXPECT_EQ(plane.Block(0, 8), plane.RefBlock(0, 10));
}

TEST(DecodePlane, FillsPatternsAndRawPixels) {
  PlaneFixture plane(32, 8);
  std::array<std::uint8_t, 64> raw;
  // The values run from 1 to 190 with no repeats, so a pixel written to the wrong position cannot
  // match by chance.
  for (int p = 0; p < 64; ++p) raw[p] = static_cast<std::uint8_t>(3 * p + 1);
  plane.Decode({{SolidFillBlock(77), PatternBlock(10, 20, {0, 0, 0, 0, 0, 0, 0, 0}),
                 PatternBlock(10, 20, {0x01, 0x80, 0xFF, 0x0F, 0xF0, 0x55, 0xAA, 0x00}), RawPixelsBlock(raw)}});
  EXPECT_EQ(plane.Block(0, 0), Solid(77));
  EXPECT_EQ(plane.Block(8, 0), Solid(10));
  const std::uint8_t rowsOfBits[8] = {0x01, 0x80, 0xFF, 0x0F, 0xF0, 0x55, 0xAA, 0x00};
  for (std::uint32_t r = 0; r < 8; ++r) {
    for (std::uint32_t c = 0; c < 8; ++c) {
      // The lowest bit is the leftmost pixel, and a set bit takes the second colour. Row 0 is
      // 0x01, so only its pixel 0 is 20; row 1 is 0x80, so only its pixel 7 is 20.
      EXPECT_EQ(plane.Pixel(16 + c, r), (rowsOfBits[r] >> c) & 1 ? 20 : 10) << r << "," << c;
    }
  }
  EXPECT_EQ(plane.Block(24, 0), raw);
  EXPECT_EQ(plane.Cell(0, 0), 1);
  EXPECT_EQ(plane.Cell(1, 0), 1);
}

TEST(DecodePlane, PatternOfAllOnesIsTheSecondColour) {
  PlaneFixture plane(8, 8);
  // The counterpart of the all-zero pattern above: with every bit set, the first colour must not
  // appear at all.
  plane.Decode({{PatternBlock(1, 2, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})}});
  EXPECT_EQ(plane.Block(0, 0), Solid(2));
}

// Pixels of a RunFill block from its scan and the colour at each scan index.
std::array<std::uint8_t, 64> ScanBlock(unsigned scan, const std::vector<std::uint8_t>& byIndex,
                                       std::uint8_t unset = 0xEE) {
  // Each colour goes to the pixel the scan names for its index. A list shorter than 64 leaves the
  // rest at the unset value, whose default equals the fixture's fill for undrawn pixels. The list
  // must not hold more than 64 entries.
  std::array<std::uint8_t, 64> b;
  b.fill(unset);
  for (std::size_t i = 0; i < byIndex.size(); ++i) b[kFillScans[scan][i]] = byIndex[i];
  return b;
}

TEST(DecodePlane, RunFillEndingAt63TakesALastColour) {
  PlaneFixture plane(16, 8);
  // 16 + 16 + 16 + 15 = 63, then one more colour for the 64th position.
  std::vector<std::uint8_t> literal(15);
  for (int k = 0; k < 15; ++k) literal[k] = static_cast<std::uint8_t>(100 + k);
  // A true run repeats its one colour, while a false run carries a colour for each pixel. The runs
  // stop one pixel short of the block, so the separate colour 9 goes to scan index 63.
  const VideoBlock block = RunFillBlock(
      2, {{true, 16, {1}}, {true, 16, {2}}, {true, 16, {3}}, {false, 15, literal}}, 9);
  plane.Decode({{block, SolidFillBlock(55)}});
  std::vector<std::uint8_t> byIndex(16, 1);
  byIndex.insert(byIndex.end(), 16, 2);
  byIndex.insert(byIndex.end(), 16, 3);
  byIndex.insert(byIndex.end(), literal.begin(), literal.end());
  byIndex.push_back(9);
  EXPECT_EQ(plane.Block(0, 0), ScanBlock(2, byIndex));
  // If the block had left its last colour in the stream, this fill would have taken 9 instead of
  // 55.
  EXPECT_EQ(plane.Block(8, 0), Solid(55));  // the streams stayed in step
}

TEST(DecodePlane, RunFillEndingAt64TakesNoMoreAndAnOverlongRunStopsThere) {
  PlaneFixture plane(24, 8);
  // Four runs of 16 fill the block exactly, so no last colour is given. A decoder that took one
  // anyway would steal a value from the block that follows.
  const VideoBlock exact = RunFillBlock(7, {{true, 16, {1}}, {true, 16, {2}}, {true, 16, {3}}, {true, 16, {4}}});
  // 16 * 3 + 10 = 58, then a literal run of 8 would pass 64: it stops at the 64th pixel.
  std::vector<std::uint8_t> literal = {50, 51, 52, 53, 54, 55, 56, 57};
  const VideoBlock overlong =
      RunFillBlock(0, {{true, 16, {1}}, {true, 16, {2}}, {true, 16, {3}}, {true, 10, {4}}, {false, 8, literal}});
  plane.Decode({{exact, overlong, SolidFillBlock(99)}});
  std::vector<std::uint8_t> byIndex;
  for (std::uint8_t c = 1; c <= 4; ++c) byIndex.insert(byIndex.end(), 16, c);
  EXPECT_EQ(plane.Block(0, 0), ScanBlock(7, byIndex));
  // Turns the first block's list into the second's: the first 48 entries are the same, and cutting
  // at 58 keeps ten of the sixteen 4s. Six literals, 50 to 55, then complete the 64; 56 and 57
  // must not be drawn.
  byIndex.resize(58);
  byIndex.insert(byIndex.end(), literal.begin(), literal.begin() + 6);
  EXPECT_EQ(plane.Block(8, 0), ScanBlock(0, byIndex));
  EXPECT_EQ(plane.Block(16, 0), Solid(99));
}

CodedCoefficients SomeCoefficients() {
  // Indices are in coded order, not pixel order. Index 0 stays zero because the DC value is passed
  // separately to the block builders and to TransformPixels.
  CodedCoefficients coded{};
  coded[1] = 40;
  coded[2] = -17;
  coded[5] = 3;
  coded[20] = -1;
  coded[63] = 9;
  return coded;
}

std::array<std::uint8_t, 64> TransformPixels(std::int16_t dc, const CodedCoefficients& coded, const QuantRow& q) {
  std::int16_t coef[64] = {};
  coef[0] = dc;
  // Coded index j lands at the position the placement table gives it. The loop starts at 1 so that
  // it cannot overwrite the DC value just stored.
  for (int j = 1; j < 64; ++j) coef[kCoefficientPlacement[j]] = coded[j];
  std::int32_t values[64];
  InverseTransformValues(coef, q.data(), values);
  std::array<std::uint8_t, 64> b{};
  // Keeps the low byte without clamping, so 256 becomes 0. The inter case can add these bytes to a
  // prediction and still get the right result modulo 256.
  for (int p = 0; p < 64; ++p) b[p] = static_cast<std::uint8_t>(values[p]);
  return b;
}

TEST(DecodePlane, IntraAndInterTransformBlocks) {
  PlaneFixture plane(32, 16);
  const CodedCoefficients coded = SomeCoefficients();
  Rows rows = UniformRows(4, 2, CopyPreviousBlock());
  // With the factor 65536 of quantizer row 0, a DC of 1024 gives 1024 * 65536 >> 11 = 32768, and
  // (32768 + 127) >> 8 = 128 for each pixel.
  rows[0][0] = IntraTransformBlock(1024, CodedCoefficients{}, 0, 0);
  rows[0][1] = IntraTransformBlock(700, coded, 6, 5);
  // The block at (16, 8) with vector (2, -3) is predicted from (18, 5). The last argument, 9,
  // selects the row of the inter table, just as the 5 above selects a row of the intra table.
  rows[1][2] = InterTransformBlock(2, -3, -40, coded, 6, 9);
  rows[1][3] = InterTransformBlock(0, 0, 16, CodedCoefficients{}, 3, 15);
  plane.Decode(rows);
  EXPECT_EQ(plane.Block(0, 0), Solid(128));
  EXPECT_EQ(plane.Block(8, 0), TransformPixels(700, coded, kIntraQuantTable[5]));
  const auto add = TransformPixels(-40, coded, kInterQuantTable[9]);
  const auto prediction = plane.RefBlock(18, 5);
  for (int p = 0; p < 64; ++p) {
    // Prediction and residue are added modulo 256; the cast does here what storing into a byte
    // does, and nothing saturates.
    EXPECT_EQ(plane.Block(16, 8)[p], static_cast<std::uint8_t>(prediction[p] + add[p])) << p;
  }
  // The factor at row 15 is 2883584, so 16 * 2883584 >> 11 = 22528 and (22528 + 127) >> 8 = 88 is
  // added to each pixel of the copy.
  const std::uint8_t dcAdd = DcOnlyPixel(16, kInterQuantTable[15][0]);
  for (int p = 0; p < 64; ++p) {
    EXPECT_EQ(plane.Block(24, 8)[p], static_cast<std::uint8_t>(plane.RefBlock(24, 8)[p] + dcAdd));
  }
}

TEST(DecodePlane, MotionResidueAddsTheResidueByPlacement) {
  PlaneFixture plane(16, 8);
  Residue residue{};
  residue[0] = 5;
  residue[3] = -7;
  residue[20] = 100;
  residue[63] = -1;
  // The first block takes its source from (4, 0) and adds the residue. The second has a zero
  // vector and an empty residue, so it must come out as a plain copy.
  plane.Decode({{MotionResidueBlock(4, 0, 127, 6, residue), MotionResidueBlock(0, 0, 127, 0, Residue{})}});
  std::array<std::uint8_t, 64> expected = plane.RefBlock(4, 0);
  // Residue values use the same placement table as coefficients, but index 0 takes part here
  // because there is no separate DC value. Sums wrap, so -7 added to 3 gives 252.
  for (int j = 0; j < 64; ++j) {
    std::uint8_t& p = expected[kCoefficientPlacement[j]];
    p = static_cast<std::uint8_t>(p + residue[j]);
  }
  EXPECT_EQ(plane.Block(0, 0), expected);
  EXPECT_EQ(plane.Block(8, 0), plane.RefBlock(8, 0));
  EXPECT_EQ(plane.Cell(0, 0), 1);
}

std::array<std::uint8_t, 256> Doubled(const std::array<std::uint8_t, 64>& b) {
  std::array<std::uint8_t, 256> out{};
  for (int y = 0; y < 16; ++y) {
    // Each source pixel covers a 2 x 2 square. For example, the output at x = 5, y = 3 comes from
    // row 1, column 2, which is b[10].
    for (int x = 0; x < 16; ++x) out[16 * y + x] = b[8 * (y / 2) + x / 2];
  }
  return out;
}

std::array<std::uint8_t, 256> Area16(const PlaneFixture& plane, std::uint32_t x, std::uint32_t y) {
  std::array<std::uint8_t, 256> out{};
  for (std::uint32_t r = 0; r < 16; ++r) {
    for (std::uint32_t c = 0; c < 16; ++c) out[16 * r + c] = plane.Pixel(x + c, y + r);
  }
  return out;
}

TEST(DecodePlane, DoubledBlocksDrawEverySubTypeAtHalfResolution) {
  PlaneFixture plane(96, 16);
  std::array<std::uint8_t, 64> raw;
  for (int p = 0; p < 64; ++p) raw[p] = static_cast<std::uint8_t>(p * 5);
  // Row r has only bit r set, so the pattern is a diagonal of the second colour. Mirroring the
  // bits or the rows would turn it into the other diagonal.
  const std::array<std::uint8_t, 8> bits = {1, 2, 4, 8, 16, 32, 64, 128};
  const VideoBlock run = RunFillBlock(5, {{true, 16, {7}}, {true, 16, {8}}, {true, 16, {9}}, {true, 16, {10}}});
  const CodedCoefficients coded = SomeCoefficients();
  Rows rows(2);
  rows[0] = {DoubledBlock(SolidFillBlock(33)), DoubledBlock(PatternBlock(1, 2, bits)), DoubledBlock(RawPixelsBlock(raw)),
             DoubledBlock(run), DoubledBlock(IntraTransformBlock(900, coded, 6, 2)), DoubledBlock(4)};
  // A Doubled block reaches into the next block row, where a lower entry stands in its place. Six
  // areas of 16 pixels need six lower entries to fill the 96-pixel row.
  rows[1] = std::vector<VideoBlock>(6, DoubledLowerBlock());
  plane.Decode(rows);
  EXPECT_EQ(Area16(plane, 0, 0), Doubled(Solid(33)));
  std::array<std::uint8_t, 64> pattern{};
  for (int p = 0; p < 64; ++p) pattern[p] = (bits[p / 8] >> (p % 8)) & 1 ? 2 : 1;
  EXPECT_EQ(Area16(plane, 16, 0), Doubled(pattern));
  EXPECT_EQ(Area16(plane, 32, 0), Doubled(raw));
  std::vector<std::uint8_t> byIndex;
  for (std::uint8_t c = 7; c <= 10; ++c) byIndex.insert(byIndex.end(), 16, c);
  EXPECT_EQ(Area16(plane, 48, 0), Doubled(ScanBlock(5, byIndex)));
  EXPECT_EQ(Area16(plane, 64, 0), Doubled(TransformPixels(900, coded, kIntraQuantTable[2])));
  EXPECT_TRUE(plane.Untouched(80, 0, 16, 16));  // sub-type 4 draws nothing
  EXPECT_EQ(plane.MarkedCells(), 6);            // but every Doubled area is marked
}

TEST(DecodePlane, DoubledMarksBothHalvesOnBothRows) {
  PlaneFixture plane(32, 16);
  // At x = 8 the two halves fall in cells 0 and 1; the lower entry marks the same.
  Rows rows = {{SolidFillBlock(1), DoubledBlock(SolidFillBlock(2)), CopyPreviousBlock()},
               {CopyPreviousBlock(), DoubledLowerBlock(), CopyPreviousBlock()}};
  // Cell 1 can only be marked by the Doubled block, since CopyPrevious marks nothing. Cell 0 is
  // also touched by the SolidFill at x = 0.
  plane.Decode(rows);
  EXPECT_EQ(plane.Cell(0, 0), 1);
  EXPECT_EQ(plane.Cell(1, 0), 1);
  // The lower entry must advance by 16 for the last CopyPrevious to land at x = 24. With a step of
  // 8 it would land at 16 and leave this block undrawn.
  EXPECT_EQ(plane.Block(24, 8), plane.RefBlock(24, 8));  // the row below advanced by 16
  PlaneFixture atZero(32, 16);
  // A Doubled block at x = 0 covers pixels 0 to 15, so both halves fall in cell 0 and cell 1 must
  // stay clear.
  atZero.Decode({{DoubledBlock(6), CopyPreviousBlock(), CopyPreviousBlock()}, {DoubledLowerBlock(), CopyPreviousBlock(), CopyPreviousBlock()}});
  EXPECT_EQ(atZero.Cell(0, 0), 1);
  EXPECT_EQ(atZero.Cell(1, 0), 0);
}

TEST(DecodePlane, DoubledPastTheRightOrBottomEdgeDrawsNothing) {
  // 24 x 8: a Doubled block at x = 16 passes the right edge and the bottom edge.
  PlaneFixture plane(24, 16);
  // The block would span x = 16 to 31 and the area ends at 24, although the 32-pixel pitch has
  // room for it. The test is against the decode area. Its second row carries ordinary blocks, with
  // no lower entry.
  plane.Decode({{SolidFillBlock(5), SolidFillBlock(6), DoubledBlock(SolidFillBlock(7))},
                {SolidFillBlock(8), SolidFillBlock(9), SolidFillBlock(10)}});
  EXPECT_TRUE(plane.Untouched(16, 0));
  // It took its colour: the next row's colours are still in step.
  EXPECT_EQ(plane.Block(0, 8), Solid(8));
  EXPECT_EQ(plane.Block(16, 8), Solid(10));
  EXPECT_EQ(plane.Cell(1, 0), 1);

  // The same rule at the bottom: the buffer has 16 rows but the decode height is 8. Here the
  // Doubled block is the only block, so the mark can come only from it.
  PlaneFixture bottom(16, 8);
  bottom.Decode({{DoubledBlock(SolidFillBlock(7))}});
  EXPECT_TRUE(bottom.Untouched(0, 0, 16, 8));
  EXPECT_EQ(bottom.Cell(0, 0), 1);
}

TEST(DecodePlane, UnusedTypesDrawNothingAndAdvanceEightPixels) {
  PlaneFixture plane(32, 16);
  // Types 10 and 11 fit a mixed chunk; 12 to 15 only a fill chunk (a whole row).
  plane.options().chunkPerRow = true;
  plane.Decode({{BareBlock(10), SolidFillBlock(3), BareBlock(11), SolidFillBlock(4)},
                {BareBlock(12), BareBlock(12), BareBlock(12), BareBlock(12)}});
  EXPECT_TRUE(plane.Untouched(0, 0));
  EXPECT_EQ(plane.Block(8, 0), Solid(3));
  EXPECT_TRUE(plane.Untouched(16, 0));
  EXPECT_EQ(plane.Block(24, 0), Solid(4));
  EXPECT_TRUE(plane.Untouched(0, 8, 32, 8));
  // The fills at x = 8 and x = 24 mark cells 0 and 1, which are all the cells of a 32 x 16 plane.
  EXPECT_EQ(plane.MarkedCells(), 2);
}

TEST(DecodePlane, ChromaBlocksMarkCellsAtTwiceTheirPosition) {
  PlaneFixture plane(16, 16, 2);  // a chroma plane: 8x8 blocks cover 16x16 luma cells
  plane.Decode({{CopyPreviousBlock(), CopyPreviousBlock()}, {CopyPreviousBlock(), SolidFillBlock(1)}});
  // The block at (8, 8) corresponds to (16, 16) at full size, hence cell (1, 1). The map is 2 x 2
  // although the plane is only 16 pixels wide.
  EXPECT_EQ(plane.Cell(1, 1), 1);
  EXPECT_EQ(plane.MarkedCells(), 1);
}

TEST(DecodePlane, ChunksCarriedAcrossRowsAndTreesOfOtherShapes) {
  PlaneFixture plane(64, 32);
  VideoPlaneOptions& o = plane.options();
  o.chunkPerRow = false;
  o.trees[static_cast<int>(ValueStreamKind::BlockTypes)] = {9, {6, 2, 8, 0, 1, 3, 4, 5, 7, 9, 10, 11, 12, 13, 14, 15}};
  o.trees[static_cast<int>(ValueStreamKind::Colours)] = {15, {3, 0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}};
  o.trees[static_cast<int>(ValueStreamKind::MotionX)] = {1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}};
  o.trees[static_cast<int>(ValueStreamKind::Runs)] = {12, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}};
  // Gives each context tree its own shape, from 0 to 15. The loops below then write the plain
  // order 0 to 15 into each of them, since the empty braces name no symbols.
  for (int k = 0; k < 16; ++k) o.colourContextTrees[k] = {k, {}};
  for (int k = 0; k < 16; ++k) {
    for (auto& t : o.colourContextTrees) t.order[k] = static_cast<std::uint8_t>(k);
  }
  Rows rows(4);
  std::mt19937 random(3);
  std::vector<std::array<std::uint8_t, 64>> expected;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 8; ++c) {
      std::array<std::uint8_t, 64> raw;
      for (std::uint8_t& p : raw) p = static_cast<std::uint8_t>(random());
      // Mixes blocks that take 64 colours with blocks that take one. There are 11 raw and 21 solid
      // blocks, so the plane uses 11 * 64 + 21 = 725 colours, unevenly spread over its rows.
      if ((r + c) % 3 == 0) {
        rows[r].push_back(RawPixelsBlock(raw));
        expected.push_back(raw);
      } else {
        const std::uint8_t colour = static_cast<std::uint8_t>(random());
        rows[r].push_back(SolidFillBlock(colour));
        expected.push_back(Solid(colour));
      }
    }
  }
  plane.Decode(rows);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 8; ++c) EXPECT_EQ(plane.Block(8 * c, 8 * r), expected[8 * r + c]) << r << "," << c;
  }
}

TEST(DecodePlane, ABlockTakingFromAnEmptyStreamEndsThePlane) {
  PlaneFixture plane(32, 16);
  VideoBlock colourless = SolidFillBlock(0);
  colourless[ValueStreamKind::Colours].clear();  // the stream will hold no colour for it
  // The zero-vector MotionCopy at x = 24 is there as a witness: it would mark cell (1, 0) if
  // decoding went on past the damaged block.
  plane.Decode({{SolidFillBlock(1), colourless, CopyPreviousBlock(), MotionCopyBlock(0, 0)},
                UniformRows(4, 1, SolidFillBlock(4))[0]});
  EXPECT_EQ(plane.Block(0, 0), Solid(1));
  // Only the first colour was there; the damaged block is marked, nothing after it drawn.
  EXPECT_TRUE(plane.Untouched(8, 0, 24, 16));
  EXPECT_EQ(plane.Cell(0, 0), 1);
  EXPECT_EQ(plane.Cell(1, 0), 0);
}

TEST(DecodePlane, ARowWithoutEnoughBlockTypesEndsThePlane) {
  PlaneFixture plane(32, 16);
  plane.Decode({{SolidFillBlock(1), SolidFillBlock(2)}, UniformRows(4, 1, SolidFillBlock(4))[0]});
  EXPECT_EQ(plane.Block(8, 0), Solid(2));
  // The third block's type would come from the next row's chunk: the refill that would
  // bring it never happens mid-row, so the plane ends.
  EXPECT_TRUE(plane.Untouched(16, 0, 16, 16));
}

TEST(DecodePlane, AChunkLongerThanItsBufferEndsThePlane) {
  PlaneFixture plane(16, 16);
  ValueStreamSizes sizes = ValueStreamCapacities(16);
  sizes.bytes[static_cast<int>(ValueStreamKind::Colours)] = 64;  // one RawPixels block's worth
  StreamBuffers small(sizes);
  std::array<std::uint8_t, 64> raw{};
  plane.options().chunkPerRow = true;
  // The stream is built from the options and rows alone, so the smaller buffer does not change
  // what is written. The first row's two colours fit in 64 bytes, and only the second row's chunk
  // exceeds them.
  plane.Decode({{SolidFillBlock(1), SolidFillBlock(2)}, {RawPixelsBlock(raw), RawPixelsBlock(raw)}}, &small.get());
  EXPECT_EQ(plane.Block(8, 0), Solid(2));
  EXPECT_TRUE(plane.Untouched(0, 8, 16, 8));  // the second row's chunk of 128 colours is too long
}

TEST(DecodePlane, ATypeRunPassingItsChunkEndsThePlane) {
  // Trees all shape 0, then a BlockTypes chunk of 3: symbol 6, then a run of 4.
  VideoBitWriter writer;
  for (int k = 0; k < 23; ++k) writer.Put(0, 4);
  writer.Put(3, 10);
  writer.PutBit(false);
  // One type followed by a run of 4 makes 5 types, while the chunk holds 3, one for each block of
  // the 24-pixel row. The whole plane must stay undrawn, including the block whose type was
  // already read.
  writer.Put(6, 4);
  writer.Put(12, 4);
  // Leaves more bits after the run, so that it is not also the last thing in the stream.
  writer.Put(0xFFFFFFFF, 32);
  PlaneFixture plane(24, 8);
  plane.DecodeStream(writer.Bytes());
  EXPECT_TRUE(plane.Untouched(0, 0, 24, 8));
  EXPECT_EQ(plane.MarkedCells(), 0);
}

TEST(DecodePlane, AStreamOfZerosDecodesNothingAndStops) {
  PlaneFixture plane(640, 480);
  const std::vector<std::uint8_t> zeros(64, 0);
  const std::uint32_t end = plane.DecodeStream(zeros);
  EXPECT_TRUE(plane.Untouched(0, 0, 640, 480));
  // The plane is far larger than 64 bytes of input, so this checks that the reader ends within the
  // stream and does not run on in search of more.
  EXPECT_LE(end, 64u);
}

TEST(DecodePlane, EarlyRevisionColours) {
  PlaneFixture plane(16, 8);
  // The flag reaches both sides: the plane builder reads it from the options, and Decode passes it
  // on to the decoder. The colours 1 and 255 lie near the two ends of the byte range.
  plane.options().earlyRevision = true;
  plane.Decode({{SolidFillBlock(1), SolidFillBlock(255)}});
  EXPECT_EQ(plane.Block(0, 0), Solid(1));
  EXPECT_EQ(plane.Block(8, 0), Solid(255));
}

}  // namespace
}  // namespace zarn
