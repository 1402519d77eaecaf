// The colour tables and the exact pixels of the documented examples, on both paths.
#include <gtest/gtest.h>

#include <cstring>

#include "convert/drivers.h"
#include "convert/surface_format.h"
#include "tests/convert/harness.h"

namespace zarn::test {
namespace {

// Checks the colour tables against fixed numbers, then sends small pictures through the 32-bit and
// 16-bit frame converters and compares the pixels. Some tests use one colour for the whole
// picture, so a wrong byte points to a single table term; the last two fill long rows with chosen
// samples and compare whole surfaces with the reference model. The tables live in the fixture's
// ctx and keep their state between calls, so PrepareColourTables runs with the target format
// before each convertFrame. Comparisons that need the real vector routines are left out where
// VectorForms() is empty.
class ColourExamples : public ConversionTest {
 protected:
  // Converts a 4x2 picture of one colour to Bgrx32 and returns the first pixel as
  // red, green, blue.
  Rgb Convert(int y, int cb, int cr, bool vector, std::uint32_t extra = 0) {
    TestPicture pic = MakePicture(8, 2, 1);
    std::memset(pic.planes.data(), y, pic.lumaPitch * pic.lumaRows);
    // The Cr plane follows the luma directly and the Cb plane follows Cr. Each takes a quarter of
    // the luma's bytes, so Cb starts at 5/4 of the luma size.
    std::memset(pic.planes.data() + pic.lumaPitch * pic.lumaRows, cr, pic.lumaPitch * pic.lumaRows / 4);
    std::memset(pic.planes.data() + pic.lumaPitch * pic.lumaRows * 5 / 4, cb, pic.lumaPitch * pic.lumaRows / 4);
    std::uint8_t out[2][8 * 4];
    PrepareColourTables(*ctx, Bgrx32);
    // NoVectorCode forces the portable path; without it the vector routines may run. Callers check
    // VectorForms() before passing vector as true, because the expected values of the two paths
    // can differ.
    familyEntries[Family32].convertFrame(
        *ctx, ConversionTarget{&out[0][0], 0, 0, sizeof out[0]},
        ConversionSource{pic.planes.data(), pic.lumaPitch, pic.lumaRows, nullptr, 0, 0, 8, 2},
        Bgrx32 | extra | (vector ? 0 : NoVectorCode));
    // Pixels 0-3 of row 0 come from a group routine (the destination is aligned).
    return {out[0][2], out[0][1], out[0][0]};
  }
};

TEST_F(ColourExamples, TablesHoldTheTellingRows) {
  PrepareColourTables(*ctx, Bgrx32);
  const ColourTables& t = ctx->tables;
  struct Row {
    int i, luma, blue, greenCb, greenCr, red, gray;
  };
  // The chroma terms are signed and get added to the scaled luma; at 128, the midpoint, all four
  // are 0. Luma and gray are separate tables that part at some inputs: 89 gives 84 and 85, 235
  // gives 254 and 255.
  const Row rows[] = {{0, 0, -258, 50, 104, -204, 0},    {16, 0, -225, 43, 91, -178, 0},
                      {17, 1, -223, 43, 90, -177, 1},    {89, 84, -78, 15, 31, -62, 85},
                      {128, 130, 0, 0, 0, 0, 130},       {235, 254, 215, -41, -86, 170, 255},
                      {255, 254, 256, -49, -103, 202, 255}};
  for (const Row& r : rows) {
    EXPECT_EQ(t.lumaScale[r.i], r.luma) << r.i;
    EXPECT_EQ(t.blueFromCb[r.i], r.blue) << r.i;
    EXPECT_EQ(t.greenFromCb[r.i], r.greenCb) << r.i;
    EXPECT_EQ(t.greenFromCr[r.i], r.greenCr) << r.i;
    EXPECT_EQ(t.redFromCr[r.i], r.red) << r.i;
    EXPECT_EQ(t.grayLevel[r.i], r.gray) << r.i;
    // The paired table holds the same 16-bit term in both halves of a word. The cast comes first
    // so that the sign does not spill into the upper half: -258 becomes 0xFEFE, and the product is
    // 0xFEFEFEFE.
    EXPECT_EQ(t.blueFromCbPaired[r.i], static_cast<std::uint16_t>(r.blue) * 0x10001u) << r.i;
  }
}

TEST_F(ColourExamples, PixelsOfTheDocumentedSamples) {
  struct Case {
    int y, cb, cr;
    Rgb portable, vector;
  };
  // In the last case luma 128 scales to 130. Cb at its midpoint leaves blue at 130, while Cr 200
  // lifts red by 114 to 244 and lowers green by 58 to 72. Only luma 255 separates the paths here,
  // 254 against 255.
  const Case cases[] = {
      {16, 128, 128, {0, 0, 0}, {0, 0, 0}},
      {235, 128, 128, {254, 254, 254}, {254, 254, 254}},
      {255, 128, 128, {254, 254, 254}, {255, 255, 255}},
      {128, 128, 200, {244, 72, 130}, {244, 72, 130}},
  };
  for (const Case& c : cases) {
    for (bool vector : {false, true}) {
      if (vector && VectorForms().empty()) continue;
      const Rgb got = Convert(c.y, c.cb, c.cr, vector);
      const Rgb want = vector ? c.vector : c.portable;
      EXPECT_EQ(got.r, want.r) << c.y << "," << c.cb << "," << c.cr << " vector " << vector;
      EXPECT_EQ(got.g, want.g) << c.y << "," << c.cb << "," << c.cr << " vector " << vector;
      EXPECT_EQ(got.b, want.b) << c.y << "," << c.cb << "," << c.cr << " vector " << vector;
    }
  }
  EXPECT_EQ(Convert(16, 0, 128, false).b, 0);  // the sum -258 clamps
  // The portable luma table stops at 254, so red is 254 - 204 = 50.
  EXPECT_EQ(Convert(255, 255, 0, false).r, 50);
  if (!VectorForms().empty()) {
    EXPECT_EQ(Convert(16, 0, 128, true).b, 0);
    // The vector result is higher because luma 255 is not cut off before the chroma term is added:
    // 278 - 204 = 74. Only the finished sum is limited to 0..255.
    EXPECT_EQ(Convert(255, 255, 0, true).r, 74);
  }
}

TEST_F(ColourExamples, ExchangedChromaSwapsRedAndBlueAndIsRestored) {
  for (bool vector : {false, true}) {
    if (vector && VectorForms().empty()) continue;
    // The exchange trades the finished red and blue: 244, 72, 130 becomes 130, 72, 244, and green
    // does not move. Trading only the input samples would not give this, as blue and red have
    // different factors.
    const Rgb swapped = Convert(128, 128, 200, vector, CopyChromaSwapped);
    EXPECT_EQ(swapped.r, 130);
    EXPECT_EQ(swapped.g, 72);
    EXPECT_EQ(swapped.b, 244);
    // The exchange is state left in the context after the conversion, so the next straight
    // conversion has to undo it. The check of blueFromCb[0] below shows that the table contents
    // came back and not just the flag.
    EXPECT_TRUE(ctx->tables.exchanged);
    const Rgb straight = Convert(128, 128, 200, vector);
    EXPECT_EQ(straight.r, 244);
    EXPECT_EQ(straight.b, 130);
    EXPECT_FALSE(ctx->tables.exchanged);
    EXPECT_EQ(ctx->tables.blueFromCb[0], -258);
  }
}

TEST_F(ColourExamples, SixteenBitTablesAreRebuiltOnlyWhenTheFormatChanges) {
  PrepareColourTables(*ctx, Rgb565);
  // The count is taken after a first build for Rgb565, so the test does not depend on what the
  // fixture built earlier. Going to Rgb555 adds one build, and asking for Rgb555 again adds none.
  const std::uint32_t builds = ctx->tables.formatBuilds;
  PrepareColourTables(*ctx, Rgb555);
  EXPECT_EQ(ctx->tables.formatBuilds, builds + 1);
  EXPECT_EQ(ctx->tables.builtFormat, Rgb555);
  EXPECT_EQ(ctx->tables.greenShift, 5);
  EXPECT_EQ(ctx->tables.redShift, 10);
  PrepareColourTables(*ctx, Rgb555);
  EXPECT_EQ(ctx->tables.formatBuilds, builds + 1);
  PrepareColourTables(*ctx, Rgb565);
  EXPECT_EQ(ctx->tables.redShift, 11);
  EXPECT_EQ(ctx->tables.gray16[235], 0xFFFF);  // white in all three fields
}

TEST_F(ColourExamples, VectorGrayDiffersFromTheTableAtTheDocumentedLevels) {
  EXPECT_EQ(GrayOf(89, true), 84);
  EXPECT_EQ(GrayOf(162, true), 169);
  EXPECT_EQ(GrayOf(235, true), 254);
  EXPECT_EQ(GrayOf(89, false), 85);
  // The real routines agree with those levels: gray groups of 8 from an aligned start.
  if (VectorForms().empty()) return;
  TestPicture pic = MakePicture(8, 2, 1);
  const std::uint8_t levels[8] = {89, 162, 235, 16, 17, 255, 128, 0};
  for (int r = 0; r < 2; ++r) std::memcpy(pic.planes.data() + r * pic.lumaPitch, levels, 8);
  std::uint32_t out[2][8];
  PrepareColourTables(*ctx, Bgrx32);
  familyEntries[Family32].convertFrame(
      *ctx, ConversionTarget{reinterpret_cast<std::uint8_t*>(out), 0, 0, sizeof out[0]},
      ConversionSource{pic.planes.data(), pic.lumaPitch, pic.lumaRows, nullptr, 0, 0, 8, 2}, Bgrx32 | CopyGrayscale);
  // Multiplying by 0x010101 puts the level in the three colour bytes and leaves the top byte 0, so
  // 84 becomes 0x00545454. The last check reads the second row, where luma 255 has to give 255.
  EXPECT_EQ(out[0][0], 84u * 0x010101u);
  EXPECT_EQ(out[0][1], 169u * 0x010101u);
  EXPECT_EQ(out[0][2], 254u * 0x010101u);
  EXPECT_EQ(out[1][5], 255u * 0x010101u);
}

TEST_F(ColourExamples, SixteenBitVectorGrayPlacesTheLevelInEveryField) {
  if (VectorForms().empty()) GTEST_SKIP() << "no vector unit";
  TestPicture pic = MakePicture(8, 2, 1);
  std::memset(pic.planes.data(), 235, pic.lumaPitch * pic.lumaRows);
  std::uint16_t out[2][8];
  // Luma 235 gives vector level 254, and 254 >> 3 is 31. The portable gray16 table holds 0xFFFF
  // for the same luma, so the paths differ in the lowest green bit.
  PrepareColourTables(*ctx, Rgb565);
  familyEntries[Family16].convertFrame(
      *ctx, ConversionTarget{reinterpret_cast<std::uint8_t*>(out), 0, 0, sizeof out[0]},
      ConversionSource{pic.planes.data(), pic.lumaPitch, pic.lumaRows, nullptr, 0, 0, 8, 2}, Rgb565 | CopyGrayscale);
  // g = 31 in blue bits 0-4, green bits 6-10 (bit 5 clear) and red bits 11-15.
  EXPECT_EQ(out[0][0], 0xFFDF);
}

}  // namespace
}  // namespace zarn::test

