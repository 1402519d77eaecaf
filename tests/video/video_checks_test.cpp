// The checking mode: each guard's count fires on a stream that needs that guard (and
// no other count does), and every count stays 0 on well-formed streams from the writers.
#include "video/video_checks.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/support/video_frame_maker.h"
#include "tests/support/video_plane_builder.h"
#include "tests/video/plane_fixture.h"
#include "tests/video/video_test_util.h"
#include "video/code_tree.h"
#include "video/decode_frame.h"

namespace zarn {
namespace {

using namespace zarn::test;
using Rows = std::vector<std::vector<VideoBlock>>;
using Count = std::uint32_t VideoChecks::*;

// Every count but the named one is 0, and the named one is `times`.
void ExpectOnly(const VideoChecks& checks, Count count, std::uint32_t times, const std::string& what) {
  EXPECT_EQ(checks.*count, times) << what;
  EXPECT_EQ(checks.Total(), times) << what << ": other guards fired";
}

// The 23 code trees of a plane, all shape 0 (4-bit symbols in identity order).
void ShapeZeroTrees(VideoBitWriter& w) {
  for (int k = 0; k < 23; ++k) w.Put(0, 4);
}

TEST(VideoChecks, BlockGuardsCountOncePerBlock) {
  struct Case {
    const char* name;
    Count count;
    std::uint32_t width, height;
    Rows rows;
    std::uint32_t times;
  };
  std::vector<std::uint8_t> literal = {50, 51, 52, 53, 54, 55, 56, 57};
  const VideoBlock overlongFill =
      RunFillBlock(0, {{true, 16, {1}}, {true, 16, {2}}, {true, 16, {3}}, {true, 10, {4}}, {false, 8, literal}});
  const Case cases[] = {
      {"motion left of the plane", &VideoChecks::motionClamped, 16, 8,
       {{MotionCopyBlock(-5, 0), MotionCopyBlock(-3, 0)}}, 1},
      {"motion below the plane, residue and inter", &VideoChecks::motionClamped, 16, 16,
       {{CopyPreviousBlock(), CopyPreviousBlock()},
        {MotionResidueBlock(0, 9, 127, 0, Residue{}), InterTransformBlock(1, 4, 0, CodedCoefficients{}, 0, 0)}},
       2},
      {"run fill past 64", &VideoChecks::runFillPast64, 16, 8, {{overlongFill, SolidFillBlock(3)}}, 1},
      {"doubled past the right edge", &VideoChecks::doubledPastEdge, 24, 16,
       {{SolidFillBlock(1), SolidFillBlock(1), DoubledBlock(SolidFillBlock(7))},
        {SolidFillBlock(1), SolidFillBlock(1), DoubledLowerBlock()}},
       2},
      {"doubled past the bottom edge", &VideoChecks::doubledPastEdge, 16, 8, {{DoubledBlock(SolidFillBlock(7))}}, 1},
  };
  for (const Case& c : cases) {
    PlaneFixture plane(c.width, c.height);
    VideoChecks checks{};
    plane.Decode(c.rows, nullptr, &checks);
    ExpectOnly(checks, c.count, c.times, c.name);
  }
}

TEST(VideoChecks, StreamGuardsCountWhereTheyEndThePlane) {
  // A chunk longer than its buffer: two RawPixels blocks need 128 colours, the buffer
  // holds 64.
  {
    PlaneFixture plane(16, 8);
    std::array<std::uint8_t, 64> pixels{};
    ValueStreamSizes sizes = ValueStreamCapacities(16);
    sizes.bytes[static_cast<int>(ValueStreamKind::Colours)] = 64;
    StreamBuffers small(sizes);
    VideoChecks checks{};
    plane.Decode({{RawPixelsBlock(pixels), RawPixelsBlock(pixels)}}, &small.get(), &checks);
    ExpectOnly(checks, &VideoChecks::chunkOverCapacity, 1, "chunk over capacity");
  }
  // Hand-written planes: shape-0 trees, then a BlockTypes chunk of `types` values,
  // filled with one type or given as one run symbol, then zeros (every other stream
  // reads a chunk of 0 and stops).
  struct Case {
    const char* name;
    std::uint32_t width, types;
    bool fill;
    std::uint32_t value;  // the fill's type, or the symbol
    Count count;
  };
  const Case cases[] = {
      {"a run of 32 in a chunk of 2", 16, 2, false, 15, &VideoChecks::typeRunPastChunk},
      {"one type for a row of two blocks", 16, 1, true, 0, &VideoChecks::streamExhausted},
      {"a SolidFill from the stopped Colours", 8, 1, true, 6, &VideoChecks::streamExhausted},
  };
  for (const Case& c : cases) {
    VideoBitWriter w;
    ShapeZeroTrees(w);
    w.Put(c.types, 10);
    w.PutBit(c.fill);
    w.Put(c.value, 4);
    for (int k = 1; k < ValueStreamCount; ++k) w.Put(0, 15);
    PlaneFixture plane(c.width, 8);
    VideoChecks checks{};
    plane.DecodeStream(w.Bytes(), false, nullptr, &checks);
    ExpectOnly(checks, c.count, 1, c.name);
  }
}

TEST(VideoChecks, AnExplicitOrderListingASymbolTwice) {
  VideoBitWriter w;
  w.Put(1, 4);      // shape 1
  w.PutBit(true);   // explicit order
  w.Put(2, 3);      // three symbols listed
  w.Put(5, 4);
  w.Put(9, 4);
  w.Put(5, 4);
  const auto bytes = w.Bytes();
  VideoBitReader reader = ReaderOver(bytes);
  VideoChecks checks{};
  ReadCodeTree(reader, &checks);
  ExpectOnly(checks, &VideoChecks::repeatedSymbol, 1, "repeated symbol");
  // Listed once each: nothing counted.
  VideoBitWriter good;
  WriteCodeTree(good, VideoCodeTree{3, {7, 2, 0, 1, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15}});
  const auto goodBytes = good.Bytes();
  VideoBitReader goodReader = ReaderOver(goodBytes);
  VideoChecks none{};
  ReadCodeTree(goodReader, &none);
  EXPECT_EQ(none.Total(), 0u);
}

// Frame-level guards, on a 16 x 16 picture.
struct SmallFrame {
  SmallFrame()
      : g(PlaneGeometryFor(16, 16)), current(PlaneSetBytes(16, 16)), reference(current.size()), map(1), buffers(16) {}
  VideoChecks Decode(const std::vector<std::uint8_t>& data, OpenFlags working, OpenFlags header,
                     std::uint32_t size = 0xFFFFFFFF) {
    packet = data;
    VideoChecks checks{};
    const PlaneSet cur = PlaneSetAt(current.data(), 16, 16), ref = PlaneSetAt(reference.data(), 16, 16);
    DecodeVideoFrame(
        VideoPictures{cur, ref, alpha.data(), alpha.data(), map.data(), 16, 16, 16, 16},
        CodedVideoFrame{packet.empty() ? nullptr : packet.data(),
                        size == 0xFFFFFFFF ? static_cast<std::uint32_t>(packet.size()) : size, false, working, header},
        buffers.get(), &checks);
    return checks;
  }
  std::vector<std::uint8_t> Solid(std::uint32_t width, bool early) const {
    VideoPlaneOptions o;
    o.width = width;
    o.w16 = 16;
    o.earlyRevision = early;
    return BuildVideoPlane(o, UniformRows(width / 8, width / 8, SolidFillBlock(9)));
  }
  PlaneGeometry g;
  std::vector<std::uint8_t> current, reference, map, packet;
  std::vector<std::uint8_t> alpha = std::vector<std::uint8_t>(256);
  StreamBuffers buffers;
};

TEST(VideoChecks, FrameLayoutGuards) {
  SmallFrame f;
  const auto luma = f.Solid(16, false), chroma = f.Solid(8, false);
  const auto good = BuildVideoFrame({}, true, luma, chroma, chroma);
  EXPECT_EQ(f.Decode(good, 0, 0).Total(), 0u);

  auto withWord = [](std::vector<std::uint8_t> data, std::size_t at, std::uint32_t value) {
    for (std::size_t k = 0; k < 4; ++k) data.at(at + k) = static_cast<std::uint8_t>(value >> (8 * k));
    return data;
  };
  ExpectOnly(f.Decode(withWord(good, 0, 0xFFFFFFF0u), 0, 0), &VideoChecks::badSection, 1, "luma length");
  ExpectOnly(f.Decode(withWord(BuildVideoFrame(luma, true, luma, chroma, chroma), 0, 2), HasAlpha, HasAlpha),
             &VideoChecks::badSection, 1, "alpha count");
  // Only the luma section inside the given size: the first chroma plane starts at its end.
  const std::uint32_t lumaSection = good[0] | good[1] << 8;
  ExpectOnly(f.Decode(good, 0, 0, lumaSection), &VideoChecks::planeOutsideData, 1, "chroma outside");
  // Early revision, luma cut short: its reader runs off the end, and nothing follows.
  auto cut = f.Solid(16, true);
  cut.resize(cut.size() - 8);
  const VideoChecks ranOff = f.Decode(BuildVideoFrame({}, false, cut, {}, {}), EarlyRevision, 0);
  EXPECT_EQ(ranOff.readPastEnd, 1u);
  EXPECT_EQ(ranOff.planeOutsideData, 1u);
  // Latest revision: a luma length word shorter than the luma plane's bits.
  const VideoChecks shortSection = f.Decode(withWord(good, 0, 8), 0, 0);
  EXPECT_GE(shortSection.readPastEnd, 1u);
}

TEST(VideoChecks, WellFormedFramesFromTheWritersNeedNoGuard) {
  std::mt19937 random(99);
  const BlockMix mixes[] = {CopyAndMotionMix(), TypicalMix(), IntraTransformMix()};
  VideoChecks checks{};
  for (int trial = 0; trial < 60; ++trial) {
    const std::uint32_t width = static_cast<std::uint32_t>(1 + random() % 120);
    const std::uint32_t height = static_cast<std::uint32_t>(1 + random() % 100);
    const bool early = trial % 2 == 1, alpha = trial % 3 == 0, gray = trial % 5 == 0;
    const auto data = MakeVideoFrame(width, height, mixes[trial % 3], early, alpha, gray, random);
    const PlaneGeometry g = PlaneGeometryFor(width, height);
    std::vector<std::uint8_t> current(PlaneSetBytes(g.lumaPitch, g.lumaRows)), reference(current.size());
    std::vector<std::uint8_t> currentAlpha(g.lumaPitch * g.lumaRows), referenceAlpha(currentAlpha.size());
    std::vector<std::uint8_t> map((g.lumaPitch / 16) * (g.lumaRows / 16));
    StreamBuffers buffers(g.lumaPitch);
    const OpenFlags working = (early ? EarlyRevision : 0) | (alpha ? HasAlpha : 0) | (gray ? Grayscale : 0);
    DecodeVideoFrame(
        VideoPictures{PlaneSetAt(current.data(), g.lumaPitch, g.lumaRows),
                      PlaneSetAt(reference.data(), g.lumaPitch, g.lumaRows), currentAlpha.data(), referenceAlpha.data(),
                      map.data(), width, height, g.lumaPitch, g.lumaRows},
        CodedVideoFrame{data.data(), static_cast<std::uint32_t>(data.size()), false, working, alpha ? HasAlpha : 0},
        buffers.get(), &checks);
    ASSERT_EQ(checks.Total(), 0u) << "trial " << trial << ", " << width << "x" << height;
  }
}

}  // namespace
}  // namespace zarn
