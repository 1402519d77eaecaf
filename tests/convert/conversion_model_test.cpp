// Every format, scaling mode, gray variant and chroma exchange, on both code paths and
// in every vector form, against the per-pixel model.
#include <gtest/gtest.h>

#include "convert/drivers.h"
#include "convert/surface_format.h"
#include "tests/convert/harness.h"

namespace zarn::test {
namespace {

// Runs the real converters and a per-pixel reference on twin surfaces and requires equal bytes.
// The tests loop over format, alpha, scaling mode, gray and exchange variant and code path; each
// step limits the vector form, prepares the shared context's tables for the format, converts, and
// then calls the reference with the same flags. Whole frames, changed cells and the planar YV12
// copy each have their tests, and one test compares the first two directly with each other. A
// Geometry gives the size, source offset, destination offset, misalignment and row direction of
// one conversion.
struct Geometry {
  std::uint32_t width, height, sourceX, sourceY, x, y, misalign;
  bool bottomUp;
};

const Geometry kGeometries[] = {
    {37, 21, 0, 0, 0, 0, 0, false},  // odd width and height
    {23, 14, 3, 5, 1, 2, 1, false},  // odd offsets, misaligned destination
    {19, 9, 2, 1, 3, 0, 2, true},    // bottom-up
    {2, 1, 1, 0, 0, 1, 3, false},    // tiny
    {1, 3, 0, 0, 2, 0, 0, true},
    {100, 4, 0, 0, 0, 0, 0, false},  // whole rows: long runs of every vector form
    {90, 3, 4, 1, 2, 0, 0, false},   // long runs ending in an odd number of steps
    {270, 4, 0, 0, 0, 0, 0, false},  // rows long enough for the chroma of two wide steps at once
    {262, 3, 2, 1, 1, 0, 2, false},
};

struct Path {
  bool vector;
  VectorForm form;
};

std::vector<Path> Paths() {
  // The portable path comes first and is there on every machine. Its form is only a filler for
  // LimitVectorForm, because the tests add NoVectorCode to the flags when vector is false.
  std::vector<Path> paths{{false, VectorForm64}};
  for (VectorForm f : ConversionTest::VectorForms()) paths.push_back({true, f});
  return paths;
}

class ConversionModel : public ConversionTest {};

TEST_F(ConversionModel, FrameMatchesModelForEveryFormatModeAndVariant) {
  const TestPicture pic = MakePicture(48, 32, 7);
  // Formats 1 to 14 go through the family entries. Format 15 is planar and has its own function
  // and test below.
  for (std::uint32_t format = 1; format <= 14; ++format) {
    for (bool alpha : {false, true}) {
      if (alpha && !FormatTakesAlpha(format)) continue;
      // Alpha is part of the family choice, so one format can lead to different entries with and
      // without it. Formats that take no alpha are skipped above to avoid asking for such a
      // family.
      const FamilyEntries& entries = familyEntries[FamilyFor(format, alpha)];
      for (std::uint32_t mode = 0; mode <= 7; ++mode) {
        for (std::uint32_t variant = 0; variant < 4; ++variant) {
          for (const Path& path : Paths()) {
            LimitVectorForm(path.form);
            for (const Geometry& g : kGeometries) {
              // The scaling mode sits from bit 28 up, so mode 3 adds 0x30000000. Bit 0 of variant
              // selects gray and bit 1 the chroma exchange, which makes variant 3 both at once.
              const std::uint32_t flags = format | mode << 28 | (variant & 1 ? CopyGrayscale : 0) |
                                          (variant & 2 ? CopyChromaSwapped : 0) | (path.vector ? 0 : NoVectorCode);
              // Room for a doubled width at four bytes a pixel, the widest format, plus four spare
              // columns. For width 37 at x = 0 this is (74 + 4) * 4 = 312 bytes. The rows allow
              // for doubled height in the same way.
              const std::ptrdiff_t rowBytes = (g.x + 2 * g.width + 4) * 4;
              const std::uint32_t rows = g.y + 2 * g.height + 2;
              Surface expected(rows, rowBytes, g.misalign), actual(rows, rowBytes, g.misalign);
              PrepareColourTables(*ctx, format);
              entries.convertFrame(*ctx, ConversionTarget{actual.Start(g.bottomUp), g.x, g.y, actual.Pitch(g.bottomUp)},
                                   ConversionSource{pic.planes.data(), pic.lumaPitch, pic.lumaRows, pic.alpha.data(),
                                                    g.sourceX, g.sourceY, g.width, g.height},
                                   flags);
              // The reference is told which path ran because the two round and limit differently:
              // neutral luma 255 gives 254 in portable code and 255 in vector code.
              ReferenceConvertFrame(expected.Start(g.bottomUp), g.x, g.y, expected.Pitch(g.bottomUp), pic, g.sourceX,
                                    g.sourceY, g.width, g.height, flags, alpha, {path.vector, false});
              const std::string diff = FirstDifference(expected, actual);
              // ASSERT ends the test at the first mismatch, so the message has to carry the full
              // combination needed to repeat it.
              ASSERT_TRUE(diff.empty()) << "format " << format << (alpha ? " with alpha" : "") << ", mode " << mode
                                        << ", variant " << variant << ", vector " << path.vector << " form "
                                        << path.form << ", " << g.width << "x" << g.height << " from " << g.sourceX
                                        << "," << g.sourceY << " to " << g.x << "," << g.y << ": " << diff;
            }
          }
        }
      }
    }
  }
}

TEST_F(ConversionModel, ChangedCellsMatchModelForEveryFormatAndMode) {
  TestPicture pic = MakePicture(53, 45, 11);
  // A pattern of marked cells with both halves of some cell pairs, and rows that the
  // alternate-line mode merges.
  const std::uint8_t pattern[] = {1, 0, 0, 1, 1, 1, 0, 0, 1, 0, 1, 0};
  // Taken two at a time, the pattern gives cell pairs with only the left, only the right, both and
  // neither marked. The loop stops one short of the map's size, so the last byte keeps the value
  // MakePicture gave it.
  for (std::size_t i = 0; i + 1 < pic.map.size(); ++i) pic.map[i] = pattern[i % sizeof pattern];
  for (std::uint32_t format = 1; format <= 14; ++format) {
    for (bool alpha : {false, true}) {
      if (alpha && !FormatTakesAlpha(format)) continue;
      const FamilyEntries& entries = familyEntries[FamilyFor(format, alpha)];
      for (std::uint32_t mode = 0; mode <= 6; ++mode) {
        for (std::uint32_t variant = 0; variant < 4; ++variant) {
          for (const Path& path : Paths()) {
            LimitVectorForm(path.form);
            for (bool bottomUp : {false, true}) {
              const std::uint32_t flags = format | mode << 28 | (variant & 1 ? CopyGrayscale : 0) |
                                          (variant & 2 ? CopyChromaSwapped : 0) | (path.vector ? 0 : NoVectorCode);
              const std::uint32_t x = 2, y = 1;
              // Sized for doubling in both directions whatever the mode: 53 pixels from x = 2 need
              // (2 + 106 + 2) * 4 = 440 bytes, and 45 rows from y = 1 need 1 + 90 + 1 = 92.
              const std::ptrdiff_t rowBytes = (x + 2 * pic.width + 2) * 4;
              const std::uint32_t rows = y + 2 * pic.height + 1;
              Surface expected(rows, rowBytes, 0), actual(rows, rowBytes, 0);
              PrepareColourTables(*ctx, format);
              entries.convertChangedBlocks(*ctx, ConversionTarget{actual.Start(bottomUp), x, y, actual.Pitch(bottomUp)},
                                           ConversionSource{pic.planes.data(), pic.lumaPitch, pic.lumaRows,
                                                            pic.alpha.data(), 0, 0, pic.width, pic.height},
                                           pic.map.data(), pic.MapStride(), flags);
              ReferenceConvertChangedBlocks(expected.Start(bottomUp), x, y, expected.Pitch(bottomUp), pic, pic.width,
                                            pic.height, flags, alpha, {path.vector, false});
              const std::string diff = FirstDifference(expected, actual);
              ASSERT_TRUE(diff.empty()) << "format " << format << (alpha ? " with alpha" : "") << ", mode " << mode
                                        << ", variant " << variant << ", vector " << path.vector << " form "
                                        << path.form << ", bottom-up " << bottomUp << ": " << diff;
            }
          }
        }
      }
    }
  }
}

TEST_F(ConversionModel, RunsOfChangedCellsOfEveryLengthMatchModel) {
  // Runs of one, two, three, six and ten marked cells side by side, long enough for
  // every vector form's widest steps, and a band with a single unmarked cell.
  TestPicture pic = MakePicture(424, 40, 13);
  const std::uint32_t across = pic.MapStride();
  // Where a row is longer than these 26 entries the pattern starts over, and the closing ten then
  // join the leading one into a run of eleven.
  const std::uint8_t runs[] = {1, 0, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  for (std::uint32_t i = 0; i < across; ++i) {
    pic.map[i] = runs[i % sizeof runs];
    // The second band is one long run broken at cell 5, so a run of five is followed by one
    // reaching to the end of the row.
    pic.map[across + i] = i != 5;
  }
  struct Case {
    std::uint32_t format;
    bool alpha;
  };
  // A selection of formats instead of all 14, since the picture is much wider here: 32-, 24- and
  // 16-bit colour, two formats with alpha and two packed YUV orders.
  for (const Case& k : {Case{Bgrx32, false}, Case{Bgr24, false}, Case{Rgb565, false}, Case{Argb1555, true},
                        Case{Bgra32, true}, Case{Yuy2, false}, Case{Uyvy, false}}) {
    const FamilyEntries& entries = familyEntries[FamilyFor(k.format, k.alpha)];
    for (std::uint32_t mode : {0u, 2u, 3u, 5u, 6u}) {
      for (std::uint32_t variant = 0; variant < 4; ++variant) {
        for (const Path& path : Paths()) {
          LimitVectorForm(path.form);
          const std::uint32_t flags = k.format | mode << 28 | (variant & 1 ? CopyGrayscale : 0) |
                                      (variant & 2 ? CopyChromaSwapped : 0) | (path.vector ? 0 : NoVectorCode);
          const std::ptrdiff_t rowBytes = (2 * pic.width + 2) * 4;
          const std::uint32_t rows = 2 * pic.height + 1;
          Surface expected(rows, rowBytes, 0), actual(rows, rowBytes, 0);
          PrepareColourTables(*ctx, k.format);
          entries.convertChangedBlocks(*ctx, ConversionTarget{actual.Start(false), 0, 0, rowBytes},
                                       ConversionSource{pic.planes.data(), pic.lumaPitch, pic.lumaRows,
                                                        pic.alpha.data(), 0, 0, pic.width, pic.height},
                                       pic.map.data(), pic.MapStride(), flags);
          ReferenceConvertChangedBlocks(expected.Start(false), 0, 0, rowBytes, pic, pic.width, pic.height, flags,
                                        k.alpha, {path.vector, false});
          const std::string diff = FirstDifference(expected, actual);
          ASSERT_TRUE(diff.empty()) << "format " << k.format << ", mode " << mode << ", variant " << variant
                                    << ", vector " << path.vector << " form " << path.form << ": " << diff;
        }
      }
    }
  }
}

TEST_F(ConversionModel, WholeFrameAndChangedCellsAgreeWhereBothConvert) {
  // Luma up to 235, where the two code paths' arithmetic agree, so that it does not
  // matter which routine converted which pixel.
  TestPicture pic = MakePicture(40, 40, 3);
  // The remainder keeps 0..235 as they are and wraps the rest, so 236 becomes 0 and 255 becomes
  // 19. Only the luma plane is changed; chroma keeps its full range.
  for (std::uint32_t i = 0; i < pic.lumaPitch * pic.lumaRows; ++i) pic.planes[i] = pic.planes[i] % 236;
  for (std::uint32_t format = 1; format <= 14; ++format) {
    const FamilyEntries& entries = familyEntries[FamilyFor(format, false)];
    for (std::uint32_t mode = 0; mode <= 6; ++mode) {
      for (const Path& path : Paths()) {
        LimitVectorForm(path.form);
        const std::uint32_t flags = format | mode << 28 | (path.vector ? 0 : NoVectorCode);
        const std::ptrdiff_t rowBytes = 2 * pic.width * 4;
        Surface whole(2 * pic.height, rowBytes, 0), cells(2 * pic.height, rowBytes, 0);
        PrepareColourTables(*ctx, format);
        entries.convertFrame(
            *ctx, ConversionTarget{whole.Start(false), 0, 0, rowBytes},
            ConversionSource{pic.planes.data(), pic.lumaPitch, pic.lumaRows, nullptr, 0, 0, pic.width, pic.height},
            flags);
        // The map is used as MakePicture filled it. The surfaces can only be equal if it marks all
        // cells of the picture, because an unmarked cell would keep the surface's fill bytes.
        entries.convertChangedBlocks(
            *ctx, ConversionTarget{cells.Start(false), 0, 0, rowBytes},
            ConversionSource{pic.planes.data(), pic.lumaPitch, pic.lumaRows, nullptr, 0, 0, pic.width, pic.height},
            pic.map.data(), pic.MapStride(), flags);
        ASSERT_EQ(FirstDifference(whole, cells), "") << "format " << format << ", mode " << mode;
      }
    }
  }
}

TEST_F(ConversionModel, Yv12CopiesPlanesWithOddRectanglesGrayAndExchange) {
  const TestPicture pic = MakePicture(36, 20, 5);
  const Geometry cases[] = {{36, 20, 0, 0, 0, 0, 0, false}, {17, 11, 3, 1, 1, 3, 0, false},
                            {16, 9, 2, 3, 0, 1, 0, true}, {36, 20, 0, 0, 0, 0, 0, true}};
  for (const Geometry& g : cases) {
    for (std::uint32_t variant = 0; variant < 4; ++variant) {
      // The surface has 40 bytes a row, too few for 36 pixels doubled to 72. The scaling flag is
      // therefore passed to check that the plane copy takes no notice of it.
      const std::uint32_t flags = 15 | (variant & 1 ? CopyGrayscale : 0) | (variant & 2 ? CopyChromaSwapped : 0) |
                                  ScalingModeFlags(ScaleDouble);
      const std::uint32_t rows = 24;
      const std::ptrdiff_t rowBytes = 40;
      // Twice the luma rows is more than the three planes need: 24 * 40 = 960 bytes of luma and
      // two chroma planes of 12 * 20 = 240 make 1440 of the 1920 bytes.
      Surface expected(rows * 2, rowBytes, 0), actual(rows * 2, rowBytes, 0);
      // The planes of a bottom-up buffer: its first row is the highest of the luma rows.
      ConvertFrameYv12(ConversionTarget{actual.Lowest() + (g.bottomUp ? (rows - 1) * rowBytes : 0), g.x, g.y,
                                        g.bottomUp ? -rowBytes : rowBytes},
                       rows,
                       ConversionSource{pic.planes.data(), pic.lumaPitch, pic.lumaRows, nullptr, g.sourceX, g.sourceY,
                                        g.width, g.height},
                       flags);
      ReferenceConvertYv12(expected.Lowest() + (g.bottomUp ? (rows - 1) * rowBytes : 0), g.x, g.y,
                           g.bottomUp ? -rowBytes : rowBytes, rows, pic, g.sourceX, g.sourceY, g.width, g.height,
                           flags);
      ASSERT_EQ(FirstDifference(expected, actual), "") << "variant " << variant << ", bottom-up " << g.bottomUp;
    }
  }
}

}  // namespace
}  // namespace zarn::test
