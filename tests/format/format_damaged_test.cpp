// Damaged and hostile movies: each is refused with its reason before anything is
// allocated from its counts, both by the table checks an opener makes on bytes it has
// read and by the file inspector.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "format/format.h"
#include "format/format_file.h"
#include "base/memory.h"
#include "tests/format/format_movies.h"
#include "tests/support/movie_writer.h"

namespace zarn {
namespace {

using test::GetWord;
using test::PutWord;
using Bytes = std::vector<std::uint8_t>;

// Six frames, one track: the index sits at 56 (entries 0 to 6) and data starts at 84.
constexpr std::uint32_t kIndex = 56;
// Every call builds the movie anew, so a test can damage its copy freely. The data start of 84 is
// 44 bytes of header, 12 of track arrays (three words for one track) and 28 of index (seven
// entries).
Bytes BaseMovie() {
  const test::MovieParams params = test::OneTrackParams();
  return test::BuildMovie(params, test::PlainFrames(params, 6, 3));
}

// What an opener sees: the header, its checks against what the source holds, then the
// index read from where the layout puts it.
FormatProblem CheckBytes(const Bytes& bytes, std::uint64_t sourceSize) {
  MovieHeader header{};
  // At most the 44 header bytes are offered, and a shorter movie is offered at its real length, so
  // a 20-byte piece reaches the reader as 20 bytes and comes back as Truncated.
  FormatProblem problem = ReadMovieHeader(bytes.data(), static_cast<std::uint32_t>(std::min<std::size_t>(bytes.size(), 44)), &header);
  if (problem == FormatProblem::None) problem = CheckMovieHeader(header, sourceSize);
  // This return has to come before the layout is used: the vector below is sized from the file's
  // own counts. An index count of 0x3FFFFFF0 would otherwise ask for almost 4 GB.
  if (problem != FormatProblem::None) return problem;
  const MovieLayout layout = GetMovieLayout(header);
  std::vector<std::uint32_t> index(layout.indexEntries);
  // The bytes must really hold the whole index, also when the caller passes kUnknownSourceSize.
  // Copying gives the entries aligned storage of their own, which WordsFromFile then converts in
  // place before they are checked.
  std::memcpy(index.data(), bytes.data() + layout.indexOffset, layout.indexBytes);
  WordsFromFile(index.data(), layout.indexEntries);
  // The count passed is that of frames, which is one less than the entries: six frames have seven
  // entries, the last marking where the final packet ends.
  return CheckFrameIndex(header, FrameIndex{index.data(), header.indexedFrames});
}

// One way to spoil a fresh BaseMovie and the problem it must lead to. The function gets the vector
// itself, so it can shorten the movie as well as overwrite a word.
struct DamageCase {
  const char* name;
  std::function<void(Bytes&)> damage;
  FormatProblem expected;
};

// Two tests run this table, one on bytes in memory and one through real files, so a new row has to
// hold for both. Where a change breaks several rules, the expected value is the problem found
// first, which makes these rows also fix the order of the checks.
const std::vector<DamageCase>& DamageCases() {
  // The size field leaves out the movie's first 8 bytes, so 0xFFFFFFF7 ends at 0xFFFFFFFF, the
  // last 32-bit offset, and is just longer than the file, while 0xFFFFFFF8 ends at 2^32. An index
  // count of 0xFFFFFFFF plus its closing entry would wrap to no entries, and 0x15555555 tracks
  // take 12 bytes each, 0xFFFFFFFC in all, which still fits 32 bits. Index entries move by 2
  // because bit 0 is the key flag and not part of the offset.
  static const std::vector<DamageCase> cases = {
      {"intact", [](Bytes&) {}, FormatProblem::None},
      {"empty file", [](Bytes& b) { b.clear(); }, FormatProblem::NotZarn},
      {"three bytes", [](Bytes& b) { b.resize(3); }, FormatProblem::NotZarn},
      {"half a header", [](Bytes& b) { b.resize(20); }, FormatProblem::Truncated},
      {"header only", [](Bytes& b) { b.resize(44); }, FormatProblem::Truncated},
      {"cut inside the index", [](Bytes& b) { b.resize(70); }, FormatProblem::Truncated},
      {"last byte missing", [](Bytes& b) { b.pop_back(); }, FormatProblem::Truncated},
      {"other signature", [](Bytes& b) { std::memcpy(b.data(), "RIFF", 4); }, FormatProblem::NotZarn},
      {"no frames yet", [](Bytes& b) { PutWord(b, test::kFrameCountField, 0); }, FormatProblem::NoFrames},
      {"zero rate denominator", [](Bytes& b) { PutWord(b, test::kRateDenominatorField, 0); },
       FormatProblem::BadFrameRate},
      {"impossible frame rate", [](Bytes& b) { PutWord(b, test::kRateNumeratorField, 0xFFFFFFFFu); },
       FormatProblem::BadFrameRate},
      {"zero width", [](Bytes& b) { PutWord(b, test::kWidthField, 0); }, FormatProblem::BadPictureSize},
      {"huge height", [](Bytes& b) { PutWord(b, test::kHeightField, 0x10000); }, FormatProblem::BadPictureSize},
      {"frame count above the index", [](Bytes& b) { PutWord(b, test::kFrameCountField, 7); },
       FormatProblem::FrameCountAboveIndex},
      {"index larger than the file", [](Bytes& b) { PutWord(b, test::kIndexedFramesField, 0x3FFFFFF0u); },
       FormatProblem::TablesPastEnd},
      {"index count wraps", [](Bytes& b) { PutWord(b, test::kIndexedFramesField, 0xFFFFFFFFu); },
       FormatProblem::TablesPastEnd},
      {"track arrays larger than the file", [](Bytes& b) { PutWord(b, test::kTrackCountField, 0x15555555u); },
       FormatProblem::TablesPastEnd},
      {"track count wraps", [](Bytes& b) { PutWord(b, test::kTrackCountField, 0xFFFFFFFFu); },
       FormatProblem::TablesPastEnd},
      {"movie smaller than its tables", [](Bytes& b) { PutWord(b, test::kRemainingSizeField, 60); },
       FormatProblem::TablesPastEnd},
      {"movie larger than the file", [](Bytes& b) { PutWord(b, test::kRemainingSizeField, 0xFFFFFF00u); },
       FormatProblem::Truncated},
      {"movie end past a 32-bit offset", [](Bytes& b) { PutWord(b, test::kRemainingSizeField, 0xFFFFFFF8u); },
       FormatProblem::MovieTooLarge},
      {"movie end at the last 32-bit offset", [](Bytes& b) { PutWord(b, test::kRemainingSizeField, 0xFFFFFFF7u); },
       FormatProblem::Truncated},
      {"largest packet beyond the data", [](Bytes& b) { PutWord(b, test::kLargestPacketField, 0xFFFFFFFFu); },
       FormatProblem::PacketSizeTooLarge},
      {"largest packet smaller than a packet",
       [](Bytes& b) { PutWord(b, test::kLargestPacketField, GetWord(b, test::kLargestPacketField) - 2); },
       FormatProblem::PacketAboveLargest},
      {"first packet inside the tables", [](Bytes& b) { PutWord(b, kIndex, 44 | 1); },
       FormatProblem::IndexBeforeData},
      {"index decreases",
       [](Bytes& b) { PutWord(b, kIndex + 12, (GetWord(b, kIndex + 8) & ~1u) - 2); },
       FormatProblem::IndexDecreases},
      {"entry past the end", [](Bytes& b) { PutWord(b, kIndex + 12, 0x7FFFFFF0u); }, FormatProblem::IndexPastEnd},
      {"last entry past the end", [](Bytes& b) { PutWord(b, kIndex + 24, GetWord(b, kIndex + 24) + 2); },
       FormatProblem::IndexPastEnd},
      {"movie end before the last packet's",
       [](Bytes& b) { PutWord(b, test::kRemainingSizeField, GetWord(b, test::kRemainingSizeField) - 4); },
       FormatProblem::IndexPastEnd},
  };
  // The table is static, so the reference stays valid after the call.
  return cases;
}

TEST(DamagedMovie, TableChecksRefuseEachDamage) {
  for (const DamageCase& c : DamageCases()) {
    Bytes bytes = BaseMovie();
    // Some damages, such as removing the last byte, are undefined on an empty vector, so a movie
    // that was not built stops the test here.
    ASSERT_FALSE(bytes.empty());
    c.damage(bytes);
    // The size is taken after the damage, so a shortened movie is measured against what is left of
    // it.
    EXPECT_EQ(CheckBytes(bytes, bytes.size()), c.expected) << c.name;
  }
}

// With no source size to compare against, the limit is the end that the movie states for itself,
// its size field plus 8.
TEST(DamagedMovie, WithoutTheSourceSizeTheMoviesOwnSizesStillBoundTheTables) {
  Bytes bytes = BaseMovie();
  PutWord(bytes, test::kIndexedFramesField, 0x3FFFFFF0u);
  EXPECT_EQ(CheckBytes(bytes, kUnknownSourceSize), FormatProblem::TablesPastEnd);
  // The movie is rebuilt so that the index count from the first half cannot hide the packet size
  // problem.
  bytes = BaseMovie();
  PutWord(bytes, test::kLargestPacketField, 0x7FFFFFFFu);
  EXPECT_EQ(CheckBytes(bytes, kUnknownSourceSize), FormatProblem::PacketSizeTooLarge);
}

TEST(DamagedMovie, EntriesBeyondTheFrameCountAreNotUsedSoNotChecked) {
  // A movie still being written: its index is sized for more frames than it holds yet.
  Bytes bytes = BaseMovie();
  // Four frames use entries 0 to 4, where entry 4 closes the last packet. Entry 5 is the first one
  // out of use; its 0 would count as a decrease if it were looked at.
  PutWord(bytes, test::kFrameCountField, 4);
  PutWord(bytes, kIndex + 20, 0);  // entry 5, not yet filled in
  EXPECT_EQ(CheckBytes(bytes, bytes.size()), FormatProblem::None);
}

class InspectFile : public ::testing::Test {
 protected:
  // The running test's name is part of the path, so tests that run at the same time do not share a
  // file. It must be called from inside a test, since GoogleTest has no current test elsewhere and
  // returns null.
  std::string Path(const char* name) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return ::testing::TempDir() + "zarn_format_" + info->name() + "_" + name;
  }
};

TEST_F(InspectFile, RefusesEachDamagedFileWithItsText) {
  for (const DamageCase& c : DamageCases()) {
    Bytes bytes = BaseMovie();
    c.damage(bytes);
    const std::string path = Path("movie.zrn");
    ASSERT_TRUE(test::WriteBytesFile(path, bytes));
    MovieFileInfo info;
    EXPECT_EQ(InspectMovieFile(path.c_str(), 0, &info), c.expected) << c.name;
    // The intact row matters here as well: its text is empty, so a successful inspection has to
    // leave no error text from the row before.
    EXPECT_STREQ(GetLastErrorText(), FormatProblemText(c.expected)) << c.name;
    if (c.expected != FormatProblem::None) {
      // After a refusal the caller is left holding neither tables nor an open file.
      EXPECT_EQ(info.tables, nullptr) << c.name;
      EXPECT_EQ(info.file, platform::kNoFile) << c.name;
    }
    // Closing is done for refused files too, so it has to accept an info that holds nothing. It
    // comes before the removal because Windows does not normally delete a file that is still open.
    CloseMovieFileInfo(&info);
    std::remove(path.c_str());
  }
}

TEST_F(InspectFile, MissingFilesAndDirectoriesCannotBeOpened) {
  MovieFileInfo info;
  EXPECT_EQ(InspectMovieFile(Path("missing.zrn").c_str(), 0, &info), FormatProblem::OpenFailed);
  EXPECT_STREQ(GetLastErrorText(), "Error opening file.");
  const std::string dir = Path("folder.zrn");
  std::filesystem::create_directories(dir);
  // POSIX systems let a directory be opened for reading, so a successful open does not by itself
  // mean there is a file to read.
  EXPECT_EQ(InspectMovieFile(dir.c_str(), 0, &info), FormatProblem::OpenFailed);
  std::filesystem::remove(dir);
}

TEST_F(InspectFile, AMovieInsideAnotherFileCountsFromItsOwnFirstByte) {
  const test::MovieParams params = test::OneTrackParams();
  // The length is not a multiple of 4, so the movie's words lie at unaligned places in the file.
  // The filler byte cannot be taken for the start of a signature.
  const Bytes prefix(1234, 0xEE);
  const std::string path = Path("packed.bin");
  ASSERT_TRUE(test::WriteMovieFile(path, params, test::PlainFrames(params, 6, 3), prefix));
  const Bytes alone = BaseMovie();

  MovieFileInfo info;
  ASSERT_EQ(InspectMovieFile(path.c_str(), prefix.size(), &info), FormatProblem::None);
  EXPECT_EQ(info.movieOffset, 1234u);
  // The file size includes the prefix, while the movie size below does not.
  EXPECT_EQ(info.fileSize, 1234u + alone.size());
  EXPECT_EQ(info.layout.movieSize, alone.size());
  // Index entries count from the movie's first byte: the first packet is at 84 here, though it
  // lies at 1318 in the file.
  EXPECT_EQ(PacketOffset(info.index, 0), 84u);
  EXPECT_EQ(info.tracks.trackId[0], 7u);
  TrackPart parts[1] = {};
  // Frame 5 is the last of the six. The array needs room for one part per track, and the call has
  // to come before the info is closed.
  ASSERT_TRUE(ReadTrackParts(info, 5, parts));
  EXPECT_EQ(parts[0].length, 4u);  // the pcm count word and no blocks
  CloseMovieFileInfo(&info);

  // The file's own first byte is not a movie; an offset past the end holds nothing.
  EXPECT_EQ(InspectMovieFile(path.c_str(), 0, &info), FormatProblem::NotZarn);
  EXPECT_EQ(InspectMovieFile(path.c_str(), 1u << 20, &info), FormatProblem::NotZarn);
  // One byte early, the signature is not where the movie is looked for.
  EXPECT_EQ(InspectMovieFile(path.c_str(), 1233, &info), FormatProblem::NotZarn);
  std::remove(path.c_str());
}

TEST_F(InspectFile, DamagedTrackPartsOfOneFrameShowAsUnreadable) {
  Bytes bytes = BaseMovie();
  // Entry 2 is two words into the index. Its lowest bit is masked off because it is the key flag
  // and would shift the write by a byte.
  const std::uint32_t frame2 = GetWord(bytes, kIndex + 8) & ~1u;
  PutWord(bytes, frame2, 0x10000);  // track 0's length runs past the packet
  const std::string path = Path("parts.zrn");
  ASSERT_TRUE(test::WriteBytesFile(path, bytes));
  MovieFileInfo info;
  // Inspection still succeeds, since it judges the header and the index; the lengths inside a
  // packet are looked at when that frame's parts are read.
  ASSERT_EQ(InspectMovieFile(path.c_str(), 0, &info), FormatProblem::None);
  TrackPart parts[1] = {};
  // The neighbouring frame stays readable, so damage in one packet does not spoil the others.
  EXPECT_TRUE(ReadTrackParts(info, 1, parts));
  EXPECT_FALSE(ReadTrackParts(info, 2, parts));
  EXPECT_FALSE(ReadTrackParts(info, 6, parts));  // no such frame
  CloseMovieFileInfo(&info);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace zarn