namespace zarn::test {
namespace {

TEST_F(ColourExamples, EveryChromaSampleGivesTheTableTermsInEveryVectorForm) {
  // 512 columns: the chroma rows hold every value 0..255, Cb rising and Cr in another
  // order, so every term of every table is met, straight and exchanged, even and odd.
  TestPicture pic = MakePicture(512, 2, 1);
  // Constant luma leaves the chroma terms as the only thing that varies along the row.
  std::memset(pic.planes.data(), 128, pic.lumaPitch * pic.lumaRows);
  for (std::uint32_t k = 0; k < 256; ++k) {
    // Since 7 is odd, k * 7 modulo 256 takes each byte value once: k = 1 gives 7, k = 37 gives 259
    // - 256 = 3.
    pic.planes[pic.lumaPitch * pic.lumaRows + k] = static_cast<std::uint8_t>(k * 7);
    pic.planes[pic.lumaPitch * pic.lumaRows + (pic.lumaPitch / 2) * (pic.lumaRows / 2) + k] =
        static_cast<std::uint8_t>(k);
  }
  for (VectorForm form : VectorForms()) {
    LimitVectorForm(form);
    for (CopyFlags swap : {0u, CopyChromaSwapped}) {
      // Starting at column 1 makes the first pixel the second half of a chroma pair, which shifts
      // the grouping of the whole row. The width drops to 511 to end at the same source column.
      for (std::uint32_t sourceX : {0u, 1u}) {
        Surface expected(2, 512 * 4, 0), actual(2, 512 * 4, 0);
        const std::uint32_t flags = Bgrx32 | swap;
        PrepareColourTables(*ctx, Bgrx32);
        familyEntries[Family32].convertFrame(
            *ctx, ConversionTarget{actual.Start(false), 0, 0, actual.stride},
            ConversionSource{pic.planes.data(), pic.lumaPitch, pic.lumaRows, nullptr, sourceX, 0, 512 - sourceX, 2},
            flags);
        ReferenceConvertFrame(expected.Start(false), 0, 0, expected.stride, pic, sourceX, 0, 512 - sourceX, 2, flags,
                              false, {true, false});
        EXPECT_EQ(FirstDifference(expected, actual), "") << "form " << form << " swap " << swap << " from " << sourceX;
      }
    }
  }
}

TEST_F(ColourExamples, SixteenBitPixelsOfEveryLumaAtTheChromaExtremesInEveryVectorForm) {
  // Every luma value at even and odd columns, against chroma samples at and beside both
  // ends and the middle, so that every channel is limited at 0 and at 255 in every
  // 16-bit layout (5-6-5 takes a path of its own in the widest form).
  const std::uint8_t extremes[] = {0, 1, 127, 128, 129, 254, 255};
  TestPicture pic = MakePicture(512, 14, 3);
  const std::uint32_t cbAt = pic.lumaPitch * pic.lumaRows, crAt = cbAt + (pic.lumaPitch / 2) * (pic.lumaRows / 2);
  // Even columns run through 0..255 and odd columns do the same from 128 on, so each row has every
  // luma value at both parities. The 37 * r shifts the rows against the chroma below.
  for (std::uint32_t r = 0; r < 14; ++r)
    for (std::uint32_t c = 0; c < 512; ++c)
      pic.planes[r * pic.lumaPitch + c] = static_cast<std::uint8_t>((c >> 1) + (c & 1) * 128 + 37 * r);
  for (std::uint32_t t = 0; t < 7; ++t) {
    for (std::uint32_t k = 0; k < 256; ++k) {
      // One plane changes its sample at each step, the other after two or three. Their pairing
      // repeats only after 49 samples, so each row of 256 holds all 49 pairs of extremes.
      pic.planes[cbAt + t * (pic.lumaPitch / 2) + k] = extremes[(k + t) % 7];
      pic.planes[crAt + t * (pic.lumaPitch / 2) + k] = extremes[(3 * k / 7 + t) % 7];
    }
  }
  for (VectorForm form : VectorForms()) {
    LimitVectorForm(form);
    for (std::uint32_t format : {Rgb565, Rgb555, Rgb466}) {
      for (std::uint32_t sourceX : {0u, 1u}) {
        Surface expected(14, 512 * 2, 0), actual(14, 512 * 2, 0);
        PrepareColourTables(*ctx, format);
        familyEntries[Family16].convertFrame(
            *ctx, ConversionTarget{actual.Start(false), 0, 0, actual.stride},
            ConversionSource{pic.planes.data(), pic.lumaPitch, pic.lumaRows, nullptr, sourceX, 0, 512 - sourceX, 14},
            format);
        ReferenceConvertFrame(expected.Start(false), 0, 0, expected.stride, pic, sourceX, 0, 512 - sourceX, 14,
                              format, false, {true, false});
        EXPECT_EQ(FirstDifference(expected, actual), "") << "form " << form << " format " << format << " from "
                                                         << sourceX;
      }
    }
  }
}

}  // namespace
}  // namespace zarn::test
