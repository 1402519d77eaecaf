// The documented examples of the converter families.
#include <gtest/gtest.h>

#include <cstring>

#include "convert/drivers.h"
#include "convert/surface_format.h"
#include "tests/convert/harness.h"

namespace zarn::test {
namespace {

class FamilyExamples : public ConversionTest {};

// Column 1 is odd, so the two heads split the seven columns differently there, yet the pixels must
// equal those written at column 0.
TEST_F(FamilyExamples, ThirtyTwoBitAtOddColumnIsTheSamePictureMovedWhicheverHead) {
  // Luma up to 235, where both code paths agree, so the head chosen does not matter.
  TestPicture pic = MakePicture(7, 2, 9);
  for (auto& v : pic.planes) v = v % 236;
  for (bool vector : {false, true}) {
    for (std::uint32_t vote : {1u, 3u}) {  // decided: destination-aligning head, source-aligning head
      // A usable counter has to be in place: without one the driver takes the destination-aligning
      // head, and a vote of 3 would have no effect.
      ScriptedCounter counter({10});
      // Clears the votes left by the previous pass, so it must come before the two assignments
      // below, which it would otherwise wipe out.
      ResetConversionTuning(*ctx);
      // Slot 1 holds the votes of the vector path and slot 0 those of the portable one. With no
      // vector form available the vector pass runs portable code too, so it has to seed slot 0.
      const int index = (vector && !VectorForms().empty()) ? 1 : 0;
      ctx->votes[Family32].alignmentVotes[index] = vote;
      ctx->votes[Family32].alignmentAges[index] = vote;
      std::uint32_t at0[2][9] = {}, at1[2][9] = {};
      const std::uint32_t flags = Bgrx32 | (vector ? 0 : NoVectorCode);
      PrepareColourTables(*ctx, Bgrx32);
      familyEntries[Family32].convertFrame(
          *ctx, ConversionTarget{reinterpret_cast<std::uint8_t*>(at0), 0, 0, sizeof at0[0]},
          ConversionSource{pic.planes.data(), pic.lumaPitch, pic.lumaRows, nullptr, 0, 0, 7, 2}, flags);
      familyEntries[Family32].convertFrame(
          *ctx, ConversionTarget{reinterpret_cast<std::uint8_t*>(at1), 1, 0, sizeof at1[0]},
          ConversionSource{pic.planes.data(), pic.lumaPitch, pic.lumaRows, nullptr, 0, 0, 7, 2}, flags);
      for (int r = 0; r < 2; ++r) {
        EXPECT_EQ(at1[r][0], 0u);
        for (int c = 0; c < 7; ++c) EXPECT_EQ(at1[r][c + 1], at0[r][c]) << r << "," << c;
      }
    }
  }
}

TEST_F(FamilyExamples, Argb1555TakesTheTopAlphaBitOverTheSixteenBitPixel) {
  TestPicture pic = MakePicture(16, 4, 2);
  // 0x80 has only its top bit set, so the pixel's alpha bit can be set only if that bit is the one
  // taken.
  std::memset(pic.alpha.data(), 0x80, pic.alpha.size());
  std::uint16_t withAlpha[4][16], without[4][16];
  PrepareColourTables(*ctx, Argb1555);
  familyEntries[FamilyArgb1555].convertFrame(
      *ctx, ConversionTarget{reinterpret_cast<std::uint8_t*>(withAlpha), 0, 0, 32},
      ConversionSource{pic.planes.data(), pic.lumaPitch, pic.lumaRows, pic.alpha.data(), 0, 0, 16, 4}, Argb1555);
  familyEntries[Family16].convertFrame(
      *ctx, ConversionTarget{reinterpret_cast<std::uint8_t*>(without), 0, 0, 32},
      ConversionSource{pic.planes.data(), pic.lumaPitch, pic.lumaRows, nullptr, 0, 0, 16, 4}, Argb1555);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 16; ++c) {
      EXPECT_EQ(withAlpha[r][c] & 0x8000, 0x8000);
      // Comparing with the unmasked word also requires the plain 16-bit family to leave bit 15
      // clear.
      EXPECT_EQ(withAlpha[r][c] & 0x7FFF, without[r][c]);
    }
}

TEST_F(FamilyExamples, GrayWithAlphaCarriesTheAlphaSampleInTheTopByte) {
  TestPicture pic = MakePicture(12, 2, 4);
  for (bool vector : {false, true}) {
    std::uint32_t out[2][12];
    PrepareColourTables(*ctx, Bgra32);
    familyEntries[Family32Alpha].convertFrame(
        *ctx, ConversionTarget{reinterpret_cast<std::uint8_t*>(out), 0, 0, sizeof out[0]},
        ConversionSource{pic.planes.data(), pic.lumaPitch, pic.lumaRows, pic.alpha.data(), 0, 0, 12, 2},
        Bgra32 | CopyGrayscale | (vector ? 0 : NoVectorCode));
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < 12; ++c) {
        EXPECT_EQ(out[r][c] >> 24, pic.A(r, c));
        // Gray means equal colour bytes, so the two lowest must match whatever the level is.
        EXPECT_EQ(out[r][c] & 0xFF, (out[r][c] >> 8) & 0xFF);
      }
  }
}

