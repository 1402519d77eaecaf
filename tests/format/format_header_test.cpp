/*
 * Checks how the first bytes of a movie become a header, and how the header's counts decide where
 * the tables and the data lie. The tests follow the order an opener has to keep: ReadMovieHeader
 * takes in the 44 bytes, CheckMovieHeader compares them with the source size, and GetMovieLayout
 * then works out the offsets. They also fix which problem is reported when several apply, and how
 * the words of the track arrays are read. Movies come from the test writer and are patched word by
 * word where a field needs a particular value.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "format/format.h"
#include "tests/format/format_movies.h"
#include "tests/support/movie_writer.h"

namespace zarn {
namespace {

using test::GetWord;
using test::PutWord;

// Returns the whole three-frame movie and not just its header. The frame count is overwritten
// after building, so a count of 0 can be tried on a movie that is otherwise complete.
std::vector<std::uint8_t> HeaderOf(char revision, std::uint32_t frameCount = 1) {
  test::MovieParams params = test::OneTrackParams();
  params.revision = revision;
  std::vector<std::uint8_t> movie = test::BuildMovie(params, test::PlainFrames(params, 3));
  PutWord(movie, test::kFrameCountField, frameCount);
  return movie;
}

TEST(ReadMovieHeader, AcceptsTheFourRevisionsAndNothingElse) {
  struct Case {
    const char* signature;
    FormatProblem expected;
  };
  const Case cases[] = {
      {"ZRNf", FormatProblem::None},    {"ZRNg", FormatProblem::None},    {"ZRNh", FormatProblem::None},
      {"ZRNi", FormatProblem::None},    {"ZRNe", FormatProblem::NotZarn}, {"ZRNj", FormatProblem::NotZarn},
      {"zrni", FormatProblem::NotZarn}, {"ZRMi", FormatProblem::NotZarn}, {"ZRNI", FormatProblem::NotZarn},
      {"RIFF", FormatProblem::NotZarn},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes = HeaderOf('i');
    // Four bytes are copied to leave out the string's terminator, which would land in the size
    // field.
    std::memcpy(bytes.data(), c.signature, 4);
    MovieHeader header{};
    EXPECT_EQ(ReadMovieHeader(bytes.data(), 44, &header), c.expected) << c.signature;
  }
}

// Below 4 bytes there is no signature to judge, so the answer is NotZarn. From 4 to 43 bytes a
// good signature gives Truncated, and a bad one still gives NotZarn because it is looked at before
// the length.
TEST(ReadMovieHeader, ShortInputIsNotAMovieOrATruncatedOne) {
  const std::vector<std::uint8_t> bytes = HeaderOf('i');
  MovieHeader header{};
  EXPECT_EQ(ReadMovieHeader(nullptr, 0, &header), FormatProblem::NotZarn);
  EXPECT_EQ(ReadMovieHeader(bytes.data(), 3, &header), FormatProblem::NotZarn);
  EXPECT_EQ(ReadMovieHeader(bytes.data(), 4, &header), FormatProblem::Truncated);
  EXPECT_EQ(ReadMovieHeader(bytes.data(), 43, &header), FormatProblem::Truncated);
  std::vector<std::uint8_t> wrong = bytes;
  wrong[3] = 'x';
  EXPECT_EQ(ReadMovieHeader(wrong.data(), 43, &header), FormatProblem::NotZarn);
}

TEST(ReadMovieHeader, SignatureComesBeforeTheFrameCount) {
  std::vector<std::uint8_t> bytes = HeaderOf('h', 0);
  MovieHeader header{};
  EXPECT_EQ(ReadMovieHeader(bytes.data(), 44, &header), FormatProblem::NoFrames);
  // Now both faults are present, and the signature's has to win; a foreign file should not be
  // reported as a movie without frames.
  bytes[0] = 'X';
  EXPECT_EQ(ReadMovieHeader(bytes.data(), 44, &header), FormatProblem::NotZarn);
}

TEST(ReadMovieHeader, ReadsEveryFieldFromItsOffset) {
  std::vector<std::uint8_t> bytes(44);
  std::memcpy(bytes.data(), "ZRNg", 4);
  // A distinct value in each field, so a swapped pair shows.
  for (std::uint32_t offset = 4; offset < 44; offset += 4) PutWord(bytes, offset, 0x01010101u * offset);
  // The sizes in these fields are far beyond what a movie may have, yet reading succeeds: refusing
  // them is left to CheckMovieHeader. As each value repeats one byte, this test shows offsets and
  // not byte order.
  MovieHeader h{};
  ASSERT_EQ(ReadMovieHeader(bytes.data(), 44, &h), FormatProblem::None);
  EXPECT_EQ(std::string(h.signature, 3), "ZRN");
  EXPECT_EQ(h.revision, 'g');
  EXPECT_EQ(h.remainingSize, 0x04040404u);
  EXPECT_EQ(h.frameCount, 0x08080808u);
  EXPECT_EQ(h.largestPacket, 0x0C0C0C0Cu);
  EXPECT_EQ(h.indexedFrames, 0x10101010u);
  EXPECT_EQ(h.width, 0x14141414u);
  EXPECT_EQ(h.height, 0x18181818u);
  EXPECT_EQ(h.rateNumerator, 0x1C1C1C1Cu);
  EXPECT_EQ(h.rateDenominator, 0x20202020u);
  EXPECT_EQ(h.flags, 0x24242424u);
  EXPECT_EQ(h.trackCount, 0x28282828u);
}

// The revisions 'f' and 'g' get both bits, 'h' keeps one of them and 'i' has none.
TEST(RevisionFlags, EarlyRevisionsSwapChromaOrDecodeTheOldWay) {
  EXPECT_EQ(RevisionFlags('f'), 0x8000u | 0x10000u);
  EXPECT_EQ(RevisionFlags('g'), 0x8000u | 0x10000u);
  EXPECT_EQ(RevisionFlags('h'), 0x8000u);
  EXPECT_EQ(RevisionFlags('i'), 0u);
}

TEST(FormatProblemText, UsesTheSystemsTexts) {
  EXPECT_STREQ(FormatProblemText(FormatProblem::None), "");
  EXPECT_STREQ(FormatProblemText(FormatProblem::OpenFailed), "Error opening file.");
  EXPECT_STREQ(FormatProblemText(FormatProblem::NotZarn), "Not a Zarn file.");
  EXPECT_STREQ(FormatProblemText(FormatProblem::NoFrames),
               "The file doesn't contain any compressed frames yet.");
  EXPECT_STREQ(FormatProblemText(FormatProblem::OutOfMemory), "Out of memory.");
  for (FormatProblem p : {FormatProblem::Truncated, FormatProblem::IndexDecreases, FormatProblem::TablesPastEnd}) {
    // Different kinds of damage share one text for the user, so the detail is where a caller can
    // learn more. Here it just has to be present.
    EXPECT_STREQ(FormatProblemText(p), "The file is damaged.");
    EXPECT_STRNE(FormatProblemDetail(p), "");
  }
}

// The representative movie: its tables end, and its first packet starts, at 8316.
TEST(MovieLayout, RepresentativeMovieStartsItsFirstPacketAt8316) {
  const std::vector<std::uint8_t> movie = test::BuildMovie(test::RepresentativeParams(), test::RepresentativeFrames());
  ASSERT_FALSE(movie.empty());
  MovieHeader h{};
  ASSERT_EQ(ReadMovieHeader(movie.data(), 44, &h), FormatProblem::None);
  ASSERT_EQ(CheckMovieHeader(h, movie.size()), FormatProblem::None);
  const MovieLayout layout = GetMovieLayout(h);
  EXPECT_EQ(layout.trackArraysOffset, 44u);
  // This is the size of one array. The three together take 12 bytes, which is why the index starts
  // at 44 + 12 = 56.
  EXPECT_EQ(layout.trackArrayBytes, 4u);
  EXPECT_EQ(layout.indexOffset, 56u);
  // 2064 frames and the closing entry make 2065 words or 8260 bytes, and 56 + 8260 puts the data
  // at 8316.
  EXPECT_EQ(layout.indexEntries, 2065u);
  EXPECT_EQ(layout.indexBytes, 8260u);
  EXPECT_EQ(layout.dataOffset, 8316u);
  EXPECT_EQ(layout.movieSize, movie.size());
  // The size field leaves out the first 8 bytes, the signature and the field itself.
  EXPECT_EQ(h.remainingSize + 8, movie.size());
  EXPECT_EQ(GetWord(movie, 56), 8316u | 1u);                            // entry 0, a key frame
  EXPECT_EQ(GetWord(movie, 56 + 4 * 2064), h.remainingSize + 8);        // the last entry
  EXPECT_EQ(GetWord(movie, 44 + 4), 0x8000AC44u | 0x40000000u);         // 44100 Hz, 16-bit, playable
  // The first packet is the largest: a length word, 11104 bytes of audio and the picture.
  EXPECT_EQ(h.largestPacket, 4u + 11104u + test::kRepresentativePicture);
}

TEST(MovieLayout, NoTracksPutsTheIndexRightAfterTheHeader) {
  test::MovieParams params;
  const std::vector<std::uint8_t> movie = test::BuildMovie(params, test::PlainFrames(params, 4));
  MovieHeader h{};
  ASSERT_EQ(ReadMovieHeader(movie.data(), 44, &h), FormatProblem::None);
  ASSERT_EQ(CheckMovieHeader(h, movie.size()), FormatProblem::None);
  const MovieLayout layout = GetMovieLayout(h);
  EXPECT_EQ(layout.trackArrayBytes, 0u);
  EXPECT_EQ(layout.indexOffset, 44u);
  // Four frames need five entries, 20 bytes.
  EXPECT_EQ(layout.dataOffset, 44u + 20u);
  // Bit 0 is masked off because the entry also carries the key flag; the offset left is 44 + 20 =
  // 64.
  EXPECT_EQ(GetWord(movie, 44) & ~1u, 64u);
}

// Each array runs over all tracks before the next begins, so with three tracks the formats start
// at word 3 and the ids at word 6. The id of track 1 is word 7, which is 9.
TEST(TrackArrays, ThreeArraysOneAfterTheOther) {
  const std::uint32_t words[] = {100, 200, 300, 0x8000AC44u, 0x40005622u, 0x20002B11u, 5, 9, 2};
  const AudioTrackInfo tracks = TrackArraysAt(words, 3);
  EXPECT_EQ(tracks.trackCount, 3u);
  EXPECT_EQ(tracks.trackBufferSize[2], 300u);
  EXPECT_EQ(tracks.trackFormat[0], 0x8000AC44u);
  EXPECT_EQ(tracks.trackId[1], 9u);
  // Without tracks there is no array to point to, so the pointer is null even though words were
  // passed in.
  EXPECT_EQ(TrackArraysAt(words, 0).trackBufferSize, nullptr);
}

TEST(TrackFormat, RateChannelsBitsAndPlayableBit) {
  const std::uint32_t word = (1u << 31) | (1u << 30) | (1u << 29) | 44100;
  EXPECT_EQ(TrackSampleRate(word), 44100u);
  EXPECT_EQ(TrackChannels(word), 2u);
  EXPECT_EQ(TrackBits(word), 16u);
  EXPECT_TRUE(TrackPlayable(word));
  // 44100 samples of 2 channels and 2 bytes each make 176400. The plain 22050 further down has all
  // the top bits clear, so it is one channel of one byte and its byte rate equals its sample rate.
  EXPECT_EQ(TrackBytesPerSecond(word), 176400u);
  EXPECT_EQ(TrackChannels(22050), 1u);
  EXPECT_EQ(TrackBits(22050), 8u);
  EXPECT_FALSE(TrackPlayable(22050));
  EXPECT_EQ(TrackBytesPerSecond(22050), 22050u);
  // The test writer packs the same word that the readers take apart, so the tracks in built movies
  // mean what their parameters say.
  EXPECT_EQ(test::TrackFormatWord(44100, 2, 16, true), word);
}

}  // namespace
}  // namespace zarn
