/*
 * Checks the arithmetic that turns a frame index into a movie's figures, and the walk that splits
 * a packet into its tracks and picture. The index functions work on raw entries, where bit 0 marks
 * a key frame and one extra entry closes the last packet, and ComputeMovieFigures gathers their
 * results for a header that has been read. A packet walk is started with the track count, hands
 * out the tracks in turn and then the picture, and keeps a damaged flag that tells a normal end
 * from a bad length. Much of the effort goes into limits: wrapping differences, products beyond 32
 * bits, zero rates and ties.
 */
#include <gtest/gtest.h>

#include <vector>

#include "format/format.h"
#include "tests/format/format_movies.h"
#include "tests/support/movie_writer.h"

namespace zarn {
namespace {

TEST(RoundedFps, RoundsHalfUpAndIsAtLeastOne) {
  struct Case {
    std::uint32_t numerator, denominator, expected;
  };
  // 25/2 is 12.5 and goes up to 13, while 1/3 would round to 0 and is lifted to 1. A zero
  // denominator also gives 1 instead of a division by zero. In the last case, adding half the
  // denominator before dividing would wrap in 32 bits.
  const Case cases[] = {{15, 1, 15},   {30000, 1001, 30}, {24000, 1001, 24}, {25, 2, 13}, {5, 2, 3},
                        {29, 2, 15},   {1, 2, 1},         {1, 3, 1},         {0, 1, 1},   {7, 0, 1},
                        {0xFFFFFFFFu, 0xFFFFFFFFu, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(RoundedFps(c.numerator, c.denominator), c.expected) << c.numerator << "/" << c.denominator;
  }
}

TEST(PeakRate, LargestSecondOfRawEntriesAndWhereItStarts) {
  // Offsets 100 110 130 134 164 170, frames 0 and 4 key: the key bits take part, so the
  // second from frame 2 is 165 - 130 = 35 (34 with bit 0 cleared).
  const std::uint32_t entries[] = {101, 110, 130, 134, 165, 170};
  // Five frames at 2 a second give windows from frames 0, 1 and 2, of 29, 24 and 35 bytes. A
  // window from frame 3 would hold 170 - 134 = 36, but it reaches the closing entry and is left
  // out.
  const PeakRate peak = ComputePeakRate(entries, 5, 2);
  EXPECT_EQ(peak.bytes, 35u);
  EXPECT_EQ(peak.frame, 2u);
}

TEST(PeakRate, FirstSecondWinsATie) {
  const std::uint32_t entries[] = {0, 4, 20, 30, 46, 60};
  // The windows hold 20, 26 and 26 bytes. A later window has to be strictly larger to replace the
  // one found, so frame 1 stays.
  const PeakRate peak = ComputePeakRate(entries, 5, 2);
  EXPECT_EQ(peak.bytes, 26u);
  EXPECT_EQ(peak.frame, 1u);
}

TEST(PeakRate, TheLastPacketStartsNoWindowOfItsOwn) {
  // Windows run over i = 0 .. frameCount - r - 1: a huge last packet is not counted.
  const std::uint32_t entries[] = {0, 10, 20, 30, 100000};
  // The windows from frames 0, 1 and 2 hold 10 bytes each, and the tie goes to frame 0.
  const PeakRate peak = ComputePeakRate(entries, 4, 1);
  EXPECT_EQ(peak.bytes, 10u);
  EXPECT_EQ(peak.frame, 0u);
}

TEST(PeakRate, ShortOrSilentMoviesScaleTheirWholeDataToOneSecond) {
  const std::uint32_t two[] = {101, 200, 300};
  // Two frames at 2 a second leave no window, so the whole span is scaled by rate over frames. The
  // key bit takes part here too: the span is 199 and not 200.
  EXPECT_EQ(ComputePeakRate(two, 2, 2).bytes, (300u - 101u) * 2 / 2);
  const std::uint32_t one[] = {8317, 9000};
  const PeakRate single = ComputePeakRate(one, 1, 15);
  // One frame of 683 bytes at 15 a second counts as 10245 bytes.
  EXPECT_EQ(single.bytes, (9000u - 8317u) * 15);
  EXPECT_EQ(single.frame, 0u);
  // Every window is 0 bytes: (140 - 100) x 2 / 4.
  const std::uint32_t flat[] = {100, 100, 100, 100, 140};
  EXPECT_EQ(ComputePeakRate(flat, 4, 2).bytes, 20u);
  // The 64-bit product does not wrap; the figure saturates.
  const std::uint32_t big[] = {0, 0xFFFFFFF0u};
  EXPECT_EQ(ComputePeakRate(big, 1, 10000).bytes, 0xFFFFFFFFu);
}

TEST(PeakRate, AKeyBitOverEmptyPacketsDoesNotWrap) {
  // Empty packets after a key frame: raw entry 1 is one below raw entry 0. That second
  // counts 0 bytes rather than 0xFFFFFFFF, so the fallback figure applies.
  const std::uint32_t entries[] = {100 | 1, 100, 100, 300};
  const PeakRate peak = ComputePeakRate(entries, 3, 1);
  // Both windows come out as 0, so the span of 199 bytes is spread over three frames, which gives
  // 66.
  EXPECT_EQ(peak.bytes, (300u - 101u) / 3);
  EXPECT_EQ(peak.frame, 0u);
}

TEST(KeyFrames, OnlyTheFirstFrameCountEntriesCount) {
  const std::uint32_t entries[] = {1, 3, 5, 6};
  // Entry 3 has bit 0 clear but only closes the third packet, so it must not count as a frame that
  // is not a key frame.
  EXPECT_TRUE(AllKeyFrames(entries, 3));
  EXPECT_FALSE(AllKeyFrames(entries, 4));
  EXPECT_EQ(CountKeyFrames(entries, 4), 3u);
  EXPECT_EQ(CountKeyFrames(entries, 0), 0u);
}

TEST(Averages, DataAfterTheFirstPacketOffsetPerSecondAndPerFrame) {
  // 1000 bytes of remainingSize, first packet at 100 (a key frame), 9 frames at 30000/1001.
  EXPECT_EQ(AverageDataRate(1000, 100 | 1, 9, 30000, 1001), 900ull * 30000 / (9 * 1001));
  // Unlike in the peak rate, the key bit is cleared first: 1000 - 100 = 900 over 9 frames is 100,
  // where 101 would have given 99.
  EXPECT_EQ(AverageFrameSize(1000, 100 | 1, 9), 100u);
  // The first packet can lie at most 8 bytes past remainingSize: no data.
  EXPECT_EQ(AverageDataRate(1000, 1004, 1, 15, 1), 0u);
  // 1000 - 1004 would wrap to a huge unsigned value, so a first packet beyond the size is treated
  // as no data at all.
  EXPECT_EQ(AverageFrameSize(1000, 1004, 1), 0u);
  // 64-bit intermediates and a saturated result.
  EXPECT_EQ(AverageDataRate(0xFFFFFFFFu, 0, 1, 0xFFFFFFFFu, 1), 0xFFFFFFFFu);
  // Data times numerator and frames times denominator are both the square of 0xFFFFFFFF, which
  // just fits 64 bits, so the quotient is exact.
  EXPECT_EQ(AverageDataRate(0xFFFFFFFFu, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu), 1u);
}

TEST(TotalPcmBytes, BytesPerSecondOverTheMoviesLength) {
  // 2064 frames at 15 a second last 137.6 seconds, times 88200 bytes. The length is the frame
  // count times the denominator over the numerator.
  EXPECT_EQ(TotalPcmBytes(88200, 2064, 15, 1), 12136320u);
  EXPECT_EQ(TotalPcmBytes(176400, 1000, 30000, 1001), 5885880u);
  // A zero numerator would be the divisor here, so it gives 0 bytes.
  EXPECT_EQ(TotalPcmBytes(88200, 2064, 0, 1), 0u);
  // A product past 64 bits only comes with a quotient past 32 bits.
  EXPECT_EQ(TotalPcmBytes(262140, 0xFFFFFFFFu, 1, 0xFFFFFFFFu), 0xFFFFFFFFu);
  // The result, 4294901760, lies just under 2^32 and the product before the division just under
  // 2^64, so this must come out exact and not saturated.
  EXPECT_EQ(TotalPcmBytes(262140, 16384, 0xFFFFFFFFu, 0xFFFFFFFFu), 262140u * 16384u);
}

TEST(MovieFigures, RepresentativeMovie) {
  const std::vector<std::uint8_t> movie =
      test::BuildMovie(test::RepresentativeParams(), test::RepresentativeFrames());
  // 8316 bytes of tables, an 11208-byte first packet, 2063 packets of 3944 bytes of
  // which 100 (frames 1000 to 1099) carry 3840 more.
  ASSERT_EQ(movie.size(), 8316u + 11208u + 2063u * 3944u + 100u * 3840u);
  MovieHeader header{};
  ASSERT_EQ(ReadMovieHeader(movie.data(), 44, &header), FormatProblem::None);
  ASSERT_EQ(CheckMovieHeader(header, movie.size()), FormatProblem::None);
  std::vector<std::uint32_t> words(GetMovieLayout(header).indexEntries);
  // The entries start at 56, after the 44-byte header and the three one-word arrays of its single
  // track.
  for (std::size_t k = 0; k < words.size(); ++k) words[k] = test::GetWord(movie, 56 + 4 * k);
  const FrameIndex index{words.data(), header.indexedFrames};
  ASSERT_EQ(CheckFrameIndex(header, index), FormatProblem::None);

  const MovieFigures f = ComputeMovieFigures(header, index);
  EXPECT_EQ(f.roundedFps, 15u);
  // The windows starting at frames 1000 to 1085 all hold 15 of the larger packets and tie at
  // 116760 bytes, so the first is reported. The biggest packet does not decide this: the second
  // from frame 0 has 14 ordinary packets behind it and stays far below.
  EXPECT_EQ(f.peak.bytes, 15u * (4 + 7680 + 100));  // the second from frame 1000
  EXPECT_EQ(f.peak.frame, 1000u);
  EXPECT_FALSE(f.allKeyFrames);
  EXPECT_EQ(f.keyFrames, 1u);
  EXPECT_EQ(f.biggestPacket, 11208u);
  EXPECT_EQ(f.biggestPacketFrame, 0u);
  const std::uint32_t data = header.remainingSize - 8316;
  EXPECT_EQ(data, 8531672u);
  // The multiplication comes before the division. Rounding the frame average first would give 4133
  // x 15 = 61995.
  EXPECT_EQ(f.averageDataRate, 62003u);  // 8531672 x 15 / 2064
  EXPECT_EQ(f.averageFrameSize, 4133u);  // 8531672 / 2064
}

TEST(MovieFigures, AllKeyFramesMovie) {
  test::MovieParams params;
  const std::vector<std::uint8_t> movie = test::BuildMovie(params, test::PlainFrames(params, 5, 1));
  std::vector<std::uint32_t> words(6);
  // These parameters have no tracks, so the index follows the header directly at 44. Five frames
  // need six entries.
  for (std::size_t k = 0; k < 6; ++k) words[k] = test::GetWord(movie, 44 + 4 * k);
  MovieHeader header{};
  ASSERT_EQ(ReadMovieHeader(movie.data(), 44, &header), FormatProblem::None);
  const MovieFigures f = ComputeMovieFigures(header, FrameIndex{words.data(), 5});
  EXPECT_TRUE(f.allKeyFrames);
  EXPECT_EQ(f.keyFrames, 5u);
}

// --- Packet parts ---------------------------------------------------------------------

std::vector<std::uint8_t> Packet(std::initializer_list<std::vector<std::uint8_t>> parts,
                                 const std::vector<std::uint8_t>& picture) {
  std::vector<std::uint8_t> bytes;
  for (const auto& part : parts) {
    // Writing at the current end appends the length word. Each track part gets one, while the
    // picture gets none because it is whatever remains of the packet.
    test::PutWord(bytes, bytes.size(), static_cast<std::uint32_t>(part.size()));
    bytes.insert(bytes.end(), part.begin(), part.end());
  }
  bytes.insert(bytes.end(), picture.begin(), picture.end());
  return bytes;
}

TEST(PacketWalk, TracksInHeaderOrderThenThePicture) {
  // The middle track is empty but still takes up its length word, so skipping it would put the
  // third track out of step. The packet is 8 + 4 + 6 + 6 = 24 bytes.
  const auto bytes = Packet({{'a', 'a', 'a', 'a'}, {}, {'b', 'b'}}, {'p', 'p', 'p', 'p', 'p', 'p'});
  const FramePacket packet{bytes.data(), static_cast<std::uint32_t>(bytes.size())};
  PacketWalk walk = StartPacketWalk(packet, 3);
  PacketPart part;
  ASSERT_TRUE(NextTrackPart(&walk, &part));
  EXPECT_EQ(std::string(part.bytes, part.bytes + part.size), "aaaa");
  ASSERT_TRUE(NextTrackPart(&walk, &part));
  EXPECT_EQ(part.size, 0u);
  ASSERT_TRUE(NextTrackPart(&walk, &part));
  EXPECT_EQ(std::string(part.bytes, part.bytes + part.size), "bb");
  EXPECT_FALSE(NextTrackPart(&walk, &part));
  // The walk returns false both at the end of the tracks and on a bad length; this flag is what
  // separates the two.
  EXPECT_FALSE(walk.damaged);
  ASSERT_TRUE(PicturePart(&walk, &part));
  EXPECT_EQ(std::string(part.bytes, part.bytes + part.size), "pppppp");

  PacketPart audio, picture;
  ASSERT_TRUE(SplitFramePacket(packet, 3, 2, &audio, &picture));
  EXPECT_EQ(std::string(audio.bytes, audio.bytes + audio.size), "bb");
  EXPECT_EQ(picture.size, 6u);
  // A track number beyond the count is not an error: the audio comes back empty and the picture is
  // still found behind all three tracks.
  ASSERT_TRUE(SplitFramePacket(packet, 3, 7, &audio, &picture));  // no such track
  EXPECT_EQ(audio.size, 0u);
  EXPECT_EQ(picture.bytes, bytes.data() + bytes.size() - 6);
}

TEST(PacketWalk, WithoutTracksThePacketIsAllPicture) {
  const std::vector<std::uint8_t> bytes = {1, 2, 3, 4, 5, 6};
  PacketPart audio, picture;
  ASSERT_TRUE(SplitFramePacket({bytes.data(), 6}, 0, 0, &audio, &picture));
  EXPECT_EQ(audio.size, 0u);
  EXPECT_EQ(picture.bytes, bytes.data());
  EXPECT_EQ(picture.size, 6u);
}

TEST(PacketWalk, LengthsPastThePacketMarkItDamaged) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::uint32_t tracks;
    bool ok;
  };
  std::vector<std::uint8_t> huge = Packet({{}}, {});
  // In 32 bits, 4 + 0xFFFFFFFF is 3, which is inside the 4-byte packet. The length therefore has
  // to be compared with the bytes left, not added to the position.
  test::PutWord(huge, 0, 0xFFFFFFFFu);
  std::vector<std::uint8_t> over = Packet({{'a', 'a'}}, {});
  // The packet is 6 bytes, a length word and two bytes of audio, so a length of 3 would end at 7.
  test::PutWord(over, 0, 3);
  const Case cases[] = {
      {"audio fills the packet", Packet({{'a', 'a'}}, {}), 1, true},
      {"length one past the end", over, 1, false},
      {"length that would wrap", huge, 1, false},
      {"no room for a length", {1, 2, 3}, 1, false},
      {"second track missing", Packet({{'a', 'a'}}, {}), 2, false},
      {"empty packet, no tracks", {}, 0, true},
  };
  for (const Case& c : cases) {
    const FramePacket packet{c.bytes.data(), static_cast<std::uint32_t>(c.bytes.size())};
    PacketPart audio, picture;
    EXPECT_EQ(SplitFramePacket(packet, c.tracks, 0, &audio, &picture), c.ok) << c.name;
    // No track has been taken from this walk, so PicturePart has to step over the tracks itself
    // and meets the same bad lengths.
    PacketWalk walk = StartPacketWalk(packet, c.tracks);
    EXPECT_EQ(PicturePart(&walk, &picture), c.ok) << c.name;
    EXPECT_EQ(walk.damaged, !c.ok) << c.name;
  }
}

}  // namespace
}  // namespace zarn
