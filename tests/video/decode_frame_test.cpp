/*
 * Tests DecodeVideoFrame on small frames put together by the plane and frame builders, so the
 * expected samples are known exactly. FrameFixture owns the buffers: the current planes start as
 * 0xEE and the reference planes as random bytes, which lets a test tell written, copied and
 * untouched samples apart. A test builds plane streams sized by its fixture, joins them with
 * BuildVideoFrame, decodes, then reads samples back and counts marked cells. The cases cover how
 * each revision form finds the next plane, which sections the flags skip, and what stays untouched
 * when data is short or damaged.
 */
#include "video/decode_frame.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>

#include "tests/support/video_plane_builder.h"
#include "tests/video/video_test_util.h"

namespace zarn {
namespace {

using namespace zarn::test;
using Rows = std::vector<std::vector<VideoBlock>>;

// Luma pitch and rows are the picture size rounded up to 16, and chroma is half of that each way:
// 252 rows become 256 and 128. In the 4 x 2 set, luma takes 8 bytes and each chroma plane 2 x 1,
// hence the offsets 8 and 10.
TEST(PlaneGeometry, SizesOfTheDescribedPictures) {
  const PlaneGeometry odd = PlaneGeometryFor(224, 252);
  EXPECT_EQ(odd.chromaPitch, 112u);
  EXPECT_EQ(odd.chromaRows, 128u);
  EXPECT_EQ(odd.lumaPitch, 224u);
  EXPECT_EQ(odd.lumaRows, 256u);
  const PlaneGeometry vga = PlaneGeometryFor(640, 480);
  EXPECT_EQ(vga.chromaPitch, 320u);
  EXPECT_EQ(vga.chromaRows, 240u);
  EXPECT_EQ(vga.lumaPitch, 640u);
  EXPECT_EQ(vga.lumaRows, 480u);
  EXPECT_EQ(PlaneSetBytes(640, 480), 640u * 480 * 3 / 2);
  std::uint8_t block[16] = {};
  const PlaneSet set = PlaneSetAt(block, 4, 2);
  EXPECT_EQ(set.firstChroma, block + 8);
  EXPECT_EQ(set.secondChroma, block + 10);
}

// Two picture buffers, two alpha planes and a ChangedMap for a picture size.
class FrameFixture {
 public:
  // The map starts zeroed with one byte per 16 x 16 luma cell: a 48 x 40 picture is stored as 48 x
  // 48 and gets 9 cells.
  FrameFixture(std::uint32_t width, std::uint32_t height)
      : g_(PlaneGeometryFor(width, height)),
        blocks_{std::vector<std::uint8_t>(PlaneSetBytes(g_.lumaPitch, g_.lumaRows), 0xEE),
                std::vector<std::uint8_t>(PlaneSetBytes(g_.lumaPitch, g_.lumaRows))},
        alpha_{std::vector<std::uint8_t>(g_.lumaPitch * g_.lumaRows, 0xEE),
               std::vector<std::uint8_t>(g_.lumaPitch * g_.lumaRows)},
        map_((g_.lumaPitch / 16) * (g_.lumaRows / 16)),
        buffers_(g_.lumaPitch) {
    // The fixed seed gives the same reference samples in each run.
    std::mt19937 random(11);
    for (std::uint8_t& p : blocks_[1]) p = static_cast<std::uint8_t>(random());
    for (std::uint8_t& p : alpha_[1]) p = static_cast<std::uint8_t>(random());
  }

