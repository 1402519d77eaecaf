// zrn decode end to end: pictures as YUV4MPEG2, alpha, and a track's sound as WAV, for
// movies of every revision, odd sizes, gray-scale, alpha and several tracks.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/open_flags.h"
#include "tests/tools/zrn_decode_fixture.h"

#ifdef ZRN_WRITES_PNG
#include <png.h>
#endif

namespace zarn {
namespace {

#ifdef ZRN_EXECUTABLE

// Drives the built zrn program as a separate run on movies made up in memory, then checks its exit
// status, its printed text and the files it wrote. A test changes a CoreMovie, stores it with
// Write, passes the path to Zrn and compares the outputs with values taken from the same movie.
// VideoCase supplies the revision, size and flags for the parameterised picture test; the other
// tests set up their own movies. The status is asserted before an output is opened, because a
// failed run may leave no file to read. PNG output has two alternative tests, chosen when the
// tests are built.
struct VideoCase {
  char revision;
  std::uint32_t width, height, flags;
};

// ZrnDecode is already a fixture used by TEST_F, so only the parameter interface is added here;
// TestWithParam would bring in a second ::testing::Test base.
class ZrnDecodeVideo : public ZrnDecode, public ::testing::WithParamInterface<VideoCase> {};

TEST_P(ZrnDecodeVideo, PicturesAreWrittenAsYuv4mpeg2) {
  const VideoCase& c = GetParam();
  CoreMovie movie = test::PictureMovie(c.width, c.height, 4, c.revision);
  movie.params.flags = c.flags;
  // 30000/1001 is not a whole number of frames per second, so a rate rounded to 30 differs from
  // the movie's.
  movie.params.rateNumerator = 30000;
  movie.params.rateDenominator = 1001;
  movie.pictures[2].changed = false;  // copies frame 1
  const std::string in = Write(movie);
  const std::string out = Path("video.y4m");
  const ZrnRun run = Zrn({in, "--video", out});
  ASSERT_EQ(run.status, 0) << run.output;
  // A gray-scale movie is expected to give 128 in both chroma planes, whatever cb and cr the
  // movie's pictures name.
  const bool gray = (c.flags & Grayscale) != 0;
  const bool swapped = c.revision == 'f' || c.revision == 'g';
  std::vector<std::array<std::uint8_t, 3>> yuv;
  for (std::size_t f = 0; f < 4; ++f) {
    // Frame 2 is marked unchanged, so picture 1 is expected twice and the colours given to picture
    // 2 must not appear.
    const test::SolidPicture& p = movie.pictures[f == 2 ? 1 : f];
    // The first plane holds Cr and the second Cb, except in ChromaSwapped movies.
    const std::uint8_t u = gray ? 128 : swapped ? p.cr : p.cb;
    // With cb 150 and cr 100, revision 'i' is expected to give u 150 and v 100, while 'f' and 'g'
    // give u 100 and v 150.
    const std::uint8_t v = gray ? 128 : swapped ? p.cb : p.cr;
    yuv.push_back({p.y, u, v});
  }
  ExpectY4m(ReadFile(out), movie, yuv);
}

// The sizes cover a single pixel, multiples of 8 and of 16, and odd sizes, which do not halve
// evenly. Both swapped revisions occur. The last case sets the double-width request that the PNG
// test also uses.
INSTANTIATE_TEST_SUITE_P(Movies, ZrnDecodeVideo,
                         ::testing::Values(VideoCase{'i', 64, 48, 0}, VideoCase{'h', 33, 17, 0}, VideoCase{'i', 1, 1, 0},
                                           VideoCase{'i', 8, 8, 0}, VideoCase{'h', 8, 24, 0}, VideoCase{'i', 16, 16, 0},
                                           VideoCase{'i', 17, 9, 0},
                                           VideoCase{'g', 50, 30, 0}, VideoCase{'f', 17, 9, 0},
                                           VideoCase{'i', 37, 21, Grayscale}, VideoCase{'i', 40, 24, HasAlpha},
                                           VideoCase{'i', 40, 24, 3u << 28}));

TEST_F(ZrnDecode, AlphaPlanesAreWrittenAsLumaWithNeutralChroma) {
  CoreMovie movie = test::PictureMovie(35, 19, 3, 'h');
  movie.params.flags = HasAlpha;
  const std::string in = Write(movie);
  const std::string video = Path("video.y4m");
  const std::string alpha = Path("alpha.y4m");
  // Both outputs are asked for in one run, so writing the alpha stream must not disturb the
  // pictures.
  const ZrnRun run = Zrn({in, "--alpha", alpha, "--video", video});
  ASSERT_EQ(run.status, 0) << run.output;
  std::vector<std::array<std::uint8_t, 3>> planes;
  std::vector<std::array<std::uint8_t, 3>> pictures;
  for (const test::SolidPicture& p : movie.pictures) {
    // Alpha goes where luma normally sits, and 128 in both chroma planes makes the stream show as
    // plain gray.
    planes.push_back({p.alpha, 128, 128});
    pictures.push_back({p.y, p.cb, p.cr});
  }
  ExpectY4m(ReadFile(alpha), movie, planes);
  ExpectY4m(ReadFile(video), movie, pictures);
}

TEST_F(ZrnDecode, TheSoundOfTheChosenTrackIsWrittenWhole) {
  const CoreMovie movie = TwoTracks();
  const std::string in = Write(movie);
  const std::string first = Path("first.wav");
  // No --track is given, so the expected sound is that of track index 0.
  ZrnRun run = Zrn({in, "--audio", first});
  ASSERT_EQ(run.status, 0) << run.output;
  const std::vector<std::uint8_t> pcm0 = test::ExpectedTrackPcm(movie, 0);
  // Pins the reference data itself: 11 times 1920 is 21120 bytes. An ExpectedTrackPcm that lost a
  // frame would otherwise agree with a decoder that lost the same one.
  EXPECT_EQ(pcm0.size(), (6 + 5) * 1920u);
  ExpectWav(ReadFile(first), 22050, 1, pcm0);

  const std::string second = Path("second.wav");
  // The value is a track id, not a position: id 9 selects the track at index 1.
  run = Zrn({in, "--track", "9", "--audio", second});
  ASSERT_EQ(run.status, 0) << run.output;
  const std::vector<std::uint8_t> pcm1 = test::ExpectedTrackPcm(movie, 1);
  const std::vector<std::uint8_t> wav = ReadFile(second);
  ExpectWav(wav, 11025, 2, pcm1);
  // The length must be odd here, or the padding check on the next line would prove nothing.
  EXPECT_EQ(pcm1.size() & 1, 1u);
  // RIFF chunks are aligned to two bytes: the 44-byte header and an odd number of sample bytes are
  // followed by one more byte.
  EXPECT_EQ(wav.size(), 44 + pcm1.size() + 1);  // padded to an even chunk
}

TEST_F(ZrnDecode, AMovieStoredInsideAnotherFileIsFoundByItsOffset) {
  const CoreMovie movie = test::PictureMovie(24, 16, 2);
  std::vector<std::uint8_t> bytes(1000, 0x5A);
  const std::vector<std::uint8_t> inner = test::BuildCoreMovie(movie);
  bytes.insert(bytes.end(), inner.begin(), inner.end());
  const std::string in = Path("packed.bin");
  ASSERT_TRUE(test::WriteBytesFile(in, bytes));
  const std::string out = Path("video.y4m");
  // The suffix after the bar is the byte position where the movie starts, equal to the length of
  // the filler put before it.
  const ZrnRun run = Zrn({in + "|1000", "--video", out});
  ASSERT_EQ(run.status, 0) << run.output;
  // One row per frame, in the order y, u, v.
  ExpectY4m(ReadFile(out), movie, {{20, 150, 100}, {27, 149, 101}});
}

TEST_F(ZrnDecode, AMovieCutShortDecodesItsWholeFramesWithSalvage) {
  const CoreMovie movie = test::PictureMovie(24, 16, 6);
  std::vector<std::uint8_t> bytes = test::BuildCoreMovie(movie);
  bytes.resize(bytes.size() - 10);  // the last frame is not whole
  const std::string in = Path("cut.zrn");
  ASSERT_TRUE(test::WriteBytesFile(in, bytes));
  const std::string out = Path("video.y4m");
  ZrnRun run = Zrn({in, "--video", out});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("The file is damaged. (A file cut short decodes up to its last whole frame with --salvage.)"),
            std::string::npos)
      << run.output;
  // The same damaged file is used again, so the option alone makes the difference between failure
  // and success.
  run = Zrn({in, "--salvage", "--video", out});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("is cut short: it ended at frame 5 of 6"), std::string::npos) << run.output;
  const std::vector<std::uint8_t> y4m = ReadFile(out);
  std::size_t frames = 0;
  // Counts the frame markers. The increment steps past the start of the last match, as the search
  // would otherwise find the same marker for ever.
  for (std::size_t at = 0; (at = std::string(y4m.begin(), y4m.end()).find("FRAME\n", at)) != std::string::npos; ++at) {
    ++frames;
  }
  EXPECT_EQ(frames, 5u);
}

