// The public face, as an embedder uses it: opening from a file, from inside another
// file and from memory, the settings, results and records, the frame loop, pictures,
// conversion, a track's sound, the program's allocator, a sound driver of the
// program's own, and null arguments everywhere.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/api/memory_reader.h"
#include "tests/core/core_test_movies.h"
#include "tests/support/movie_writer.h"
#include "zarn/zarn.h"

namespace zarn {
namespace {

using test::BuildCoreMovie;
using test::MemoryReader;
using test::CoreMovie;
using test::PictureMovie;
using test::SoundMovie;
using test::TempFile;

ZarnOpenSettings Defaults(std::uint32_t flags = ZARN_NO_THREADS) {
  ZarnOpenSettings settings = ZARN_INIT(ZarnOpenSettings);
  settings.flags = flags;
  return settings;
}

// Opens from memory; null (with the failure noted) when it fails.
ZarnMovie* FromMemory(const std::vector<std::uint8_t>& bytes, const ZarnOpenSettings* settings = nullptr) {
  ZarnMovie* movie = reinterpret_cast<ZarnMovie*>(&movie);  // overwritten either way
  const ZarnResult result = ZarnOpenMovieFromMemory(bytes.data(), bytes.size(), settings, &movie);
  EXPECT_EQ(result < 0, movie == nullptr);
  return movie;
}

ZarnMovieInfo InfoOf(const ZarnMovie* movie) {
  ZarnMovieInfo info = ZARN_INIT(ZarnMovieInfo);
  EXPECT_EQ(ZarnGetMovieInfo(movie, &info), ZARN_OK);
  return info;
}

// A movie file on disk, closed and removed with the object.
class MovieOnDisk {
 public:
  // The prefix goes in front of the movie, so the movie starts at offset prefix.size(). The file
  // is closed here, which flushes it before a test opens it by path.
  MovieOnDisk(const std::vector<std::uint8_t>& bytes, const std::vector<std::uint8_t>& prefix = {})
      : file_("api") {
    std::FILE* out = std::fopen(file_.c_str(), "wb");
    if (!prefix.empty()) std::fwrite(prefix.data(), 1, prefix.size(), out);
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
  }
  const char* path() const { return file_.c_str(); }

