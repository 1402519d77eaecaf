// ConvertPicture: a picture given by its planes alone, on the process-wide context or
// one of the caller's, its own flags merged, whole or by changed cells, and pictures or
// maps that do not fit their planes.
#include "convert/convert_picture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/convert/harness.h"

namespace zarn::test {
namespace {

class ConvertPictureTest : public ConversionTest {
 protected:
  void SetUp() override {
    ConversionTest::SetUp();
    pic = MakePicture(40, 24, 5);
    picture.planeSet = pic.planes.data();
    picture.lumaPitch = pic.lumaPitch;
    picture.lumaRows = pic.lumaRows;
    picture.width = pic.width;
    picture.height = pic.height;
    picture.changedMap = pic.map.data();
    picture.mapStride = pic.MapStride();
    picture.mapCount = static_cast<std::uint32_t>(pic.map.size() - 1);
  }

  static bool Untouched(const Surface& s) {
    return std::all_of(s.bytes.begin(), s.bytes.end(), [](std::uint8_t b) { return b == 0xCD; });
  }

  TestPicture pic;
  Picture picture{};
};

TEST_F(ConvertPictureTest, OwnAndSharedContextsGiveTheModelsBytesWithThePicturesFlags) {
  picture.pictureFlags = CopyGrayscale | ScalingModeFlags(ScaleDoubleWidth) | CopyNeverSkip;  // the last is ignored
  const CopyFlags merged = Rgb565 | CopyGrayscale | ScalingModeFlags(ScaleDoubleWidth);
  Surface expected(24, 40 * 4, 0), shared(24, 40 * 4, 0), own(24, 40 * 4, 0);
  ConvertPicture(nullptr, picture, shared.Start(false), shared.stride, shared.rows, 0, 0, Rgb565);
  ConvertPicture(ctx, picture, own.Start(false), own.stride, own.rows, 0, 0, Rgb565);
  ReferenceConvertFrame(expected.Start(false), 0, 0, expected.stride, pic, 0, 0, pic.width, pic.height, merged, false,
                        {ctx->tables.hasVectorUnit, false});
  EXPECT_EQ(FirstDifference(expected, shared), "");
  EXPECT_EQ(FirstDifference(expected, own), "");
  EXPECT_EQ(ctx->tables.builtFormat, Rgb565);
}

TEST_F(ConvertPictureTest, MapsAndPicturesThatDoNotFitTheirPlanes) {
  pic.map[0] = 0;  // the first cell did not change
  Surface cells(24, 160, 0), whole(24, 160, 0);
  ConvertPicture(ctx, picture, cells.Start(false), cells.stride, cells.rows, 0, 0, Bgrx32);
  EXPECT_EQ(cells.Start(false)[0], 0xCD);
  // A map of another stride does not describe these planes: the whole picture.
  picture.mapStride += 1;
  ConvertPicture(ctx, picture, whole.Start(false), whole.stride, whole.rows, 0, 0, Bgrx32);
  EXPECT_NE(whole.Start(false)[0], 0xCD);
  picture.mapStride -= 1;
  // Wider than its planes, planes not in whole cells, no planes, no destination: nothing.
  for (int damage = 0; damage < 4; ++damage) {
    Picture bad = picture;
    if (damage == 0) bad.width = bad.lumaPitch + 1;
    if (damage == 1) bad.lumaRows -= 8;
    if (damage == 2) bad.planeSet = nullptr;
    Surface s(24, 160, 0);
    ConvertPicture(ctx, bad, damage == 3 ? nullptr : s.Start(false), s.stride, s.rows, 0, 0, Bgrx32 | CopyWholeFrame);
    EXPECT_TRUE(Untouched(s)) << damage;
  }
}

}  // namespace
}  // namespace zarn::test