TEST_F(ZrnDecode, DecodingWithoutOutputsChecksTheMovie) {
  const std::string in = Write(TwoTracks());
  const ZrnRun run = Zrn({in});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, "");  // no terminal: no progress bar
}

TEST_F(ZrnDecode, BadInputAndMissingStreamsFailClearly) {
  const std::string pictures = Write(test::PictureMovie(32, 24, 3), "pictures.zrn");
  const std::string sound = Write(TwoTracks(), "sound.zrn");
  CoreMovie unplayable = TwoTracks();
  // Clears only bit 31 of the first track's format. The track still exists, so the expected
  // complaint differs from that for a movie with no sound.
  unplayable.params.tracks[0].format &= ~(1u << 31);
  const std::string silent = Write(unplayable, "silent.zrn");
  const std::string junk = Path("junk.zrn");
  ASSERT_TRUE(test::WriteBytesFile(junk, std::vector<std::uint8_t>(100, 7)));
  const std::string out = Path("out");
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  // The cases share one output path, so a file left by one case would also make the later ones
  // fail.
  const Case cases[] = {
      {{Path("missing.zrn"), "--video", out}, "Error opening file."},
      {{junk, "--video", out}, "Not a Zarn file."},
      {{pictures, "--audio", out}, "no sound track"},
      {{pictures, "--alpha", out}, "no alpha"},
      {{sound, "--track", "6", "--audio", out}, "no track with id 6"},
      {{silent, "--audio", out}, "not marked playable"},
      {{sound, "--track", "x"}, "--track"},
      {{sound, "--video"}, "needs a value"},
      {{sound, "--colour", out}, "unknown option"},
      {{sound, "--video", out, "--audio", out}, "same file"},
      {{}, "usage"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    const ZrnRun run = Zrn(c.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    EXPECT_FALSE(std::filesystem::exists(out));  // nothing half-written is left
  }
  // Asking for help succeeds, whereas running with no arguments prints the usage and fails.
  const ZrnRun help = Zrn({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.output.find("--audio OUT.wav"), std::string::npos);
}

#ifdef ZRN_WRITES_PNG
// Reads a PNG as RGBA; empty when it cannot be read.
std::vector<std::uint8_t> ReadPng(const std::string& path, std::uint32_t* width, std::uint32_t* height,
                                  bool* hasAlpha) {
  // The simplified libpng interface needs the structure zeroed and its version set before the
  // first call.
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  *width = image.width;
  *height = image.height;
  *hasAlpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  // This replaces the file's own format with the wanted one, so hasAlpha has to be taken before
  // it. PNG_IMAGE_SIZE depends on it too: 40 x 24 pixels at 4 bytes are 3840 bytes.
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
  return pixels;
}

TEST_F(ZrnDecode, PicturesAreConvertedToPngFiles) {
  // Neutral chroma: every pixel is a gray; alpha passes through.
  CoreMovie movie = test::PictureMovie(40, 24, 3);
  movie.params.flags = HasAlpha | (3u << 28);  // the movie asks for double width
  for (test::SolidPicture& p : movie.pictures) p.cr = p.cb = 128;
  const std::string in = Write(movie);
  struct Case {
    const char* scale;  // null: the movie's own
    std::uint32_t width, height;
  };
  // The stored picture is 40 x 24. Leaving out --scale must match "movie", which follows the flags
  // and doubles only the width.
  const Case cases[] = {
      {nullptr, 80, 24}, {"movie", 80, 24}, {"none", 40, 24}, {"double", 80, 48}, {"double-height", 40, 48},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale ? c.scale : "no --scale");
    const std::string dir = Path(std::string("png_") + (c.scale ? c.scale : "default"));
    std::vector<std::string> args = {in, "--png", dir};
    if (c.scale) {
      args.push_back("--scale");
      args.push_back(c.scale);
    }
    const ZrnRun run = Zrn(args);
    ASSERT_EQ(run.status, 0) << run.output;
    for (std::uint32_t f = 0; f < 3; ++f) {
      char name[32];
      std::snprintf(name, sizeof name, "/frame_%06u.png", f);
      std::uint32_t w = 0, h = 0;
      bool alpha = false;
      const std::vector<std::uint8_t> rgba = ReadPng(dir + name, &w, &h, &alpha);
      ASSERT_FALSE(rgba.empty()) << name;
      EXPECT_EQ(w, c.width);
      EXPECT_EQ(h, c.height);
      EXPECT_TRUE(alpha);
      std::size_t wrong = 0;
      for (std::size_t i = 0; i < rgba.size(); i += 4) {
        // Each bad pixel adds one, so a broken picture gives a single failure with a count. The
        // gray level itself is not compared, only that the three colours agree and alpha is exact.
        wrong += rgba[i] != rgba[i + 1] || rgba[i + 1] != rgba[i + 2] || rgba[i + 3] != movie.pictures[f].alpha;
      }
      EXPECT_EQ(wrong, 0u) << name;
    }
    // Frames are numbered from 0, so three pictures end at frame_000002.png.
    EXPECT_FALSE(std::filesystem::exists(dir + "/frame_000003.png"));
  }
  const ZrnRun bad = Zrn({in, "--png", Path("png_bad"), "--scale", "triple"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.output.find("unknown scaling"), std::string::npos) << bad.output;
}
#else
// Stands in for the PNG test in builds without PNG support, where the option must still be
// answered with a clear error.
TEST_F(ZrnDecode, WithoutPngSupportPngPicturesAreRefused) {
  const std::string in = Write(test::PictureMovie(16, 16, 1));
  const ZrnRun run = Zrn({in, "--png", Path("png")});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("not available"), std::string::npos) << run.output;
}
#endif

#endif  // ZRN_EXECUTABLE

}  // namespace
}  // namespace zarn
