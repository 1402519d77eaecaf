// The public face, as an embedder uses it: opening from a file, from inside another
// file and from memory, the settings, the frame loop, pictures, conversion, a track's
// sound, a sound driver of the program's own, and null arguments everywhere.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/core/core_test_movies.h"
#include "tests/support/movie_writer.h"
#include "zarn/zarn.h"

namespace zarn {
namespace {

using test::BuildCoreMovie;
using test::CoreMovie;
using test::PictureMovie;
using test::SoundMovie;
using test::TempFile;

ZarnOpenSettings Defaults(std::uint32_t flags = ZARN_NO_THREADS) {
  ZarnOpenSettings settings;
  ZarnDefaultOpenSettings(&settings);
  settings.flags = flags;
  return settings;
}

// A movie file on disk, closed and removed with the object.
class MovieOnDisk {
 public:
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
  ZarnPicture p{};
  ASSERT_TRUE(ZarnGetPicture(movie, &p));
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
    ZarnMovie* movies[] = {ZarnOpenMovie(plain.path(), &settings),
                           ZarnOpenMovieAt(inside.path(), prefix.size(), &settings),
                           ZarnOpenMovieFromMemory(bytes.data(), bytes.size(), &settings)};
    for (ZarnMovie* movie : movies) {
      ASSERT_NE(movie, nullptr) << ZarnGetLastErrorText();
      ZarnMovieInfo info{};
      ASSERT_TRUE(ZarnGetMovieInfo(movie, &info));
      EXPECT_EQ(info.width, 40u);
      EXPECT_EQ(info.height, 24u);
      EXPECT_EQ(info.frameCount, 4u);
      EXPECT_EQ(info.currentFrame, 1u);
      EXPECT_EQ(info.scalingMode, ZARN_SCALE_NONE);
      for (std::uint32_t k = 0; k < 4; ++k) {
        if (k > 0) ZarnNextFrame(movie);
        ASSERT_EQ(ZarnDecodeFrame(movie), 0u);
        ExpectPictureOfFrame(movie, k, revision == 'f');
      }
      ZarnCloseMovie(movie);
    }
  }
}

TEST(ZarnApi, FailuresAnswerNullWithTheirText) {
  const std::vector<std::uint8_t> bytes = BuildCoreMovie(PictureMovie(16, 16, 2));
  MovieOnDisk plain(bytes);
  EXPECT_EQ(ZarnOpenMovie("/nonexistent/dir/movie.zrn", nullptr), nullptr);
  EXPECT_STREQ(ZarnGetLastErrorText(), "Error opening file.");
  EXPECT_EQ(ZarnOpenMovieAt(plain.path(), 3, nullptr), nullptr);  // no movie starts there
  EXPECT_STREQ(ZarnGetLastErrorText(), "Not a Zarn file.");
  EXPECT_EQ(ZarnOpenMovieFromMemory(bytes.data(), bytes.size() - 5, nullptr), nullptr);
  EXPECT_STREQ(ZarnGetLastErrorText(), "The file is damaged.");
  EXPECT_EQ(ZarnOpenMovie(nullptr, nullptr), nullptr);
  EXPECT_EQ(ZarnOpenMovieFromMemory(nullptr, 100, nullptr), nullptr);
}

TEST(ZarnApi, NullMoviesAndArgumentsDoNothing) {
  ZarnMovieInfo info{};
  ZarnPicture picture{};
  ZarnTrackInfo track{};
  ZarnPlaybackSummary summary{};
  ZarnRealtimeStats stats{};
  ZarnRect rects[ZARN_MAX_CHANGED_RECTS];
  std::uint8_t pixels[64];
  EXPECT_EQ(ZarnGetMovieInfo(nullptr, &info), 0);
  EXPECT_EQ(ZarnGetPicture(nullptr, &picture), 0);
  EXPECT_EQ(ZarnGetTrackInfo(nullptr, 0, &track), 0);
  EXPECT_EQ(ZarnGetSummary(nullptr, &summary), 0);
  EXPECT_EQ(ZarnGetRealtimeStats(nullptr, &stats, 0), 0);
  EXPECT_EQ(ZarnGetChangedRects(nullptr, 0, rects), 0u);
  EXPECT_EQ(ZarnCopyToSurface(nullptr, pixels, 8, 8, 0, 0, ZARN_RGB24), 0);
  EXPECT_EQ(ZarnShouldWait(nullptr), 0u);
  EXPECT_EQ(ZarnDecodeFrame(nullptr), 0u);
  EXPECT_EQ(ZarnFramePacketIsWhole(nullptr), 0);
  EXPECT_EQ(ZarnOpenTrackDecoder(nullptr, 0), nullptr);
  ZarnNextFrame(nullptr);
  ZarnGoToFrame(nullptr, 3);
  ZarnCloseMovie(nullptr);
  ZarnCloseTrackDecoder(nullptr);

  const std::vector<std::uint8_t> bytes = BuildCoreMovie(PictureMovie(16, 16, 2));
  ZarnMovie* movie = ZarnOpenMovieFromMemory(bytes.data(), bytes.size(), nullptr);
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(ZarnGetMovieInfo(movie, nullptr), 0);
  EXPECT_EQ(ZarnGetPicture(movie, nullptr), 0);
  EXPECT_EQ(ZarnGetTrackInfo(movie, 0, &track), 0);  // it has no track
  EXPECT_EQ(ZarnOpenTrackDecoder(movie, 0), nullptr);
  ZarnCloseMovie(movie);
}

TEST(ZarnApi, SettingsReachTheOpen) {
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
  settings.trackId = 71;
  ZarnMovie* movie = ZarnOpenMovieFromMemory(bytes.data(), bytes.size(), &settings);
  ASSERT_NE(movie, nullptr) << ZarnGetLastErrorText();
  ZarnMovieInfo info{};
  ZarnGetMovieInfo(movie, &info);
  EXPECT_EQ(info.width, 2 * info.codedWidth);
  EXPECT_EQ(info.height, 2 * info.codedHeight);
  EXPECT_EQ(info.scalingMode, ZARN_SCALE_DOUBLE);
  EXPECT_EQ(info.rateNumerator, 25u);
  EXPECT_EQ(info.rateDenominator, 2u);
  EXPECT_EQ(info.movieRateNumerator, made.params.rateNumerator);
  EXPECT_EQ(info.trackCount, 2u);
  ZarnTrackInfo track{};
  ASSERT_TRUE(ZarnGetTrackInfo(movie, 1, &track));
  EXPECT_EQ(track.id, 71u);
  EXPECT_EQ(track.sampleRate, 22050u);
  EXPECT_EQ(track.channels, 1u);
  EXPECT_EQ(track.bits, 16u);
  EXPECT_EQ(track.playable, 1u);
  ZarnCloseMovie(movie);

  // The settings were one-shot: the next open plays the movie as it is.
  movie = ZarnOpenMovieFromMemory(bytes.data(), bytes.size(), nullptr);
  ASSERT_NE(movie, nullptr);
  ZarnGetMovieInfo(movie, &info);
  EXPECT_EQ(info.width, info.codedWidth);
  EXPECT_EQ(info.rateNumerator, made.params.rateNumerator);
  ZarnCloseMovie(movie);
}

TEST(ZarnApi, ConversionMatchesThePicture) {
  const std::vector<std::uint8_t> bytes = BuildCoreMovie(PictureMovie(24, 16, 2));
  ZarnMovie* movie = ZarnOpenMovieFromMemory(bytes.data(), bytes.size(), nullptr);
  ASSERT_NE(movie, nullptr);
  ASSERT_EQ(ZarnDecodeFrame(movie), 0u);
  std::vector<std::uint8_t> rgb(24 * 16 * 3, 0);
  // Gray pixels of luma 20 (frame 1): (20 - 16) x 255 / 219 = 4 in every channel.
  EXPECT_EQ(ZarnCopyToSurface(movie, rgb.data(), 24 * 3, 16, 0, 0, ZARN_RGB24 | ZARN_GRAYSCALE), 0);
  for (std::uint8_t value : rgb) ASSERT_EQ(value, 4);
  ZarnRect rects[ZARN_MAX_CHANGED_RECTS];
  ASSERT_EQ(ZarnGetChangedRects(movie, 0, rects), 1u);
  EXPECT_EQ(rects[0].x, 0u);
  EXPECT_EQ(rects[0].y, 0u);
  EXPECT_EQ(rects[0].width, 24u);
  EXPECT_EQ(rects[0].height, 16u);
  ZarnCloseMovie(movie);
}

TEST(ZarnApi, SeeksReachAnyFrameByNumberOrTime) {
  // Every frame of this movie is painted whole in a colour of its own; the seek's
  // exactness on frames built on the ones before them is the core's to prove.
  const std::vector<std::uint8_t> bytes = BuildCoreMovie(PictureMovie(40, 24, 12));
  ZarnMovie* movie = ZarnOpenMovieFromMemory(bytes.data(), bytes.size(), nullptr);
  ASSERT_NE(movie, nullptr);
  ASSERT_EQ(ZarnSeekToFrame(movie, 9), ZARN_OK);
  ExpectPictureOfFrame(movie, 8, false);
  EXPECT_EQ(ZarnDecodeFrame(movie), 0u);  // frame 9 is decoded already
  ZarnRect rects[ZARN_MAX_CHANGED_RECTS];
  ASSERT_EQ(ZarnGetChangedRects(movie, 0, rects), 1u);  // the whole picture
  EXPECT_EQ(rects[0].width, 40u);
  EXPECT_EQ(rects[0].height, 24u);
  ASSERT_EQ(ZarnSeekToTime(movie, 200), ZARN_OK);  // 15 fps: frame 4 from 200 ms
  ExpectPictureOfFrame(movie, 3, false);
  ASSERT_EQ(ZarnSeekToTime(movie, 60000), ZARN_OK);  // past the end: the last frame
  ExpectPictureOfFrame(movie, 11, false);
  ZarnCloseMovie(movie);
  EXPECT_EQ(ZarnSeekToFrame(nullptr, 1), ZARN_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(ZarnSeekToTime(nullptr, 1), ZARN_ERROR_INVALID_ARGUMENT);
}

struct Collected {
  std::vector<std::uint8_t> bytes;
  std::uint32_t stopAfter = 0xFFFFFFFFu;
};

int Collect(void* context, const std::int16_t* samples, std::uint32_t bytes) {
  auto* c = static_cast<Collected*>(context);
  const auto* p = reinterpret_cast<const std::uint8_t*>(samples);
  c->bytes.insert(c->bytes.end(), p, p + bytes);
  return c->bytes.size() < c->stopAfter ? 1 : 0;
}

TEST(ZarnApi, ATrackDecoderGivesEveryPcmByteOfTheTrack) {
  const CoreMovie made = SoundMovie(8, 11025, 2, 5, true, true);
  const std::vector<std::uint8_t> bytes = BuildCoreMovie(made);
  ZarnMovie* movie = ZarnOpenMovieFromMemory(bytes.data(), bytes.size(), nullptr);
  ASSERT_NE(movie, nullptr);
  ZarnTrackDecoder* decoder = ZarnOpenTrackDecoder(movie, 0);
  ASSERT_NE(decoder, nullptr);
  Collected all;
  for (std::uint32_t f = 1; f <= 8; ++f) {
    if (f > 1) ZarnNextFrame(movie);
    EXPECT_EQ(ZarnFramePacketIsWhole(movie), 1);
    ASSERT_EQ(ZarnDecodeTrackPart(decoder, movie, Collect, &all), 1);
  }
  EXPECT_EQ(all.bytes, test::ExpectedTrackPcm(made, 0));

  // A sink that stops is told apart from damage.
  ZarnCloseTrackDecoder(decoder);
  decoder = ZarnOpenTrackDecoder(movie, 0);
  ZarnGoToFrame(movie, 1);
  Collected some;
  some.stopAfter = 1;
  EXPECT_EQ(ZarnDecodeTrackPart(decoder, movie, Collect, &some), -1);
  ZarnCloseTrackDecoder(decoder);
  ZarnCloseMovie(movie);
}

TEST(ZarnApi, ADamagedPacketIsReported) {
  CoreMovie made = SoundMovie(3, 22050, 1, 2);
  std::vector<std::uint8_t> bytes = BuildCoreMovie(made);
  ZarnMovie* movie = ZarnOpenMovieFromMemory(bytes.data(), bytes.size(), nullptr);
  ASSERT_NE(movie, nullptr);
  ZarnNextFrame(movie);
  // Frame 2's track part now claims more bytes than its packet holds.
  ZarnCloseMovie(movie);
  const std::uint32_t indexAt = test::kHeaderBytes + 3 * 4;  // after one track's three words
  std::uint32_t entry = 0;
  std::memcpy(&entry, bytes.data() + indexAt + 4, 4);
  const std::uint32_t packet = entry & ~1u;
  const std::uint32_t huge = 0x7FFFFFFF;
  std::memcpy(bytes.data() + packet, &huge, 4);
  movie = ZarnOpenMovieFromMemory(bytes.data(), bytes.size(), nullptr);
  ASSERT_NE(movie, nullptr);
  ZarnTrackDecoder* decoder = ZarnOpenTrackDecoder(movie, 0);
  Collected all;
  EXPECT_EQ(ZarnFramePacketIsWhole(movie), 1);
  EXPECT_EQ(ZarnDecodeTrackPart(decoder, movie, Collect, &all), 1);
  ZarnNextFrame(movie);
  EXPECT_EQ(ZarnFramePacketIsWhole(movie), 0);
  EXPECT_EQ(ZarnDecodeTrackPart(decoder, movie, Collect, &all), 0);
  ZarnCloseTrackDecoder(decoder);
  ZarnCloseMovie(movie);
}

// A sound driver of the program's own, in plain C terms: one region, taken whole.
std::uint8_t ownRegion[1024];
std::vector<std::uint8_t> ownPlayed;
std::uint32_t opened = 0;
const ZarnMovie* openedFor = nullptr;  // the movie the last open was given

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
                      std::uint32_t, const ZarnMovie* movie) {
  std::memset(sound, 0, sizeof *sound);
  if (rate != 22050 || bits != 16 || channels != 1 || !movie) return 0;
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
  openedFor = movie;
  return 1;
}
ZarnOpenSoundOutput OwnInstaller(void* argument) {
  return argument == &opened ? OwnOpen : nullptr;
}
ZarnOpenSoundOutput OtherInstaller(void*) { return OwnOpen; }

TEST(ZarnApi, AProgramsOwnSoundDriverPlaysTheTrack) {
  EXPECT_EQ(ZarnInstallSoundDriver(nullptr, nullptr), 0);
  EXPECT_EQ(ZarnInstallSoundDriver(OwnInstaller, nullptr), 0);  // the installer refuses
  ASSERT_EQ(ZarnInstallSoundDriver(OwnInstaller, &opened), 1);

  const CoreMovie made = SoundMovie(10, 22050, 2, 3);
  const std::vector<std::uint8_t> bytes = BuildCoreMovie(made);
  ZarnOpenSettings settings = Defaults(ZARN_NO_THREADS);
  settings.frameRateNumerator = 0;  // as fast as possible
  settings.frameRateDenominator = 0;
  ZarnMovie* movie = ZarnOpenMovieFromMemory(bytes.data(), bytes.size(), &settings);
  ASSERT_NE(movie, nullptr) << ZarnGetLastErrorText();
  EXPECT_EQ(opened, 1u);
  EXPECT_EQ(openedFor, movie);  // the driver's open is given the movie it plays for
  ZarnMovieInfo info{};
  ZarnGetMovieInfo(movie, &info);
  EXPECT_EQ(info.soundTrack, 0);
  EXPECT_EQ(info.soundOn, 1u);
  for (std::uint32_t f = 1; f <= info.frameCount; ++f) {
    if (f > 1) ZarnNextFrame(movie);
    ASSERT_EQ(ZarnDecodeFrame(movie), 0u);
    ZarnPumpSound(movie);
  }
  ZarnPumpSound(movie);
  const std::vector<std::uint8_t> expected = test::ExpectedTrackPcm(made, 0);
  ASSERT_LE(ownPlayed.size(), expected.size());
  EXPECT_GT(ownPlayed.size(), 0u);
  EXPECT_TRUE(std::equal(ownPlayed.begin(), ownPlayed.end(), expected.begin()));
  ZarnCloseMovie(movie);

  // Once an output was opened, a different driver is refused and the first one stays.
  EXPECT_EQ(ZarnInstallSoundDriver(OtherInstaller, nullptr), 0);
  EXPECT_EQ(ZarnInstallSoundDriver(OwnInstaller, &opened), 1);
}

}  // namespace
}  // namespace zarn