  // Decodes from a copy kept in data_, because the returned pointer points into it; compare it
  // with data() before another call replaces the copy. The current planes and the map are not
  // reset here, so a second call on one fixture starts from what the first left.
  const std::uint8_t* Decode(const std::vector<std::uint8_t>& data, OpenFlags working, OpenFlags header,
                             std::uint32_t size = 0xFFFFFFFF) {
    data_ = data;
    // The default size stands for all of the data. A caller's own size must not exceed the copy,
    // since the decoder is told that this many bytes can be read.
    const std::uint32_t bytes = size == 0xFFFFFFFF ? static_cast<std::uint32_t>(data_.size()) : size;
    const PlaneSet current = PlaneSetAt(blocks_[0].data(), g_.lumaPitch, g_.lumaRows);
    const PlaneSet reference = PlaneSetAt(blocks_[1].data(), g_.lumaPitch, g_.lumaRows);
    return DecodeVideoFrame(VideoPictures{current, reference, alpha_[0].data(), alpha_[1].data(), map_.data(), g_.width,
                                          g_.height, g_.lumaPitch, g_.lumaRows},
                            CodedVideoFrame{data_.data(), bytes, false, working, header}, buffers_.get());
  }

  // Plane builder options for the luma (or alpha) plane and a chroma plane.
  VideoPlaneOptions LumaOptions(bool early) const {
    VideoPlaneOptions o;
    // Blocks are coded only up to the width rounded up to 8, while w16 is the whole pitch: a width
    // of 20 gives 24 and 32.
    o.width = (g_.width + 7) & ~7u;
    o.w16 = g_.lumaPitch;
    o.earlyRevision = early;
    return o;
  }
  // Only the coded width differs from luma; w16 stays the luma pitch. A picture 20 wide has chroma
  // 16 wide, with w16 still 32.
  VideoPlaneOptions ChromaOptions(bool early) const {
    VideoPlaneOptions o = LumaOptions(early);
    o.width = g_.chromaPitch;
    return o;
  }
  // Luma counts follow the picture rounded up to 8, chroma counts the whole buffer. A 20 x 20
  // picture has 3 x 3 luma blocks in a buffer with room for 4 x 4, and 2 x 2 chroma blocks that
  // fill theirs.
  std::uint32_t LumaColumns() const { return ((g_.width + 7) & ~7u) / 8; }
  std::uint32_t LumaBlockRows() const { return ((g_.height + 7) & ~7u) / 8; }
  std::uint32_t ChromaColumns() const { return g_.chromaPitch / 8; }
  std::uint32_t ChromaBlockRows() const { return g_.chromaRows / 8; }

  // A plane where every block is a solid fill of one colour.
  std::vector<std::uint8_t> SolidLuma(std::uint8_t c, bool early) const {
    return BuildVideoPlane(LumaOptions(early), UniformRows(LumaColumns(), LumaBlockRows(), SolidFillBlock(c)));
  }
  std::vector<std::uint8_t> SolidChroma(std::uint8_t c, bool early) const {
    return BuildVideoPlane(ChromaOptions(early), UniformRows(ChromaColumns(), ChromaBlockRows(), SolidFillBlock(c)));
  }

  std::uint8_t Luma(std::uint32_t x, std::uint32_t y) const { return blocks_[0][y * g_.lumaPitch + x]; }
  // Both chroma planes follow luma in the same vector. For 48 x 40, luma takes 48 * 48 = 2304
  // bytes and a chroma plane 24 * 24 = 576, so plane 1 starts at 2880.
  std::uint8_t Chroma(int plane, std::uint32_t x, std::uint32_t y) const {
    return blocks_[0][g_.lumaPitch * g_.lumaRows + plane * g_.chromaPitch * g_.chromaRows + y * g_.chromaPitch + x];
  }
  std::uint8_t Alpha(std::uint32_t x, std::uint32_t y) const { return alpha_[0][y * g_.lumaPitch + x]; }
  bool ChromaUntouched() const {
    for (std::size_t k = g_.lumaPitch * g_.lumaRows; k < blocks_[0].size(); ++k) {
      if (blocks_[0][k] != 0xEE) return false;
    }
    return true;
  }
  bool AlphaUntouched() const {
    for (std::uint8_t a : alpha_[0]) {
      if (a != 0xEE) return false;
    }
    return true;
  }
  // Luma is judged by its first sample alone, which a decoded solid fill of another colour would
  // replace.
  bool AllUntouched() const { return ChromaUntouched() && Luma(0, 0) == 0xEE && AlphaUntouched(); }
  // The sum is the number of marked cells only while the map holds nothing but 0 and 1.
  int MarkedCells() const {
    int n = 0;
    for (std::uint8_t m : map_) n += m;
    return n;
  }
  const PlaneGeometry& geometry() const { return g_; }
  std::vector<std::uint8_t>& current() { return blocks_[0]; }
  std::vector<std::uint8_t>& reference() { return blocks_[1]; }
  const std::vector<std::uint8_t>& data() const { return data_; }

