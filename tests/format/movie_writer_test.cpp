// The test movie writer: what it writes is what the format's readers accept.
#include <gtest/gtest.h>

#include <vector>

#include "format/format.h"
#include "tests/support/movie_writer.h"

namespace zarn {
namespace {

using test::GetWord;

// With two tracks the index starts at 44 + 24 = 68 and has room for 5 frames and an end entry, 6 *
// 4 = 24 bytes, so packets start at 92. Only three frames are added, so entries 3 to 5 hold the
// file's end, 92 + 3 * 18 = 146.
TEST(MovieWriter, ReservedIndexEntriesPointAtTheEnd) {
  test::MemorySink sink;
  test::MovieParams params;
  params.revision = 'f';
  params.tracks.push_back({100, test::TrackFormatWord(8000, 1, 8), 1});
  params.tracks.push_back({200, test::TrackFormatWord(8000, 2, 16), 2});
  test::MovieWriter writer(sink, params, 5);
  EXPECT_EQ(writer.dataOffset(), 44u + 24u + 24u);
  const std::vector<std::uint8_t> audio = {9, 9, 9, 9};
  const std::vector<std::uint8_t> picture = {1, 2, 3, 4, 5, 6};
  const std::span<const std::uint8_t> onePart[] = {audio};
  // Audio is given for track 0 alone, so the writer has to supply track 1's length word itself.
  for (int k = 0; k < 3; ++k) ASSERT_TRUE(writer.AddFrame(k == 0, onePart, picture));
  ASSERT_TRUE(writer.Finish());
  const std::vector<std::uint8_t>& movie = sink.bytes();

  MovieHeader header{};
  ASSERT_EQ(ReadMovieHeader(movie.data(), 44, &header), FormatProblem::None);
  EXPECT_EQ(header.revision, 'f');
  EXPECT_EQ(header.frameCount, 3u);
  EXPECT_EQ(header.indexedFrames, 5u);
  EXPECT_EQ(header.largestPacket, 4u + 4u + 4u + 6u);  // track 1 has no audio: length 0
  // The stored size leaves out the first 8 bytes of the file.
  EXPECT_EQ(header.remainingSize + 8, movie.size());
  ASSERT_EQ(CheckMovieHeader(header, movie.size()), FormatProblem::None);
  std::vector<std::uint32_t> entries(6);
  for (std::size_t k = 0; k < 6; ++k) entries[k] = GetWord(movie, 68 + 4 * k);
  // Bit 0 of an entry marks a key frame and the rest is the offset, so 92 is stored as 93.
  EXPECT_EQ(entries[0], 92u | 1u);
  EXPECT_EQ(entries[1], 92u + 18u);
  for (std::size_t k = 3; k < 6; ++k) EXPECT_EQ(entries[k], movie.size()) << k;
  EXPECT_EQ(CheckFrameIndex(header, FrameIndex{entries.data(), 5}), FormatProblem::None);

  const FramePacket packet{movie.data() + 92, 18};
  PacketPart first, picturePart;
  ASSERT_TRUE(SplitFramePacket(packet, 2, 0, &first, &picturePart));
  EXPECT_EQ(std::vector<std::uint8_t>(first.bytes, first.bytes + first.size), audio);
  EXPECT_EQ(std::vector<std::uint8_t>(picturePart.bytes, picturePart.bytes + picturePart.size), picture);
}

// A refused frame leaves the writer usable: Finish still succeeds and the count stays at 1.
TEST(MovieWriter, AFullIndexRefusesMoreFrames) {
  test::MemorySink sink;
  test::MovieWriter writer(sink, test::MovieParams{}, 1);
  const std::vector<std::uint8_t> picture(4, 0);
  EXPECT_TRUE(writer.AddFrame(true, {}, picture));
  EXPECT_FALSE(writer.AddFrame(true, {}, picture));
  EXPECT_TRUE(writer.Finish());
  EXPECT_EQ(writer.framesAdded(), 1u);
}

// Bit 0 of an entry is the key mark, so an odd offset would be read as a key frame. Four entries
// put the first packet at 44 + 16 = 60, and a 5-byte picture takes 6 bytes: 60, 66, 72, then 78
// for the end.
TEST(MovieWriter, OddPacketsArePaddedSoOffsetsStayEven) {
  test::MovieParams params;
  std::vector<test::MovieFrame> frames(3);
  for (auto& frame : frames) frame.picture.assign(5, 0xAB);
  const std::vector<std::uint8_t> movie = test::BuildMovie(params, frames);
  ASSERT_FALSE(movie.empty());
  for (std::size_t k = 0; k <= 3; ++k) {
    EXPECT_EQ(GetWord(movie, 44 + 4 * k) & 1u, 0u) << k;
    EXPECT_EQ(GetWord(movie, 44 + 4 * k), 60u + 6u * k) << k;
  }
  EXPECT_EQ(movie[60 + 5], 0u);
}

TEST(MovieWriter, AMemoryPrefixShiftsTheMovieButNotItsOffsets) {
  test::MemorySink sink(std::vector<std::uint8_t>(10, 0xCC));
  test::MovieWriter writer(sink, test::MovieParams{}, 1);
  const std::vector<std::uint8_t> picture(4, 7);
  ASSERT_TRUE(writer.AddFrame(true, {}, picture));
  ASSERT_TRUE(writer.Finish());
  const std::vector<std::uint8_t>& bytes = sink.bytes();
  ASSERT_EQ(bytes.size(), 10u + 52u + 4u);
  EXPECT_EQ(bytes[9], 0xCC);
  EXPECT_EQ(bytes[10], 'Z');
  // The word is found 10 bytes later in the sink, but its offset counts from the movie's own
  // start: 44 + 2 * 4 = 52.
  EXPECT_EQ(GetWord(bytes, 10 + 44), 52u | 1u);
}

}  // namespace
}  // namespace zarn
