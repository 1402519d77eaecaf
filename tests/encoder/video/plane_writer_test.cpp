// The plane writer in parts of rows: whatever the number of parts, the bits are those
// of the plane written in one go, with the colour context and the chunks that span a
// join carried over it, also when a part outgrows its share of the memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "encoder/video/plane_costs.h"
#include "encoder/video/plane_writer.h"

namespace zarn::encoder {
namespace {

// Rows of one colour (each a fill chunk of its own), rows of raw pixels, rows of
// two-colour patterns with moving blocks, and runs of copies.
std::vector<BlockChoice> Plane(std::uint32_t columns, std::uint32_t rows) {
  std::mt19937 random(11);
  std::vector<BlockChoice> choices(std::size_t{columns} * rows);
  for (std::uint32_t r = 0; r < rows; ++r) {
    for (std::uint32_t c = 0; c < columns; ++c) {
      BlockChoice& b = choices[r * columns + c];
      switch (r % 4) {
        case 0:
          b.type = kSolidFill;
          b.colourCount = 1;
          b.colours[0] = static_cast<std::uint8_t>(r * 37 + 16);
          break;
        case 1:
          b.type = kRawPixels;
          b.colourCount = 64;
          for (auto& colour : b.colours) colour = static_cast<std::uint8_t>(random() % 64 + 16 * (r % 8));
          break;
        case 2:
          b.type = kTwoColourPattern;
          b.colourCount = 2;
          b.colours[0] = static_cast<std::uint8_t>(random());
          b.colours[1] = static_cast<std::uint8_t>(random());
          for (auto& p : b.patterns) p = static_cast<std::uint8_t>(random());
          break;
        default:
          b.type = c % 5 == 0 ? kMotionCopy : kCopyPrevious;
          b.dx = static_cast<std::int8_t>(static_cast<int>(random() % 9) - 4);
          b.dy = static_cast<std::int8_t>(static_cast<int>(random() % 9) - 4);
          if (b.type == kCopyPrevious) b.dx = b.dy = 0;
          break;
      }
    }
  }
  return choices;
}

TEST(PlaneWriter, PartsGiveTheBitsOfOneGo) {
  constexpr std::uint32_t kColumns = 12, kRows = 37;
  PlaneShape shape;
  shape.width = kColumns * 8;
  shape.height = kRows * 8;
  shape.w16 = 96;
  const std::vector<BlockChoice> choices = Plane(kColumns, kRows);
  const std::uint32_t capacity = kColumns * kRows * 128 + 4096;
  std::vector<std::uint32_t> whole(capacity), parted(capacity);
  for (const bool early : {false, true}) {
    shape.earlyRevision = early;
    for (std::uint32_t most : {2u, 3u, 5u, 8u}) {
      SCOPED_TRACE(testing::Message() << "early " << early << ", parts " << most);
      PlaneWriter writer(kColumns, kRows, most);
      writer.Prepare(shape, choices.data());
      PlaneTrees trees;
      DefaultTrees(trees);
      for (int k = 0; k < PlaneWriter::kStreams; ++k) writer.ChooseStream(k, trees);
      BitWriter one(whole.data(), capacity);
      ASSERT_TRUE(writer.Emit(trees, one));
      const std::uint64_t bits = one.Bits();
      const std::uint32_t words = one.Finish();
      const PlaneBits split = writer.Bits();

      const std::uint32_t parts = writer.PlanParts(trees, parted.data(), capacity);
      ASSERT_EQ(parts, most);
      for (std::uint32_t p = parts; p-- > 0;) writer.EmitPart(p, trees);  // in any order
      BitWriter joined(parted.data(), capacity);
      ASSERT_TRUE(writer.JoinParts(trees, joined));
      EXPECT_EQ(joined.Bits(), bits);
      ASSERT_EQ(joined.Finish(), words);
      EXPECT_TRUE(std::equal(whole.begin(), whole.begin() + words, parted.begin()));
      EXPECT_EQ(writer.Bits().trees, split.trees);
      EXPECT_EQ(writer.Bits().fields, split.fields);
      for (int k = 0; k < PlaneWriter::kStreams; ++k) EXPECT_EQ(writer.Bits().stream[k], split.stream[k]) << k;

      // Memory that holds the plane but not every part in its share: one go all the same.
      const std::uint32_t tight = words + 8;
      std::fill(parted.begin(), parted.end(), 0u);
      const std::uint32_t tightParts = writer.PlanParts(trees, parted.data(), tight);
      for (std::uint32_t p = 0; p < tightParts; ++p) writer.EmitPart(p, trees);
      BitWriter alone(parted.data(), tight);
      ASSERT_TRUE(writer.JoinParts(trees, alone));
      ASSERT_EQ(alone.Finish(), words);
      EXPECT_TRUE(std::equal(whole.begin(), whole.begin() + words, parted.begin()));
    }
  }
}

}  // namespace
}  // namespace zarn::encoder