 private:
  PlaneGeometry g_;
  std::vector<std::uint8_t> blocks_[2];
  std::vector<std::uint8_t> alpha_[2];
  std::vector<std::uint8_t> map_;
  StreamBuffers buffers_;
  std::vector<std::uint8_t> data_;
};

TEST(DecodeVideoFrame, LatestRevisionUsesTheLumaLengthWord) {
  FrameFixture f(48, 40);
  std::vector<std::uint8_t> luma = f.SolidLuma(10, false);
  // Words after the luma plane's stream, inside its section: the chroma plane starts
  // after them, not where the luma reader stopped.
  luma.insert(luma.end(), 8, 0xFF);
  // The length word counts the 8 added bytes too, so the first chroma plane is found only by
  // following that word.
  const auto data = BuildVideoFrame({}, true, luma, f.SolidChroma(20, false), f.SolidChroma(30, false));
  const std::uint8_t* end = f.Decode(data, 0, 0);
  EXPECT_EQ(end, f.data().data() + f.data().size());
  EXPECT_EQ(f.Luma(0, 0), 10);
  EXPECT_EQ(f.Luma(47, 39), 10);
  EXPECT_EQ(f.Chroma(0, 0, 0), 20);
  EXPECT_EQ(f.Chroma(0, 23, 23), 20);
  EXPECT_EQ(f.Chroma(1, 0, 0), 30);
  EXPECT_EQ(f.Chroma(1, 23, 23), 30);
  // Luma stops at row 40, halfway through the third row of cells (rows 32 to 47); those cells
  // count as changed all the same.
  EXPECT_EQ(f.MarkedCells(), 3 * 3);  // 48 x 48 luma cells
}

TEST(DecodeVideoFrame, EarlyRevisionsStartEachPlaneWhereTheLastStopped) {
  FrameFixture f(32, 32);
  // No length word here: the three streams lie back to back, so a luma reader that stopped one
  // word off would spoil both chroma planes.
  const auto data = BuildVideoFrame({}, false, f.SolidLuma(1, true), f.SolidChroma(2, true), f.SolidChroma(3, true));
  // ChromaSwapped does not alter where the planes land: the first chroma stream still fills the
  // first chroma plane.
  f.Decode(data, EarlyRevision | ChromaSwapped, 0);
  EXPECT_EQ(f.Luma(31, 31), 1);
  EXPECT_EQ(f.Chroma(0, 15, 15), 2);
  EXPECT_EQ(f.Chroma(1, 15, 15), 3);
}

TEST(DecodeVideoFrame, OddSizesDecodeWholeBlocksOnly) {
  // 224 x 252: luma decode area 224 x 256, chroma 112 x 128, a 14 x 16 ChangedMap.
  FrameFixture f(224, 252);
  const auto data = BuildVideoFrame({}, true, f.SolidLuma(5, false), f.SolidChroma(6, false), f.SolidChroma(7, false));
  f.Decode(data, 0, 0);
  EXPECT_EQ(f.Luma(223, 255), 5);
  EXPECT_EQ(f.Chroma(1, 111, 127), 7);
  EXPECT_EQ(f.MarkedCells(), 14 * 16);
  // 20 x 20 in 32 x 32 buffers: luma decoded to 24 x 24, the rest of the buffer kept.
  FrameFixture small(20, 20);
  // With Grayscale set the chroma streams can be left empty.
  small.Decode(BuildVideoFrame({}, true, small.SolidLuma(5, false), {}, {}), Grayscale, 0);
  EXPECT_EQ(small.Luma(23, 23), 5);
  EXPECT_EQ(small.Luma(24, 0), 0xEE);
  EXPECT_EQ(small.Luma(0, 24), 0xEE);
}

// Pictures of one or two block columns and odd sizes, in both revision forms: every
// plane is RawPixels blocks of its own random samples and comes back exactly, and no
// sample of the buffers outside the decoded areas is written.
TEST(DecodeVideoFrame, SmallAndOddSizesRoundTrip) {
  struct Size {
    std::uint32_t width, height;
  };
  for (const Size size : {Size{1, 1}, Size{8, 8}, Size{8, 24}, Size{16, 16}, Size{17, 9}, Size{24, 40}}) {
    for (const bool early : {false, true}) {
      SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + (early ? " early" : ""));
      FrameFixture f(size.width, size.height);
      const PlaneGeometry& g = f.geometry();
      // The seed depends on the size alone, so both revision forms of one size draw from the same
      // random sequence.
      std::mt19937 random(size.width * 100 + size.height);
      // A plane of columns x rows blocks; returns its stream and fills the expected samples.
      auto plane = [&](const VideoPlaneOptions& o, std::uint32_t columns, std::uint32_t blockRows,
                       std::vector<std::uint8_t>& samples) {
        samples.assign(std::size_t{columns} * 8 * blockRows * 8, 0);
        Rows rows(blockRows);
        for (std::uint32_t by = 0; by < blockRows; ++by) {
          for (std::uint32_t bx = 0; bx < columns; ++bx) {
            std::array<std::uint8_t, 64> pixels;
            // Early revisions cannot store 0.
            for (std::uint8_t& p : pixels) p = static_cast<std::uint8_t>(1 + random() % 255);
            // Turns sample k of block (bx, by) into an index in a plane without padding. With 3
            // columns, block (2, 1) and k = 10: row 8 + 1 = 9, so 9 * 24 + 16 + 2 = 234.
            for (std::uint32_t k = 0; k < 64; ++k) samples[(by * 8 + k / 8) * columns * 8 + bx * 8 + k % 8] = pixels[k];
            rows[by].push_back(RawPixelsBlock(pixels));
          }
        }
        return BuildVideoPlane(o, rows);
      };
      std::vector<std::uint8_t> y, cr, cb;
      // The order in which the three calls run is up to the compiler, but each fills its own
      // sample vector, so the comparison below holds either way.
      const auto data = BuildVideoFrame({}, !early, plane(f.LumaOptions(early), f.LumaColumns(), f.LumaBlockRows(), y),
                                        plane(f.ChromaOptions(early), f.ChromaColumns(), f.ChromaBlockRows(), cr),
                                        plane(f.ChromaOptions(early), f.ChromaColumns(), f.ChromaBlockRows(), cb));
      f.Decode(data, early ? EarlyRevision : 0, 0);
      const std::uint32_t lumaWidth = f.LumaColumns() * 8, lumaHeight = f.LumaBlockRows() * 8;
      // Mismatches are counted and checked once, which gives one failure per picture instead of
      // one per sample.
      std::size_t wrong = 0;
      for (std::uint32_t r = 0; r < g.lumaRows; ++r) {
        for (std::uint32_t c = 0; c < g.lumaPitch; ++c) {
          // For 17 x 9, luma is decoded to 24 x 16 in a 32 x 16 buffer, so columns 24 to 31 must
          // keep 0xEE. Chroma needs no such case because its decoded area is its whole buffer.
          const bool inside = r < lumaHeight && c < lumaWidth;
          wrong += f.Luma(c, r) != (inside ? y[r * lumaWidth + c] : 0xEE);
        }
      }
      for (std::uint32_t r = 0; r < g.chromaRows; ++r) {
        for (std::uint32_t c = 0; c < g.chromaPitch; ++c) {
          wrong += f.Chroma(0, c, r) != cr[r * g.chromaPitch + c];
          wrong += f.Chroma(1, c, r) != cb[r * g.chromaPitch + c];
        }
      }
      EXPECT_EQ(wrong, 0u);
      // Every cell is marked, since the buffer reaches at most 8 samples past the decoded area and
      // so each cell holds at least one decoded block.
      EXPECT_EQ(f.MarkedCells(), static_cast<int>((g.lumaPitch / 16) * (g.lumaRows / 16)));
    }
  }
}

TEST(DecodeVideoFrame, AlphaSectionDecodedOrSkipped) {
  FrameFixture f(16, 16);
  const auto data = BuildVideoFrame(f.SolidLuma(200, false), true, f.SolidLuma(1, false), f.SolidChroma(2, false),
                                    f.SolidChroma(3, false));
  f.Decode(data, HasAlpha, HasAlpha);
  EXPECT_EQ(f.Alpha(15, 15), 200);
  EXPECT_EQ(f.Luma(15, 15), 1);
  EXPECT_EQ(f.Chroma(1, 7, 7), 3);

  FrameFixture skipped(16, 16);
  // The header flag says that the data has an alpha section, the working flag whether to decode
  // it. With only the first set, the section must still be stepped over, or luma would be read
  // from the alpha stream.
  skipped.Decode(data, 0, HasAlpha);
  EXPECT_TRUE(skipped.AlphaUntouched());
  EXPECT_EQ(skipped.Luma(15, 15), 1);
  EXPECT_EQ(skipped.Chroma(1, 7, 7), 3);
}

TEST(DecodeVideoFrame, GrayscaleLeavesTheChromaPlanesAlone) {
  FrameFixture f(16, 16);
  const auto data = BuildVideoFrame({}, true, f.SolidLuma(1, false), f.SolidChroma(2, false), f.SolidChroma(3, false));
  f.Decode(data, Grayscale, 0);
  EXPECT_EQ(f.Luma(0, 0), 1);
  EXPECT_TRUE(f.ChromaUntouched());
}

TEST(DecodeVideoFrame, CopyOnlyFrameEqualsTheReferenceAndMarksNothing) {
  FrameFixture f(48, 32);  // decode areas fill the buffers exactly
  auto copies = [&](const VideoPlaneOptions& o, std::uint32_t columns, std::uint32_t rows) {
    return BuildVideoPlane(o, UniformRows(columns, rows, CopyPreviousBlock()));
  };
  const auto data = BuildVideoFrame({}, true, copies(f.LumaOptions(false), f.LumaColumns(), f.LumaBlockRows()),
                                    copies(f.ChromaOptions(false), f.ChromaColumns(), f.ChromaBlockRows()),
                                    copies(f.ChromaOptions(false), f.ChromaColumns(), f.ChromaBlockRows()));
  f.Decode(data, 0, 0);
  // This compares whole buffers, so it needs sizes that are multiples of 16; otherwise the margin
  // left at 0xEE would differ from the reference.
  EXPECT_EQ(f.current(), f.reference());
  EXPECT_EQ(f.MarkedCells(), 0);
}

TEST(DecodeVideoFrame, OneBufferAsCurrentAndReferenceForIntraFrames) {
  FrameFixture f(16, 16);
  const auto data = BuildVideoFrame({}, true, f.SolidLuma(9, false), f.SolidChroma(8, false), f.SolidChroma(7, false));
  const PlaneGeometry& g = f.geometry();
  // Calls the decoder directly because the fixture's Decode passes two separate plane sets. The
  // alpha pointers may be null as neither flag word has HasAlpha.
  const PlaneSet same = PlaneSetAt(f.current().data(), g.lumaPitch, g.lumaRows);
  StreamBuffers buffers(g.lumaPitch);
  std::vector<std::uint8_t> map(4);
  DecodeVideoFrame(VideoPictures{same, same, nullptr, nullptr, map.data(), 16, 16, g.lumaPitch, g.lumaRows},
                   CodedVideoFrame{data.data(), static_cast<std::uint32_t>(data.size()), true, 0, 0}, buffers.get());
  EXPECT_EQ(f.Luma(15, 15), 9);
  EXPECT_EQ(f.Chroma(1, 7, 7), 7);
}

// Damaged layouts: each skips the plane it names and everything after it.
TEST(DecodeVideoFrame, SectionCountsOutsideTheDataSkipTheRest) {
  FrameFixture probe(16, 16);
  const auto luma = probe.SolidLuma(1, false);
  const auto chroma = probe.SolidChroma(2, false);
  // Overwrites four bytes with the value, lowest byte first; at() throws if the word does not fit
  // in the data.
  auto withWord = [](std::vector<std::uint8_t> data, std::size_t at, std::uint32_t value) {
    for (std::size_t k = 0; k < 4; ++k) data.at(at + k) = static_cast<std::uint8_t>(value >> (8 * k));
    return data;
  };
  const auto good = BuildVideoFrame({}, true, luma, chroma, chroma);
  const auto withAlpha = BuildVideoFrame(luma, true, luma, chroma, chroma);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> data;
    OpenFlags working, header;
  };
  // The lengths lie one word past the end, so near the 32-bit limit that adding 16 wraps to 0, and
  // below the four bytes of the word itself. Three bytes cannot hold a count at all.
  const Case cases[] = {
      {"luma length past the end", withWord(good, 0, static_cast<std::uint32_t>(good.size()) + 4), 0, 0},
      {"luma length huge", withWord(good, 0, 0xFFFFFFF0u), 0, 0},
      {"luma length below its own word", withWord(good, 0, 3), 0, 0},
      {"alpha count past the end", withWord(withAlpha, 0, 0x7FFFFFFFu), HasAlpha, HasAlpha},
      {"alpha count zero", withWord(withAlpha, 0, 0), HasAlpha, HasAlpha},
      {"no room for the count", {1, 2, 3}, 0, 0},
      {"empty", {}, EarlyRevision, HasAlpha},
  };
  for (const Case& c : cases) {
    // A new fixture for each case, so that the untouched checks see only what this decode wrote.
    FrameFixture f(16, 16);
    const std::uint8_t* end = f.Decode(c.data, c.working, c.header);
    EXPECT_TRUE(f.AllUntouched()) << c.name;
    EXPECT_EQ(f.MarkedCells(), 0) << c.name;
    EXPECT_LE(end, f.data().data() + f.data().size()) << c.name;
  }
}