TEST_F(FamilyExamples, Yuy2OfWidthFiveConvertsFourColumnsFromAnEvenColumn) {
  TestPicture pic = MakePicture(5, 2, 6);
  for (std::uint32_t x : {0u, 1u}) {
    std::uint8_t out[2][16];
    std::memset(out, 0xEE, sizeof out);
    PrepareColourTables(*ctx, Yuy2);
    familyEntries[FamilyYuy2].convertFrame(
        *ctx, ConversionTarget{&out[0][0], x, 0, 16},
        ConversionSource{pic.planes.data(), pic.lumaPitch, pic.lumaRows, nullptr, 0, 0, 5, 2}, Yuy2);
    const int first = x == 0 ? 0 : 2;  // x = 1 lands one column further right
    for (int r = 0; r < 2; ++r) {
      for (int b = 0; b < 16; ++b) {
        // Four columns of two bytes are written: bytes 0 to 7 for x = 0 and 4 to 11 for x = 1. The
        // odd fifth column is dropped.
        const bool written = b >= 2 * first && b < 2 * first + 8;
        if (!written) {
          EXPECT_EQ(out[r][b], 0xEE) << x << " " << b;
          continue;
        }
        const int k = b - 2 * first;
        const int pairIndex = k / 4;
        // Bytes go Y, Cb, Y, Cr for a pair of columns. For k = 6, pairIndex is 1 and k % 4 / 2 is
        // 1, so luma column 3 is wanted. Both rows use chroma row 0, since one chroma row serves
        // two luma rows.
        const std::uint8_t want = k % 2 == 0 ? pic.Y(r, 2 * pairIndex + k % 4 / 2)
                                  : k % 4 == 1 ? pic.Cb(0, pairIndex)
                                               : pic.Cr(0, pairIndex);
        EXPECT_EQ(out[r][b], want) << x << " " << b;
      }
    }
  }
}

TEST_F(FamilyExamples, Yv12GrayFillsChromaAndKeepsLuma) {
  TestPicture pic = MakePicture(32, 16, 8);
  std::vector<std::uint8_t> out(32 * 16 * 3 / 2, 0);
  ConvertFrameYv12(ConversionTarget{out.data(), 0, 0, 32}, 16,
                   ConversionSource{pic.planes.data(), pic.lumaPitch, pic.lumaRows, nullptr, 0, 0, 32, 16},
                   Yv12 | CopyGrayscale);
  for (int r = 0; r < 16; ++r)
    for (int c = 0; c < 32; ++c) EXPECT_EQ(out[r * 32 + c], pic.Y(r, c));
  // Chroma starts after 32 * 16 = 512 luma bytes. The buffer began as zeros, so 0x80, the neutral
  // value, must have been written to the 256 bytes that follow.
  for (std::size_t i = 32 * 16; i < out.size(); ++i) EXPECT_EQ(out[i], 0x80);
}

TEST_F(FamilyExamples, Yv12PlanesOfA480RowDestination) {
  TestPicture pic = MakePicture(16, 16, 8);
  std::vector<std::uint8_t> out(640 * 480 * 3 / 2, 0);
  ConvertFrameYv12(ConversionTarget{out.data(), 0, 0, 640}, 480,
                   ConversionSource{pic.planes.data(), pic.lumaPitch, pic.lumaRows, nullptr, 0, 0, 16, 16}, Yv12);
  // Plane offsets follow the destination's pitch and rows, not the 16 x 16 picture: Cr starts at
  // 640 * 480 = 307200, and Cb follows 320 * 240 = 76800 bytes later.
  EXPECT_EQ(out[307200], pic.Cr(0, 0));
  EXPECT_EQ(out[384000], pic.Cb(0, 0));
  EXPECT_EQ(out[307200 + 320 + 1], pic.Cr(1, 1));
}

}  // namespace
}  // namespace zarn::test