 private:
  TempFile file_;
};

// The luma, Cb and Cr of frame k of a PictureMovie. Its writer puts 100 + k in the first
// chroma plane and 150 - k in the second; the first is Cr, but Cb in revisions f and g.
void ExpectPictureOfFrame(ZarnMovie* movie, std::uint32_t k, bool swapped) {
  ZarnPicture p = ZARN_INIT(ZarnPicture);
  ASSERT_EQ(ZarnGetPicture(movie, &p), ZARN_OK);
  EXPECT_EQ(p.frame, k + 1);
  EXPECT_EQ(p.luma[0], 20 + 7 * k);
  EXPECT_EQ(p.luma[std::size_t{p.height - 1} * p.lumaPitch + p.width - 1], 20 + 7 * k);
  ASSERT_NE(p.cb, nullptr);
  ASSERT_NE(p.cr, nullptr);
  const std::size_t last = std::size_t{p.chromaHeight - 1} * p.chromaPitch + p.chromaWidth - 1;
  EXPECT_EQ((swapped ? p.cb : p.cr)[0], 100 + k);
  EXPECT_EQ((swapped ? p.cr : p.cb)[last], 150 - k);
}

TEST(ZarnApi, EveryWayOfOpeningShowsTheSamePictures) {
  // Revision 'f' keeps its chroma planes the other way round: the picture tells Cb
  // from Cr all the same.
  for (char revision : {'i', 'f'}) {
    SCOPED_TRACE(std::string("revision ") + revision);
    const std::vector<std::uint8_t> bytes = BuildCoreMovie(PictureMovie(40, 24, 4, revision));
    const std::vector<std::uint8_t> prefix(1234, 0x5A);
    MovieOnDisk plain(bytes);
    MovieOnDisk inside(bytes, prefix);
    const ZarnOpenSettings settings = Defaults();
    ZarnMovie* movies[3] = {};
    ASSERT_EQ(ZarnOpenMovie(plain.path(), &settings, &movies[0]), ZARN_OK) << ZarnGetLastErrorText();
    ASSERT_EQ(ZarnOpenMovieAt(inside.path(), prefix.size(), &settings, &movies[1]), ZARN_OK);
    ASSERT_EQ(ZarnOpenMovieFromMemory(bytes.data(), bytes.size(), &settings, &movies[2]), ZARN_OK);
    for (ZarnMovie* movie : movies) {
      const ZarnMovieInfo info = InfoOf(movie);
      EXPECT_EQ(info.width, 40u);
      EXPECT_EQ(info.height, 24u);
      EXPECT_EQ(info.frameCount, 4u);
      EXPECT_EQ(info.currentFrame, 1u);
      EXPECT_EQ(info.scalingMode, ZARN_SCALE_NONE);
      EXPECT_EQ(info.duration, 266u);  // 4 frames at 15 per second
      // Only the public bits: the library's own working bits stay inside.
      EXPECT_EQ(info.flags & ~(ZARN_NO_THREADS | ZARN_PRELOAD), 0u);
      for (std::uint32_t k = 0; k < 4; ++k) {
        if (k > 0) {
          ASSERT_EQ(ZarnNextFrame(movie), ZARN_OK);
        }
        ASSERT_EQ(ZarnDecodeFrame(movie), ZARN_OK);
        ExpectPictureOfFrame(movie, k, revision == 'f');
      }
      // The last frame: the movie stays there.
      EXPECT_EQ(ZarnNextFrame(movie), ZARN_END_OF_MOVIE);
      EXPECT_EQ(InfoOf(movie).currentFrame, 4u);
      ZarnCloseMovie(movie);
    }
  }
}

TEST(ZarnApi, FailuresAnswerTheirResultAndText) {
  const std::vector<std::uint8_t> bytes = BuildCoreMovie(PictureMovie(16, 16, 2));
  MovieOnDisk plain(bytes);
  std::vector<std::uint8_t> noFrames = bytes;
  test::PutWord(noFrames, test::kFrameCountField, 0);
  std::vector<std::uint8_t> large = bytes;
  test::PutWord(large, 20, 4097);
  test::PutWord(large, 24, 4096);
  ZarnOpenSettings small = ZARN_INIT(ZarnOpenSettings);
  small.maxPicturePixels = 255;
  struct Case {
    const char* what;
    ZarnResult result;
    const char* text;
  };
  ZarnMovie* movie = nullptr;
  const Case cases[] = {
      {"no such file", ZarnOpenMovie("/nonexistent/dir/movie.zrn", nullptr, &movie), "Error opening file."},
      {"no movie at the offset", ZarnOpenMovieAt(plain.path(), 3, nullptr, &movie), "Not a Zarn file."},
      {"cut short", ZarnOpenMovieFromMemory(bytes.data(), bytes.size() - 5, nullptr, &movie), "The file is damaged."},
      {"beyond the default picture limit", ZarnOpenMovieFromMemory(large.data(), large.size(), nullptr, &movie),
       "The picture is larger than the open's limit."},
      {"beyond the open's picture limit", ZarnOpenMovieFromMemory(bytes.data(), bytes.size(), &small, &movie),
       "The picture is larger than the open's limit."},
      {"no frames", ZarnOpenMovieFromMemory(noFrames.data(), noFrames.size(), nullptr, &movie),
       "The file doesn't contain any compressed frames yet."},
  };
  const ZarnResult expected[] = {ZARN_ERROR_OPEN_FILE, ZARN_ERROR_NOT_A_MOVIE, ZARN_ERROR_DAMAGED,
                                 ZARN_ERROR_TOO_LARGE, ZARN_ERROR_TOO_LARGE, ZARN_ERROR_NO_FRAMES};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(cases[i].result, expected[i]) << cases[i].what;
    EXPECT_STREQ(ZarnResultText(cases[i].result), cases[i].text) << cases[i].what;
  }
  EXPECT_EQ(movie, nullptr);
  EXPECT_STREQ(ZarnGetLastErrorText(), "The file doesn't contain any compressed frames yet.");
  EXPECT_EQ(ZarnOpenMovie(nullptr, nullptr, &movie), ZARN_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(ZarnOpenMovieFromMemory(nullptr, 100, nullptr, &movie), ZARN_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(ZarnOpenMovieFromMemory(bytes.data(), bytes.size(), nullptr, nullptr), ZARN_ERROR_INVALID_ARGUMENT);
  EXPECT_STREQ(ZarnResultText(12345), "Unknown result.");
  EXPECT_STREQ(ZarnResultText(ZARN_OK), "Done.");
}

TEST(ZarnApi, TheLastErrorIsEachThreadsOwn) {
  ZarnMovie* movie = nullptr;
  ASSERT_EQ(ZarnOpenMovie("/nonexistent/one.zrn", nullptr, &movie), ZARN_ERROR_OPEN_FILE);
  std::string other;
  std::thread([&] {
    const std::vector<std::uint8_t> junk(100, 7);
    ZarnMovie* m = nullptr;
    EXPECT_EQ(ZarnOpenMovieFromMemory(junk.data(), junk.size(), nullptr, &m), ZARN_ERROR_NOT_A_MOVIE);
    other = ZarnGetLastErrorText();
  }).join();
  EXPECT_EQ(other, "Not a Zarn file.");
  EXPECT_STREQ(ZarnGetLastErrorText(), "Error opening file.");
}

TEST(ZarnApi, VersionsCompareAsNumbers) {
  EXPECT_EQ(ZarnVersionNumber(), ZARN_VERSION_NUMBER);
  EXPECT_EQ(ZARN_MAKE_VERSION(1, 2, 3), 0x010203u);
  EXPECT_LT(ZARN_MAKE_VERSION(1, 9, 9), ZARN_MAKE_VERSION(1, 10, 0));
  EXPECT_EQ(std::string(ZarnVersion()), std::to_string(ZARN_VERSION_MAJOR) + "." +
                                            std::to_string(ZARN_VERSION_MINOR) + "." +
                                            std::to_string(ZARN_VERSION_PATCH));
}

// An older program's record: the same type's first fields, smaller than today's.
struct OldInfo {
  std::uint32_t size;
  std::uint32_t width, height;
  std::uint32_t guard;  // lies where the newer record's next field would be written
};

TEST(ZarnApi, RecordsAreFilledNoFurtherThanTheirSize) {
  const std::vector<std::uint8_t> bytes = BuildCoreMovie(PictureMovie(40, 24, 2));
  ZarnMovie* movie = FromMemory(bytes);
  ASSERT_NE(movie, nullptr);
  // A record not set up (size 0) is refused and left alone.
  ZarnMovieInfo unset{};
  unset.width = 77;
  EXPECT_EQ(ZarnGetMovieInfo(movie, &unset), ZARN_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(unset.width, 77u);
  // A record larger than this library's (a newer program's) is filled as far as the
  // library knows it, and its size stays.
  struct Newer {
    ZarnMovieInfo known;
    std::uint32_t later;
  } newer{};
  newer.known.size = sizeof newer;
  newer.later = 0xABCD;
  ASSERT_EQ(ZarnGetMovieInfo(movie, &newer.known), ZARN_OK);
  EXPECT_EQ(newer.known.size, sizeof newer);
  EXPECT_EQ(newer.known.width, 40u);
  EXPECT_EQ(newer.later, 0xABCDu);
  // Settings longer than this library's: what it knows is taken.
  struct NewerSettings {
    ZarnOpenSettings known;
    std::uint32_t later;
  } settings{};
  settings.known.size = sizeof settings;
  settings.known.scalingMode = ZARN_SCALE_DOUBLE;
  settings.later = 1;
  ZarnMovie* doubled = FromMemory(bytes, &settings.known);
  ASSERT_NE(doubled, nullptr);
  EXPECT_EQ(InfoOf(doubled).width, 80u);
  ZarnCloseMovie(doubled);
  // Settings shorter than the first version are refused.
  ZarnOpenSettings short_settings = ZARN_INIT(ZarnOpenSettings);
  short_settings.size = 8;
  ZarnMovie* none = nullptr;
  EXPECT_EQ(ZarnOpenMovieFromMemory(bytes.data(), bytes.size(), &short_settings, &none), ZARN_ERROR_INVALID_ARGUMENT);
  ZarnCloseMovie(movie);
}

TEST(ZarnApi, NullMoviesAndArgumentsDoNothing) {
  ZarnMovieInfo info = ZARN_INIT(ZarnMovieInfo);
  ZarnPicture picture = ZARN_INIT(ZarnPicture);
  ZarnTrackInfo track = ZARN_INIT(ZarnTrackInfo);
  ZarnPlaybackSummary summary = ZARN_INIT(ZarnPlaybackSummary);
  ZarnRealtimeStats stats = ZARN_INIT(ZarnRealtimeStats);
  ZarnRect rects[ZARN_MAX_CHANGED_RECTS];
  std::uint8_t pixels[64];
  ZarnTrackDecoder* decoder = nullptr;
  const ZarnResult invalid = ZARN_ERROR_INVALID_ARGUMENT;
  EXPECT_EQ(ZarnGetMovieInfo(nullptr, &info), invalid);
  EXPECT_EQ(ZarnGetPicture(nullptr, &picture), invalid);
  EXPECT_EQ(ZarnGetTrackInfo(nullptr, 0, &track), invalid);
  EXPECT_EQ(ZarnGetSummary(nullptr, &summary), invalid);
  EXPECT_EQ(ZarnGetRealtimeStats(nullptr, &stats, 0), invalid);
  EXPECT_EQ(ZarnGetChangedRects(nullptr, 0, rects), 0u);
  EXPECT_EQ(ZarnCopyToSurface(nullptr, pixels, 8, 8, 0, 0, ZARN_RGB24), invalid);
  EXPECT_EQ(ZarnShouldWait(nullptr), 0);
  EXPECT_EQ(ZarnDecodeFrame(nullptr), invalid);
  EXPECT_EQ(ZarnNextFrame(nullptr), invalid);
  EXPECT_EQ(ZarnGoToFrame(nullptr, 3), invalid);
  EXPECT_EQ(ZarnSetPaused(nullptr, 1), invalid);
  EXPECT_EQ(ZarnSetSoundOn(nullptr, 1), invalid);
  EXPECT_EQ(ZarnSeekToFrame(nullptr, 1), invalid);
  EXPECT_EQ(ZarnSeekToTime(nullptr, 1), invalid);
  EXPECT_EQ(ZarnFramePacketIsWhole(nullptr), 0);
  EXPECT_EQ(ZarnFramePictureIsWhole(nullptr), 0);
  EXPECT_EQ(ZarnOpenTrackDecoder(nullptr, 0, &decoder), invalid);
  EXPECT_EQ(decoder, nullptr);
  EXPECT_EQ(ZarnInstallSoundDriver(nullptr, nullptr), invalid);
  ZarnPumpSound(nullptr);
  ZarnCloseMovie(nullptr);
  ZarnCloseTrackDecoder(nullptr);
  ZarnRaiseUnderrun(nullptr);

  const std::vector<std::uint8_t> bytes = BuildCoreMovie(PictureMovie(16, 16, 2));
  ZarnMovie* movie = FromMemory(bytes);
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(ZarnGetMovieInfo(movie, nullptr), invalid);
  EXPECT_EQ(ZarnGetPicture(movie, nullptr), invalid);
  EXPECT_EQ(ZarnGetTrackInfo(movie, 0, &track), ZARN_ERROR_NO_SUCH_TRACK);  // it has no track
  EXPECT_EQ(ZarnOpenTrackDecoder(movie, 0, &decoder), ZARN_ERROR_NO_SUCH_TRACK);
  EXPECT_EQ(ZarnSetSoundOn(movie, 1), ZARN_ERROR_NO_SOUND);
  ZarnCloseMovie(movie);
}

TEST(ZarnApi, SettingsReachTheOpenOfThatMovieAlone) {
  CoreMovie made = SoundMovie(6, 22050, 2, 4);
  made.params.tracks.push_back(made.params.tracks[0]);
  made.params.tracks[0].id = 70;
  made.params.tracks[1].id = 71;
  for (auto& frame : made.sound) frame.push_back(frame[0]);
  const std::vector<std::uint8_t> bytes = BuildCoreMovie(made);

  ZarnOpenSettings settings = Defaults();
  settings.scalingMode = ZARN_SCALE_DOUBLE;
  settings.frameRateNumerator = 25;
  settings.frameRateDenominator = 2;
  settings.flags |= ZARN_CHOOSE_TRACK;
  settings.trackId = 71;
  ZarnMovie* movie = FromMemory(bytes, &settings);
  ASSERT_NE(movie, nullptr) << ZarnGetLastErrorText();
  ZarnMovieInfo info = InfoOf(movie);
  EXPECT_EQ(info.width, 2 * info.codedWidth);
  EXPECT_EQ(info.height, 2 * info.codedHeight);
  EXPECT_EQ(info.scalingMode, ZARN_SCALE_DOUBLE);
  EXPECT_EQ(info.rateNumerator, 25u);
  EXPECT_EQ(info.rateDenominator, 2u);
  EXPECT_EQ(info.movieRateNumerator, made.params.rateNumerator);
  EXPECT_EQ(info.trackCount, 2u);
  ZarnTrackInfo track = ZARN_INIT(ZarnTrackInfo);
  ASSERT_EQ(ZarnGetTrackInfo(movie, 1, &track), ZARN_OK);
  EXPECT_EQ(track.id, 71u);
  EXPECT_EQ(track.sampleRate, 22050u);
  EXPECT_EQ(track.channels, 1u);
  EXPECT_EQ(track.bits, 16u);
  EXPECT_EQ(track.playable, 1u);

  // Another movie opened meanwhile, without settings, plays as it is.
  ZarnMovie* plain = FromMemory(bytes);
  ASSERT_NE(plain, nullptr);
  info = InfoOf(plain);
  EXPECT_EQ(info.width, info.codedWidth);
  EXPECT_EQ(info.rateNumerator, made.params.rateNumerator);
  ZarnCloseMovie(plain);
  ZarnCloseMovie(movie);

  // Values out of range are refused.
  for (const auto& change : {+[](ZarnOpenSettings& s) { s.flags |= 0x40000000u; },
                             +[](ZarnOpenSettings& s) { s.scalingMode = 8; },
                             +[](ZarnOpenSettings& s) { s.frameRateNumerator = 25; }}) {
    ZarnOpenSettings bad = Defaults();
    change(bad);
    ZarnMovie* none = nullptr;
    EXPECT_EQ(ZarnOpenMovieFromMemory(bytes.data(), bytes.size(), &bad, &none), ZARN_ERROR_INVALID_ARGUMENT);
  }
  settings = Defaults(ZARN_NO_THREADS | ZARN_AS_FAST_AS_POSSIBLE);
  movie = FromMemory(bytes, &settings);
  ASSERT_NE(movie, nullptr);
  info = InfoOf(movie);
  EXPECT_EQ(info.rateNumerator, 0u);
  EXPECT_NE(info.flags & ZARN_AS_FAST_AS_POSSIBLE, 0u);
  ZarnCloseMovie(movie);
}

TEST(ZarnApi, ConversionMatchesThePictureAndStaysInsideTheDestination) {
  const std::vector<std::uint8_t> bytes = BuildCoreMovie(PictureMovie(24, 16, 2));
  ZarnMovie* movie = FromMemory(bytes);
  ASSERT_NE(movie, nullptr);
  ASSERT_EQ(ZarnDecodeFrame(movie), ZARN_OK);
  std::vector<std::uint8_t> rgb(24 * 16 * 3, 0);
  // Gray pixels of luma 20 (frame 1): (20 - 16) x 255 / 219 = 4 in every channel.
  EXPECT_EQ(ZarnCopyToSurface(movie, rgb.data(), 24 * 3, 16, 0, 0, ZARN_RGB24 | ZARN_GRAYSCALE), ZARN_OK);
  for (std::uint8_t value : rgb) ASSERT_EQ(value, 4);
  ZarnRect rects[ZARN_MAX_CHANGED_RECTS];
  ASSERT_EQ(ZarnGetChangedRects(movie, 0, rects), 1u);
  EXPECT_EQ(rects[0].x, 0u);
  EXPECT_EQ(rects[0].y, 0u);
  EXPECT_EQ(rects[0].width, 24u);
  EXPECT_EQ(rects[0].height, 16u);
  // Places where the picture does not fit are refused, and nothing is written.
  std::fill(rgb.begin(), rgb.end(), 0xEE);
  struct Place {
    std::ptrdiff_t pitch;
    std::uint32_t rows, x, y, format;
  };
  const Place misfits[] = {{24 * 3, 15, 0, 0, ZARN_RGB24}, {24 * 3, 16, 0, 1, ZARN_RGB24},
                           {24 * 3, 16, 1, 0, ZARN_RGB24}, {24 * 3 - 1, 16, 0, 0, ZARN_RGB24},
                           {24 * 3, 16, 0, 0, ZARN_BGRX32}, {-24 * 3 + 1, 16, 0, 0, ZARN_RGB24},
                           {24 * 3, 16, 0, 0, 0}};
  for (const Place& p : misfits) {
    EXPECT_EQ(ZarnCopyToSurface(movie, rgb.data(), p.pitch, p.rows, p.x, p.y, p.format | ZARN_COPY_WHOLE_FRAME),
              ZARN_ERROR_INVALID_ARGUMENT);
  }
  for (std::uint8_t value : rgb) ASSERT_EQ(value, 0xEE);
  // A bottom-up destination of the right size is fine.
  EXPECT_EQ(ZarnCopyToSurface(movie, rgb.data(), -24 * 3, 16, 0, 0, ZARN_RGB24 | ZARN_COPY_WHOLE_FRAME), ZARN_OK);
  ZarnCloseMovie(movie);
}

TEST(ZarnApi, SeeksReachAnyFrameByNumberOrTime) {
  // Every frame of this movie is painted whole in a colour of its own; the seek's
  // exactness on frames built on the ones before them is the core's to prove.
  const std::vector<std::uint8_t> bytes = BuildCoreMovie(PictureMovie(40, 24, 12));
  ZarnMovie* movie = FromMemory(bytes);
  ASSERT_NE(movie, nullptr);
  ASSERT_EQ(ZarnSeekToFrame(movie, 9), ZARN_OK);
  ExpectPictureOfFrame(movie, 8, false);
  EXPECT_EQ(ZarnDecodeFrame(movie), ZARN_OK);  // frame 9 is decoded already
  ZarnRect rects[ZARN_MAX_CHANGED_RECTS];
  ASSERT_EQ(ZarnGetChangedRects(movie, 0, rects), 1u);  // the whole picture
  EXPECT_EQ(rects[0].width, 40u);
  EXPECT_EQ(rects[0].height, 24u);
  ASSERT_EQ(ZarnSeekToTime(movie, 200), ZARN_OK);  // 15 fps: frame 4 from 200 ms
  ExpectPictureOfFrame(movie, 3, false);
  ASSERT_EQ(ZarnSeekToTime(movie, 60000), ZARN_OK);  // past the end: the last frame
  ExpectPictureOfFrame(movie, 11, false);
  EXPECT_EQ(ZarnNextFrame(movie), ZARN_END_OF_MOVIE);
  ASSERT_EQ(ZarnSeekToFrame(movie, 1), ZARN_OK);  // and again from the start
  ExpectPictureOfFrame(movie, 0, false);
  ZarnCloseMovie(movie);
}

// Thirty frames of 2 KB or more: far more than the read-ahead ring of the reader tests.
std::vector<std::uint8_t> LargerMovie() {
  CoreMovie made = PictureMovie(40, 24, 30);
  made.padding = 2000;
  return BuildCoreMovie(made);
}

TEST(ZarnApi, AProgramsReaderFeedsTheReadAheadRing) {
  const std::vector<std::uint8_t> bytes = LargerMovie();
  for (const std::uint32_t flags : {0u, static_cast<std::uint32_t>(ZARN_NO_THREADS)}) {
    SCOPED_TRACE(flags ? "without threads" : "with the reading thread");
    MemoryReader memory;
    memory.bytes = &bytes;
    memory.pieces = 1000;  // it answers in pieces, as a network stream would
    memory.knowsSize = flags == 0;
    const ZarnReader reader = memory.Record();
    ZarnOpenSettings settings = Defaults(flags);
    settings.readBufferSize = 8192;  // a ring smaller than the movie, so it is read as it plays
    ZarnMovie* movie = nullptr;
    ASSERT_EQ(ZarnOpenMovieWithReader(&reader, &settings, &movie), ZARN_OK) << ZarnGetLastErrorText();
    EXPECT_EQ(InfoOf(movie).flags & ZARN_PRELOAD, 0u);
    std::uint32_t k = 0;
    do {
      ASSERT_EQ(ZarnDecodeFrame(movie), ZARN_OK);
      ExpectPictureOfFrame(movie, k++, false);
    } while (ZarnNextFrame(movie) == ZARN_OK);
    EXPECT_EQ(k, 30u);
    ASSERT_EQ(ZarnSeekToFrame(movie, 7), ZARN_OK);  // back through the ring
    ExpectPictureOfFrame(movie, 6, false);
    EXPECT_GT(memory.blockReads.load(), 0);
    EXPECT_EQ(memory.closes.load(), 0);
    ZarnCloseMovie(movie);
    EXPECT_EQ(memory.closes.load(), 1);
  }
}

TEST(ZarnApi, AProgramsReaderThatFailsEndsTheMovieOrItsOpen) {
  const std::vector<std::uint8_t> bytes = LargerMovie();
  ZarnOpenSettings settings = Defaults();
  settings.readBufferSize = 4096;
  // Reads fail half-way through: the frames up to there play, then the data has ended.
  {
    MemoryReader memory;
    memory.bytes = &bytes;
    memory.failReadsFrom = bytes.size() / 2;
    const ZarnReader reader = memory.Record();
    ZarnMovie* movie = nullptr;
    ASSERT_EQ(ZarnOpenMovieWithReader(&reader, &settings, &movie), ZARN_OK);
    ZarnResult result = ZARN_OK;
    std::uint32_t decoded = 0;
    do {
      result = ZarnDecodeFrame(movie);
      if (result == ZARN_OK) ++decoded;
    } while (result == ZARN_OK && ZarnNextFrame(movie) == ZARN_OK);
    EXPECT_EQ(result, ZARN_ERROR_READ);
    EXPECT_GT(decoded, 5u);
    EXPECT_LT(decoded, 30u);
    EXPECT_EQ(ZarnSeekToFrame(movie, 2), ZARN_ERROR_READ);
    ZarnCloseMovie(movie);
    EXPECT_EQ(memory.closes.load(), 1);
  }
  // The open fails on bytes that are not a movie, and gives the reader back.
  {
    const std::vector<std::uint8_t> junk(500, 3);
    MemoryReader memory;
    memory.bytes = &junk;
    const ZarnReader reader = memory.Record();
    ZarnMovie* movie = nullptr;
    EXPECT_EQ(ZarnOpenMovieWithReader(&reader, &settings, &movie), ZARN_ERROR_NOT_A_MOVIE);
    EXPECT_EQ(movie, nullptr);
    EXPECT_EQ(memory.closes.load(), 1);
    // A movie cut short at its size is damaged; one whose reader cannot seek, too.
    memory.closes = 0;
    const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + 60);
    memory.bytes = &cut;
    EXPECT_EQ(ZarnOpenMovieWithReader(&reader, &settings, &movie), ZARN_ERROR_DAMAGED);
    EXPECT_EQ(memory.closes.load(), 1);
    memory.bytes = &bytes;
    memory.failSeeks = true;
    EXPECT_EQ(ZarnOpenMovieWithReader(&reader, &settings, &movie), ZARN_ERROR_OPEN_FILE);
    EXPECT_EQ(memory.closes.load(), 2);
  }
  // A reader without its functions is refused and not called at all.
  {
    MemoryReader memory;
    memory.bytes = &bytes;
    ZarnReader reader = memory.Record();
    reader.seek = nullptr;
    ZarnMovie* movie = nullptr;
    EXPECT_EQ(ZarnOpenMovieWithReader(&reader, &settings, &movie), ZARN_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(ZarnOpenMovieWithReader(nullptr, &settings, &movie), ZARN_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(memory.reads.load(), 0);
    EXPECT_EQ(memory.closes.load(), 0);
  }
}

// An allocator that counts what it hands out and can be told to run dry.
struct CountingAllocator {
  std::map<void*, std::size_t> live;
  std::size_t calls = 0;
  std::size_t failFrom = ~std::size_t{0};  // the call that fails first

  static void* Allocate(void* context, std::size_t bytes) {
    auto* self = static_cast<CountingAllocator*>(context);
    if (self->calls++ >= self->failFrom) return nullptr;
    void* block = ::operator new(bytes);
    self->live[block] = bytes;
    return block;
  }
  static void Release(void* context, void* block) {
    auto* self = static_cast<CountingAllocator*>(context);
    EXPECT_EQ(self->live.erase(block), 1u) << "a block the allocator never gave";
    ::operator delete(block);
  }
  ZarnAllocator Record() {
    ZarnAllocator record = ZARN_INIT(ZarnAllocator);
    record.allocate = Allocate;
    record.release = Release;
    record.context = this;
    return record;
  }
};

int Discard(void*, const std::int16_t*, std::uint32_t) { return 1; }

TEST(ZarnApi, TheProgramsAllocatorTakesEverythingForTheMovie) {
  const CoreMovie made = SoundMovie(8, 22050, 2, 3);
  const std::vector<std::uint8_t> bytes = BuildCoreMovie(made);
  MovieOnDisk file(bytes);
  CountingAllocator counting;
  const ZarnAllocator allocator = counting.Record();
  ZarnOpenSettings settings = Defaults();
  settings.allocator = &allocator;
  settings.scalingMode = ZARN_SCALE_DOUBLE_HEIGHT;  // conversion scratch lines too
  ZarnMovie* movie = nullptr;
  ASSERT_EQ(ZarnOpenMovie(file.path(), &settings, &movie), ZARN_OK) << ZarnGetLastErrorText();
  const std::size_t atOpen = counting.live.size();
  const std::size_t callsToOpen = counting.calls;
  EXPECT_GE(atOpen, 3u);  // the public movie, its conversion context, the movie's blocks
  ZarnTrackDecoder* decoder = nullptr;
  ASSERT_EQ(ZarnOpenTrackDecoder(movie, 0, &decoder), ZARN_OK);
  EXPECT_EQ(counting.live.size(), atOpen + 2);
  const ZarnMovieInfo info = InfoOf(movie);
  std::vector<std::uint8_t> pixels(std::size_t{info.width} * info.height * 4);
  for (std::uint32_t f = 1; f <= info.frameCount; ++f) {
    ASSERT_EQ(ZarnDecodeFrame(movie), ZARN_OK);
    ASSERT_GE(ZarnCopyToSurface(movie, pixels.data(), info.width * 4, info.height, 0, 0, ZARN_BGRX32), 0);
    ASSERT_GE(ZarnDecodeTrackPart(decoder, movie, Discard, nullptr), 0);
    ZarnNextFrame(movie);
  }
  const std::size_t playing = counting.live.size();
  ZarnCloseTrackDecoder(decoder);
  ZarnCloseMovie(movie);
  EXPECT_TRUE(counting.live.empty()) << counting.live.size() << " blocks left";
  EXPECT_GE(playing, atOpen + 2);  // the scratch lines came from it as well

  // Running dry at any point of the open fails it cleanly, with everything given back.
  // (No sound driver is installed yet: a sound ring that cannot be had would only make
  // the movie silent.)
  for (std::size_t fail = 0; fail <= callsToOpen; ++fail) {
    CountingAllocator dry;
    dry.failFrom = fail;
    const ZarnAllocator record = dry.Record();
    settings.allocator = &record;
    ZarnMovie* none = nullptr;
    EXPECT_EQ(ZarnOpenMovie(file.path(), &settings, &none), fail < callsToOpen ? ZARN_ERROR_OUT_OF_MEMORY : ZARN_OK)
        << "failing from call " << fail;
    ZarnCloseMovie(none);
    EXPECT_TRUE(dry.live.empty());
  }
}

// What Collect gathers, and the size at which it asks the decoder to stop; the default is too
// large for these small tracks to reach.
struct Collected {
  std::vector<std::uint8_t> bytes;
  std::uint32_t stopAfter = 0xFFFFFFFFu;
};

// The length is in bytes although the samples are 16-bit, hence the byte pointer. Data is added
// before the limit is tested, so the total may pass stopAfter: with a limit of 1, the first
// non-empty piece is kept whole and the answer is 0, stop.
int Collect(void* context, const std::int16_t* samples, std::uint32_t bytes) {
  auto* c = static_cast<Collected*>(context);
  const auto* p = reinterpret_cast<const std::uint8_t*>(samples);
  c->bytes.insert(c->bytes.end(), p, p + bytes);
  return c->bytes.size() < c->stopAfter ? 1 : 0;
}

TEST(ZarnApi, ATrackDecoderGivesEveryPcmByteOfTheTrack) {
  const CoreMovie made = SoundMovie(8, 11025, 2, 5, true, true);
  const std::vector<std::uint8_t> bytes = BuildCoreMovie(made);
  ZarnMovie* movie = FromMemory(bytes);
  ASSERT_NE(movie, nullptr);
  ZarnTrackDecoder* decoder = nullptr;
  ASSERT_EQ(ZarnOpenTrackDecoder(movie, 0, &decoder), ZARN_OK);
  Collected all;
  for (std::uint32_t f = 1; f <= 8; ++f) {
    if (f > 1) ZarnNextFrame(movie);
    EXPECT_EQ(ZarnFramePacketIsWhole(movie), 1);
    ASSERT_EQ(ZarnDecodeTrackPart(decoder, movie, Collect, &all), ZARN_OK);
  }
  EXPECT_EQ(all.bytes, test::ExpectedTrackPcm(made, 0));

  // A sink that stops is told apart from damage.
  ZarnCloseTrackDecoder(decoder);
  ASSERT_EQ(ZarnOpenTrackDecoder(movie, 0, &decoder), ZARN_OK);
  ZarnGoToFrame(movie, 1);
  Collected some;
  some.stopAfter = 1;
  EXPECT_EQ(ZarnDecodeTrackPart(decoder, movie, Collect, &some), ZARN_STOPPED);
  ZarnCloseTrackDecoder(decoder);
  ZarnCloseMovie(movie);
}

TEST(ZarnApi, ADamagedPacketIsReported) {
  CoreMovie made = SoundMovie(3, 22050, 1, 2);
  std::vector<std::uint8_t> bytes = BuildCoreMovie(made);
  // Frame 2's track part now claims more bytes than its packet holds.
  const std::uint32_t indexAt = test::kHeaderBytes + 3 * 4;  // after one track's three words
  std::uint32_t entry = 0;
  std::memcpy(&entry, bytes.data() + indexAt + 4, 4);
  const std::uint32_t packet = entry & ~1u;
  const std::uint32_t huge = 0x7FFFFFFF;
  std::memcpy(bytes.data() + packet, &huge, 4);
  ZarnMovie* movie = FromMemory(bytes);
  ASSERT_NE(movie, nullptr);
  ZarnTrackDecoder* decoder = nullptr;
  ASSERT_EQ(ZarnOpenTrackDecoder(movie, 0, &decoder), ZARN_OK);
  Collected all;
  EXPECT_EQ(ZarnFramePacketIsWhole(movie), 1);
  EXPECT_EQ(ZarnDecodeTrackPart(decoder, movie, Collect, &all), ZARN_OK);
  EXPECT_EQ(ZarnDecodeFrame(movie), ZARN_OK);
  EXPECT_EQ(ZarnFramePictureIsWhole(movie), 1);
  ZarnNextFrame(movie);
  EXPECT_EQ(ZarnFramePacketIsWhole(movie), 0);
  EXPECT_EQ(ZarnDecodeTrackPart(decoder, movie, Collect, &all), ZARN_ERROR_DAMAGED);
  EXPECT_EQ(ZarnDecodeFrame(movie), ZARN_OK);
  EXPECT_EQ(ZarnFramePictureIsWhole(movie), 0);
  ZarnCloseTrackDecoder(decoder);
  ZarnCloseMovie(movie);
}

// Whatever PCM count a part declares, it hands over no more than its track's buffer
// size (3840 bytes here) nor, past its blocks, more silence than fills the frame's time.
TEST(ZarnApi, ATrackPartHandsOverNoMoreThanItsBufferAndFrameHold) {
  struct Case {
    std::uint32_t framesPerSecond;
    std::uint32_t declared;  // frame 2's part holds one block of 1920 bytes
    std::size_t handedOver;
    ZarnResult result;
  };
  const Case cases[] = {
      {15, 1920, 1920, ZARN_OK},
      {1, 3000, 3000, ZARN_ERROR_DAMAGED},         // blocks run out: silence to the count
      {1, 0xFFFFFFF0u, 3840, ZARN_ERROR_DAMAGED},  // a second's time, but the buffer holds less
      {1, 0x40000000u, 3840, ZARN_ERROR_DAMAGED},
      {15, 0xFFFFFFF0u, 2940, ZARN_ERROR_DAMAGED},  // the buffer holds more than the frame's time
      {30, 0xFFFFFFF0u, 1920, ZARN_ERROR_DAMAGED},  // the blocks alone outlast the frame
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.framesPerSecond) + " fps, declared " + std::to_string(c.declared));
    CoreMovie made = SoundMovie(3, 22050, 1, 2);
    made.params.rateNumerator = c.framesPerSecond;
    made.params.rateDenominator = 1;
    const std::vector<std::uint8_t> pcm = test::ExpectedTrackPcm(made, 0);
    std::vector<std::uint8_t> bytes = BuildCoreMovie(made);
    const std::uint32_t indexAt = test::kHeaderBytes + 3 * 4;  // after one track's three words
    std::uint32_t entry = 0;
    std::memcpy(&entry, bytes.data() + indexAt + 4, 4);
    std::memcpy(bytes.data() + (entry & ~1u) + 4, &c.declared, 4);  // the part's PCM count
    ZarnMovie* movie = FromMemory(bytes);
    ASSERT_NE(movie, nullptr);
    ZarnTrackDecoder* decoder = nullptr;
    ASSERT_EQ(ZarnOpenTrackDecoder(movie, 0, &decoder), ZARN_OK);
    Collected first;
    ASSERT_EQ(ZarnDecodeTrackPart(decoder, movie, Collect, &first), ZARN_OK);
    ZarnNextFrame(movie);
    Collected second;
    EXPECT_EQ(ZarnDecodeTrackPart(decoder, movie, Collect, &second), c.result);
    std::vector<std::uint8_t> expected(pcm.begin() + 3840, pcm.begin() + 3840 + 1920);
    expected.resize(c.handedOver, 0);
    EXPECT_EQ(second.bytes, expected);
    ZarnCloseTrackDecoder(decoder);
    ZarnCloseMovie(movie);
  }
}

TEST(ZarnApi, PulledSoundIsTheTracksAndTimesTheFrames) {
  // One block of sound (1920 bytes at 22050 Hz) a frame, at the frame rate that makes
  // that the sound of one frame's time (44100 / 1920 frames a second); the first packet
  // carries five frames' more, as a lead.
  CoreMovie made = SoundMovie(45, 22050, 1, 6);
  made.params.rateNumerator = 735;
  made.params.rateDenominator = 32;
  constexpr std::size_t kFrameBytes = 1920;
  const std::vector<std::uint8_t> bytes = BuildCoreMovie(made);
  const std::vector<std::uint8_t> pcm = test::ExpectedTrackPcm(made, 0);
  const ZarnOpenSettings settings = Defaults(ZARN_NO_THREADS | ZARN_PULL_SOUND);
  ZarnMovie* movie = FromMemory(bytes, &settings);
  ASSERT_NE(movie, nullptr) << ZarnGetLastErrorText();
  const ZarnMovieInfo info = InfoOf(movie);
  EXPECT_EQ(info.soundTrack, 0);
  EXPECT_EQ(info.soundRate, 22050u);
  EXPECT_EQ(info.soundChannels, 1u);
  EXPECT_EQ(info.soundBits, 16u);

  // The mixer takes 20 ms at a time; the frames follow the sound it took, with no
  // clock of the program's.
  std::vector<std::uint8_t> heard;
  std::vector<std::uint8_t> buffer(882);
  std::uint32_t decoded = 0;
  bool ended = false;
  for (int turn = 0; turn < 400 && !ended; ++turn) {
    while (!ZarnShouldWait(movie)) {
      ASSERT_EQ(ZarnDecodeFrame(movie), ZARN_OK);
      ++decoded;
      if (ZarnNextFrame(movie) == ZARN_END_OF_MOVIE) {
        ended = true;
        break;
      }
    }
    ZarnPumpSound(movie);
    const ZarnResult given = ZarnReadSound(movie, buffer.data(), 882);
    ASSERT_GE(given, 0);
    heard.insert(heard.end(), buffer.begin(), buffer.begin() + given);
    // Pictures keep to the sound: frame f is decoded once the sound of its time was taken.
    if (!heard.empty() && !ended) {
      const std::size_t due = heard.size() / kFrameBytes + 1;
      EXPECT_LE(decoded, due + 1) << "after " << heard.size() << " bytes";
      EXPECT_GE(decoded + 1, due) << "after " << heard.size() << " bytes";
    }
  }
  EXPECT_TRUE(ended);
  EXPECT_EQ(decoded, 45u);
  // What the mixer heard is the track, from its first sample on.
  ASSERT_GT(heard.size(), 20000u);
  ASSERT_LE(heard.size(), pcm.size());
  EXPECT_TRUE(std::equal(heard.begin(), heard.end(), pcm.begin()));

  ZarnSetPaused(movie, 1);
  EXPECT_EQ(ZarnReadSound(movie, buffer.data(), 882), 0);  // paused: silence
  for (std::uint8_t b : buffer) ASSERT_EQ(b, 0);
  ZarnCloseMovie(movie);

  // Without the flag, or with no track to play, there is nothing to pull.
  movie = FromMemory(bytes);
  EXPECT_EQ(ZarnReadSound(movie, buffer.data(), 882), ZARN_ERROR_NO_SOUND);
  ZarnCloseMovie(movie);
  const ZarnOpenSettings silent = Defaults(ZARN_NO_THREADS | ZARN_PULL_SOUND | ZARN_NO_SOUND);
  movie = FromMemory(bytes, &silent);
  EXPECT_EQ(ZarnReadSound(movie, buffer.data(), 882), ZARN_ERROR_NO_SOUND);
  ASSERT_EQ(ZarnDecodeFrame(movie), ZARN_OK);
  ZarnCloseMovie(movie);
}

std::uint32_t ProgramClock(void* context) { return *static_cast<std::uint32_t*>(context); }

TEST(ZarnApi, AProgramsClockTimesTheFrames) {
  const std::vector<std::uint8_t> bytes = BuildCoreMovie(PictureMovie(16, 16, 10));
  std::uint32_t now = 5000;
  ZarnOpenSettings settings = Defaults();
  settings.clock = ProgramClock;
  settings.clockContext = &now;
  ZarnMovie* movie = FromMemory(bytes, &settings);
  ASSERT_NE(movie, nullptr);
  ASSERT_EQ(ZarnDecodeFrame(movie), ZARN_OK);  // the clock is anchored at 5000
  ASSERT_EQ(ZarnNextFrame(movie), ZARN_OK);
  now = 5065;
  EXPECT_EQ(ZarnShouldWait(movie), 1);  // frame 2 is due 66 ms on (15 a second)
  now = 5066;
  EXPECT_EQ(ZarnShouldWait(movie), 0);
  // A pause stops the frames whatever the clock does.
  ZarnSetPaused(movie, 1);
  now = 9000;
  EXPECT_EQ(ZarnShouldWait(movie), 1);
  ZarnCloseMovie(movie);
}

TEST(ZarnApi, AMixerThatRunsAheadOfTheSoundGetsSilenceAndTheMovieReprimes) {
  const CoreMovie made = SoundMovie(45, 22050, 1, 6);
  const std::vector<std::uint8_t> bytes = BuildCoreMovie(made);
  const ZarnOpenSettings settings = Defaults(ZARN_NO_THREADS | ZARN_PULL_SOUND);
  ZarnMovie* movie = FromMemory(bytes, &settings);
  ASSERT_NE(movie, nullptr);
  std::vector<std::uint8_t> buffer(1 << 16, 0x55);
  for (int frame = 0; frame < 5; ++frame) {
    ASSERT_EQ(ZarnDecodeFrame(movie), ZARN_OK);
    ZarnPumpSound(movie);
    ZarnNextFrame(movie);
  }
  // Far more than is queued: the rest is silence, and the movie learns of the underrun.
  const ZarnResult given = ZarnReadSound(movie, buffer.data(), static_cast<std::uint32_t>(buffer.size()));
  ASSERT_GT(given, 0);
  ASSERT_LT(given, static_cast<ZarnResult>(buffer.size()));
  for (std::size_t i = static_cast<std::size_t>(given); i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0);
  ASSERT_EQ(ZarnDecodeFrame(movie), ZARN_OK);
  ZarnNextFrame(movie);
  ZarnPlaybackSummary summary = ZARN_INIT(ZarnPlaybackSummary);
  ZarnGetSummary(movie, &summary);
  EXPECT_EQ(summary.soundSkips, 1u);
  ZarnCloseMovie(movie);
}

// A sound driver of the program's own, in plain C terms: one region, taken whole.
std::uint8_t ownRegion[1024];
std::vector<std::uint8_t> ownPlayed;
std::uint32_t opened = 0;
std::uint32_t ownTotal = 0;
ZarnSoundOutput* ownOutput = nullptr;

std::uint32_t OwnReady(ZarnSoundOutput*) { return 1; }
std::uint32_t OwnRegion(ZarnSoundOutput*, void** region, std::uint32_t* bytes) {
  *region = ownRegion;
  *bytes = sizeof ownRegion;
  return 1;
}
std::uint32_t OwnCommit(ZarnSoundOutput*, std::uint32_t bytes) {
  ownPlayed.insert(ownPlayed.end(), ownRegion, ownRegion + bytes);
  return 1;
}
void OwnVolume(ZarnSoundOutput*, std::uint32_t) {}
std::uint32_t OwnPause(ZarnSoundOutput*, std::uint32_t pause) { return pause; }
std::uint32_t OwnEnable(ZarnSoundOutput*, std::uint32_t on) { return on; }
void OwnClose(ZarnSoundOutput*) {}
std::uint32_t OwnOpen(ZarnSoundOutput* sound, std::uint32_t rate, std::uint32_t bits, std::uint32_t channels,
                      std::uint32_t, std::uint32_t totalAudioBytes) {
  EXPECT_GE(sound->size, sizeof *sound);
  if (rate != 22050 || bits != 16 || channels != 1) return 0;
  sound->Ready = OwnReady;
  sound->GetWriteRegion = OwnRegion;
  sound->Commit = OwnCommit;
  sound->SetVolume = OwnVolume;
  sound->SetPan = OwnVolume;
  sound->Pause = OwnPause;
  sound->Enable = OwnEnable;
  sound->Close = OwnClose;
  sound->coreChunkBytes = 256;
  sound->enabled = 1;
  opened += 1;
  ownTotal = totalAudioBytes;
  ownOutput = sound;
  return 1;
}
ZarnOpenSoundOutput OwnInstaller(void* argument) { return argument == &opened ? OwnOpen : nullptr; }
ZarnOpenSoundOutput OtherInstaller(void*) { return OwnOpen; }

TEST(ZarnApi, AProgramsOwnSoundDriverPlaysTheTrack) {
  EXPECT_EQ(ZarnInstallSoundDriver(OwnInstaller, nullptr), ZARN_ERROR_REFUSED);  // the installer refuses
  ASSERT_EQ(ZarnInstallSoundDriver(OwnInstaller, &opened), ZARN_OK);

  // Thirty frames: the last three quarters of a second are the closing frames, where an
  // underrun is only cleared.
  const CoreMovie made = SoundMovie(30, 22050, 2, 3);
  const std::vector<std::uint8_t> bytes = BuildCoreMovie(made);
  const ZarnOpenSettings settings = Defaults(ZARN_NO_THREADS | ZARN_AS_FAST_AS_POSSIBLE);
  ZarnMovie* movie = FromMemory(bytes, &settings);
  ASSERT_NE(movie, nullptr) << ZarnGetLastErrorText();
  EXPECT_EQ(opened, 1u);
  const ZarnMovieInfo info = InfoOf(movie);
  EXPECT_EQ(info.soundTrack, 0);
  EXPECT_EQ(info.soundOn, 1u);
  EXPECT_EQ(info.soundRate, 22050u);
  EXPECT_EQ(info.soundChannels, 1u);
  EXPECT_EQ(info.soundBits, 16u);
  EXPECT_EQ(ownTotal, 22050u * 2 * 30 / 15);  // two seconds
  for (std::uint32_t f = 1; f <= info.frameCount; ++f) {
    if (f > 1) ZarnNextFrame(movie);
    ASSERT_EQ(ZarnDecodeFrame(movie), ZARN_OK);
    ZarnPumpSound(movie);
  }
  ZarnPumpSound(movie);
  const std::vector<std::uint8_t> expected = test::ExpectedTrackPcm(made, 0);
  ASSERT_LE(ownPlayed.size(), expected.size());
  EXPECT_GT(ownPlayed.size(), 0u);
  EXPECT_TRUE(std::equal(ownPlayed.begin(), ownPlayed.end(), expected.begin()));
  // An underrun raised from the driver's own thread reaches the movie's next step.
  std::thread([] { ZarnRaiseUnderrun(ownOutput); }).join();
  EXPECT_EQ(ownOutput->underrunFlag, 1u);
  ZarnSeekToFrame(movie, 3);
  ZarnNextFrame(movie);
  EXPECT_EQ(ownOutput->underrunFlag, 0u);
  ZarnPlaybackSummary summary = ZARN_INIT(ZarnPlaybackSummary);
  ASSERT_EQ(ZarnGetSummary(movie, &summary), ZARN_OK);
  EXPECT_EQ(summary.soundSkips, 1u);
  ZarnCloseMovie(movie);

  // Once an output was opened, a different driver is refused and the first one stays.
  EXPECT_EQ(ZarnInstallSoundDriver(OtherInstaller, nullptr), ZARN_ERROR_REFUSED);
  EXPECT_EQ(ZarnInstallSoundDriver(OwnInstaller, &opened), ZARN_OK);
}

}  // namespace
}  // namespace zarn