TEST(DecodeVideoFrame, APlaneRunningOffTheEndSkipsThePlanesAfterIt) {
  FrameFixture f(16, 16);
  // Early revision: the luma plane is cut short, so its reader runs past the end of
  // the data (reading zeros) and the chroma planes have nowhere to start.
  auto luma = f.SolidLuma(1, true);
  luma.resize(luma.size() - 4);
  // The chroma streams are empty so that the data ends with the cut luma; otherwise the luma
  // reader would go on into chroma bytes instead of meeting the end.
  f.Decode(BuildVideoFrame({}, false, luma, {}, {}), EarlyRevision, 0);
  EXPECT_TRUE(f.ChromaUntouched());
}

TEST(DecodeVideoFrame, ReadsStopAtTheGivenSizeNotTheBufferEnd) {
  FrameFixture f(16, 16);
  const auto data = BuildVideoFrame({}, true, f.SolidLuma(1, false), f.SolidChroma(2, false), f.SolidChroma(3, false));
  // Claim only the luma section: the chroma planes lie beyond the data and are skipped.
  const std::uint32_t lumaSection = data[0] | data[1] << 8;
  // The chroma bytes are still in the buffer, so reading past the claimed size would cause no
  // memory error but would show up as written chroma samples.
  f.Decode(data, 0, 0, lumaSection);
  EXPECT_EQ(f.Luma(15, 15), 1);
  EXPECT_TRUE(f.ChromaUntouched());
}

}  // namespace
}  // namespace zarn
