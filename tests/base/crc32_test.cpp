#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "base/crc32.h"

namespace zarn {
namespace {

TEST(Crc32, OfTheZlibPolynomialWholeOrPieceByPiece) {
  const auto* text = reinterpret_cast<const std::uint8_t*>("123456789");
  EXPECT_EQ(Crc32(text, 9), 0xCBF43926u);
  EXPECT_EQ(Crc32(nullptr, 0), 0u);
  EXPECT_EQ(Crc32(text + 4, 5, Crc32(text, 4)), 0xCBF43926u);
}

TEST(Crc32, EightBytesAtATimeGiveWhatOneAtATimeGives) {
  // Lengths around the eight-byte steps, at every start within a word.
  std::vector<std::uint8_t> bytes(80);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
  for (std::size_t start = 0; start < 8; ++start) {
    for (std::size_t size = 0; start + size <= bytes.size(); ++size) {
      std::uint32_t oneByOne = 0;
      for (std::size_t i = 0; i < size; ++i) oneByOne = Crc32(&bytes[start + i], 1, oneByOne);
      ASSERT_EQ(Crc32(bytes.data() + start, size), oneByOne) << start << " " << size;
    }
  }
}

TEST(Crc32, OfAPlaneTakesTheCroppedRowsOnly) {
  // "123456789" as three rows of three in a plane of pitch 8, the rest of it noise.
  std::vector<std::uint8_t> plane(8 * 4, 0xA5);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 3; ++x) plane[y * 8 + x] = static_cast<std::uint8_t>('1' + 3 * y + x);
  }
  EXPECT_EQ(PlaneCrc32(plane.data(), 8, 3, 3), 0xCBF43926u);
  EXPECT_EQ(PlaneCrc32(nullptr, 8, 3, 3), 0u);
  EXPECT_EQ(PlaneCrc32(plane.data(), 8, 3, 0), 0u);
}

}  // namespace
}  // namespace zarn
