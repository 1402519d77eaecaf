// zrn export end to end: movies made by zrn encode, exported, and the WebM read back by
// our own reader and libvpx/libopus: lossless pictures equal the movie's, the default
// stays close, the rate, the tracks and the scaling come through, refusals leave no file.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/webm/webm_test_files.h"
#include "tests/tools/zrn_encode_inputs.h"
#include "tools/media/webm_reader.h"

namespace zarn {
namespace {

using test::Layout;
using test::RunZrn;
using tools::InputPicture;

// A YUV4MPEG2 stream as zrn decode writes it: 4:2:0 planes, frame after frame.
std::vector<InputPicture> ReadY4m(const std::string& path, bool asAlpha = false) {
  // The header runs to the first newline and frames follow it back to back. With no newline the
  // result is empty, and a last frame that is cut short is dropped, so callers compare the number
  // of pictures before they index.
  const std::vector<std::uint8_t> bytes = test::ReadBytes(path);
  std::vector<InputPicture> pictures;
  const std::string text(bytes.begin(), bytes.end());
  const std::size_t end = text.find('\n');
  if (end == std::string::npos) return pictures;
  const std::string header = text.substr(0, end);
  // Looks for a space and the letter, so " W64 H48" gives 64 for 'W': stoul stops at the next
  // space. A field that is absent gives 0.
  const auto field = [&](char name) {
    const std::size_t at = header.find(std::string(" ") + name);
    return at == std::string::npos ? 0u : static_cast<std::uint32_t>(std::stoul(header.substr(at + 2)));
  };
  const std::uint32_t w = field('W'), h = field('H');
  std::size_t at = end + 1;
  // A 64 x 48 frame takes 6 + 3072 + 2 x 768 = 4614 bytes. Each pass moves on by at least the six
  // marker bytes, so the loop ends even if the planes are empty.
  while (at + 6 <= bytes.size()) {
    InputPicture p;
    p.Resize(w, h, false);
    at += 6;  // "FRAME\n"
    if (at + p.y.size() + 2 * p.cb.size() > bytes.size()) break;
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), p.y.size(), p.y.begin());
    at += p.y.size();
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), p.cb.size(), p.cb.begin());
    at += p.cb.size();
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), p.cr.size(), p.cr.begin());
    at += p.cr.size();
    if (asAlpha) p.alpha = p.y;
    pictures.push_back(std::move(p));
  }
  return pictures;
}

// Signal to noise in decibels, ten times the log of the summed squares of the reference over those
// of the difference. Only the common length is compared, and no difference at all gives 99 instead
// of a division by zero. Two empty inputs also give 99, so the lengths need a check of their own.
double SoundSnr(const std::vector<std::int16_t>& reference, const std::vector<std::int16_t>& other) {
  double signal = 0, noise = 0;
  const std::size_t n = std::min(reference.size(), other.size());
  for (std::size_t i = 0; i < n; ++i) {
    const double r = reference[i], d = r - other[i];
    signal += r * r;
    noise += d * d;
  }
  return noise == 0 ? 99 : 10 * std::log10(signal / noise);
}

class ZrnExport : public ::testing::Test {
 protected:
  // The running test's name goes into the file name, which keeps tests that share the temp folder
  // apart. The same name asked for twice in one test gives the same path, so loops write over
  // their earlier files.
  std::string Path(const std::string& name) {
    std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // A parameterised test is called "DecodesToTheMoviesOwnPictures/plain"; left in, the slash
    // would point into a folder that nobody made.
    for (char& c : test) {
      if (c == '/') c = '_';
    }
    const std::string path = ::testing::TempDir() + "zarn_export_" + test + "_" + name;
    made_.push_back(path);
    return path;
  }
  void TearDown() override {
    // remove_all takes a missing path as nothing to do, so paths never written or listed twice do
    // no harm. A symbolic link is removed itself, not what it points to.
    for (const std::string& path : made_) std::filesystem::remove_all(path);
  }
  // A movie of `frames` moving gradients (4:4:4 with alpha when asked) with zrn encode.
  std::string Movie(std::uint32_t w, std::uint32_t h, std::uint32_t frames, bool alpha,
                    std::vector<std::string> options = {}, const std::string& rate = "10:1") {
    // The file names are fixed, so a second call in one test replaces the first movie. The checks
    // are EXPECT because ASSERT returns without a value and cannot be used in a function that
    // returns a string; a failed encode therefore still hands back the path.
    std::vector<test::FullPicture> pictures;
    for (std::uint32_t f = 0; f < frames; ++f) pictures.push_back(test::MakePicture(w, h, f));
    const std::string y4m = Path("input.y4m"), movie = Path("movie.zrn");
    EXPECT_TRUE(test::WriteY4m(y4m, pictures, alpha ? Layout::C444Alpha : Layout::C420, rate));
    std::vector<std::string> args = {y4m, "-o", movie, "-q"};
    args.insert(args.end(), options.begin(), options.end());
    const test::CommandRun run = RunZrn("encode", args);
    EXPECT_EQ(run.status, 0) << run.output;
    return movie;
  }
  // Paths are noted when they are named, not when they are written, so files left by a command
  // that failed are cleaned up too.
  std::vector<std::string> made_;
};

// The name becomes the end of the test's name, so it must be unique and hold only letters, digits
// and underscores. The options go to zrn encode, not to the export.
struct LosslessCase {
  const char* name;
  std::uint32_t width, height;
  bool alpha;
  std::vector<std::string> options;
};

class ZrnExportLossless : public ZrnExport, public ::testing::WithParamInterface<LosslessCase> {};

// The archival copy decodes to the movie's pictures byte for byte, alpha planes too,
// whatever the size, the colour and the scaling.
TEST_P(ZrnExportLossless, DecodesToTheMoviesOwnPictures) {
  const LosslessCase& c = GetParam();
  const std::string movie = Movie(c.width, c.height, 6, c.alpha, c.options);
  const std::string video = Path("video.y4m"), alpha = Path("alpha.y4m"), webm = Path("copy.webm");
  // The reference is what zrn decode gives for the movie, not the gradients it was made from, so
  // any loss in zrn encode does not count against the export.
  std::vector<std::string> decode = {movie, "--video", video};
  if (c.alpha) decode.insert(decode.end(), {"--alpha", alpha});
  ASSERT_EQ(RunZrn("decode", decode).status, 0);
  const test::CommandRun run = RunZrn("export", {movie, "-o", webm, "--lossless"});
  ASSERT_EQ(run.status, 0) << run.output;

  const std::vector<InputPicture> expected = ReadY4m(video);
  // The alpha file is read like any other stream, so its values end up in the y plane and are
  // compared from there.
  const std::vector<InputPicture> alphas = c.alpha ? ReadY4m(alpha) : std::vector<InputPicture>{};
  std::string error;
  const std::vector<InputPicture> got = test::DecodeWebmPictures(webm, &error);
  ASSERT_EQ(got.size(), expected.size()) << error;
  for (std::size_t f = 0; f < got.size(); ++f) {
    SCOPED_TRACE("frame " + std::to_string(f));
    ASSERT_EQ(got[f].width, expected[f].width);
    ASSERT_EQ(got[f].height, expected[f].height);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing whole planes of numbers.
    EXPECT_TRUE(got[f].y == expected[f].y);
    EXPECT_TRUE(got[f].cb == expected[f].cb);
    EXPECT_TRUE(got[f].cr == expected[f].cr);
    EXPECT_EQ(got[f].hasAlpha, c.alpha);
    if (c.alpha) {
      EXPECT_TRUE(got[f].alpha == alphas[f].y);
    }
  }
}

// The 33 x 17 case has chroma planes of 17 x 9, rounded up from half. The doubled case expects the
// stored 32 x 24 pictures, as zrn decode writes them, where a plain export of such a movie is 64 x
// 48.
INSTANTIATE_TEST_SUITE_P(
    Movies, ZrnExportLossless,
    ::testing::Values(LosslessCase{"plain", 64, 48, false, {}}, LosslessCase{"odd_size_alpha", 33, 17, true, {}},
                      LosslessCase{"gray", 40, 30, false, {"--gray"}},
                      LosslessCase{"doubled", 32, 24, false, {"--scale", "double"}}),
    [](const ::testing::TestParamInfo<LosslessCase>& param) { return std::string(param.param.name); });

// The rate is carried exactly, every track becomes an Opus track named by its id, and
// the pictures and the sound stay close to the movie's.
TEST_F(ZrnExport, KeepsTheRateTheTracksAndTheirTimes) {
  std::vector<test::FullPicture> pictures;
  for (std::uint32_t f = 0; f < 24; ++f) pictures.push_back(test::MakePicture(64, 48, f));
  const std::string y4m = Path("input.y4m"), movie = Path("movie.zrn"), low = Path("low.wav"), high = Path("high.wav");
  ASSERT_TRUE(test::WriteY4m(y4m, pictures, Layout::C420, "24000:1001"));
  // 24 frames at 24000/1001 a second last 1.001 s, and both tunes are cut to that: 22072 samples
  // at 22050 Hz.
  const double seconds = 24 * 1001 / 24000.0;
  ASSERT_TRUE(test::WriteWav(low, 22050, 1, 8, test::MakeTune(22050, 1, static_cast<std::uint32_t>(22050 * seconds))));
  ASSERT_TRUE(test::WriteWav(high, 48000, 2, 16, test::MakeTune(48000, 2, static_cast<std::uint32_t>(48000 * seconds))));
  ASSERT_EQ(RunZrn("encode", {y4m, "--audio", low, "--track-id", "3", "--audio", high, "--track-id", "7", "-o", movie,
                              "-q", "--quality", "90"})
                .status,
            0);
  const std::string webm = Path("out.webm");
  const test::CommandRun run = RunZrn("export", {movie, "-o", webm});
  ASSERT_EQ(run.status, 0) << run.output;

  tools::WebmReader reader;
  std::string error;
  ASSERT_TRUE(reader.Open(webm, &error)) << error;
  // The pictures come first, then the sound in the movie's order. This has to stop the test on
  // failure, since the tracks are indexed below.
  ASSERT_EQ(reader.tracks().size(), 3u);
  const tools::WebmTrack& video = reader.tracks()[0];
  EXPECT_EQ(video.codecId, "V_VP9");
  EXPECT_EQ(video.defaultDurationNs, 41708333u);  // 1001/24000 s
  // The total must come from the exact rate: 24 times the truncated 41708333 ns is 1000999992 ns,
  // which would be 1000 here and not 1001.
  EXPECT_EQ(reader.durationNs() / 1000000, 1001u);
  const char* names[] = {"3", "7"};
  for (int t = 0; t < 2; ++t) {
    const tools::WebmTrack& a = reader.tracks()[1 + t];
    EXPECT_EQ(a.codecId, "A_OPUS");
    EXPECT_EQ(a.name, names[t]);
    EXPECT_EQ(a.language, "und");
    // An Opus encoder puts some lead-in samples before the real sound, and the codec delay tells a
    // player how much to skip. Zero would mean that the lead-in is not declared.
    EXPECT_GT(a.codecDelayNs, 0u);
  }
  // Frame n plays at n x 1001/24000 s, to the millisecond, with no drift.
  tools::WebmFrame frame;
  std::int64_t last = -1;
  int count = 0;
  // Both sides drop the fraction: frame 1 is at 41 ms, frame 2 at 83 and frame 23 at 959. Adding a
  // rounded 41 ms per frame would put frame 23 at 943. The loop can also end on a read error,
  // which the count after it shows.
  while (reader.Next(video.number, &frame, &error)) {
    EXPECT_EQ(frame.ns / 1000000, count * 1001000 / 24000) << "frame " << count;
    last = frame.ns;
    ++count;
  }
  EXPECT_EQ(count, 24);
  EXPECT_EQ(last / 1000000, 23 * 1001000 / 24000);

  const std::string decoded = Path("decoded.y4m");
  ASSERT_EQ(RunZrn("decode", {movie, "--video", decoded}).status, 0);
  const std::vector<InputPicture> expected = ReadY4m(decoded), got = test::DecodeWebmPictures(webm, &error);
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t f = 0; f < got.size(); ++f) EXPECT_GE(test::PlanePsnr(got[f].y, expected[f].y), 38) << f;

  // Each track comes back at its own rate and channels, in time with the movie's sound.
  const std::uint32_t rates[] = {22050, 48000}, channels[] = {1, 2};
  // Here t counts sound tracks alone, so 0 is the track after the pictures. The movie's side is
  // picked by track id instead.
  for (std::uint32_t t = 0; t < 2; ++t) {
    const std::string wav = Path("track" + std::to_string(t) + ".wav");
    ASSERT_EQ(RunZrn("decode", {movie, "--audio", wav, "--track", names[t]}).status, 0);
    const std::vector<std::int16_t> reference = test::ReadWav16(wav);
    std::uint32_t rate = 0, count2 = 0;
    const std::vector<std::int16_t> sound = test::DecodeWebmSound(webm, t, &rate, &count2, &error);
    EXPECT_EQ(rate, rates[t]);
    EXPECT_EQ(count2, channels[t]);
    // Sizes count the samples of all channels together, so the tolerance is two samples per
    // channel: 2 values for mono, 4 for stereo.
    EXPECT_NEAR(static_cast<double>(sound.size()), static_cast<double>(reference.size()), 2.0 * channels[t]) << t;
    // The comparison goes sample by sample, so sound that is shifted in time fails as well as
    // sound that is distorted. 12 dB allows noise of about a sixteenth of the signal's energy.
    EXPECT_GE(SoundSnr(reference, sound), 12) << "track " << t;
  }
}

// A doubled movie is exported at the size the player shows it, or kept as stored with
// that size as the display size; rows the player leaves untouched are black.
TEST_F(ZrnExport, AppliesOrKeepsTheScalingMode) {
  struct Case {
    const char* scale;
    bool asStored;
    std::uint32_t width, height, displayWidth, displayHeight;
  };
  // Only the as-stored export is expected to report a display size; the others already have the
  // shown size in their pictures and report 0. Doubling the height alone turns 32 x 24 into 32 x
  // 48.
  const Case cases[] = {
      {"double", false, 64, 48, 0, 0},
      {"double", true, 32, 24, 64, 48},
      {"double-height-skip", false, 32, 48, 0, 0},
      {"none", false, 32, 24, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.scale) + (c.asStored ? " as stored" : ""));
    const std::string movie = Movie(32, 24, 3, false, {"--scale", c.scale, "--quality", "95"});
    const std::string webm = Path("scaled.webm");
    std::vector<std::string> args = {movie, "-o", webm, "--quality", "100"};
    if (c.asStored) args.push_back("--as-stored");
    ASSERT_EQ(RunZrn("export", args).status, 0);
    tools::WebmReader reader;
    std::string error;
    ASSERT_TRUE(reader.Open(webm, &error)) << error;
    const tools::WebmTrack& video = reader.tracks()[0];
    EXPECT_EQ(video.width, c.width);
    EXPECT_EQ(video.height, c.height);
    EXPECT_EQ(video.displayWidth, c.displayWidth);
    EXPECT_EQ(video.displayHeight, c.displayHeight);
    const std::vector<InputPicture> got = test::DecodeWebmPictures(webm, &error);
    ASSERT_EQ(got.size(), 3u) << error;
    if (std::string(c.scale) == "double" && !c.asStored) {
      // The movie's own luma, each sample shown as a 2 x 2 square.
      const std::string decoded = Path("decoded.y4m");
      ASSERT_EQ(RunZrn("decode", {movie, "--video", decoded}).status, 0);
      const std::vector<InputPicture> stored = ReadY4m(decoded);
      ASSERT_EQ(stored.size(), 3u);
      std::vector<std::uint8_t> doubled(std::size_t{64} * 48);
      for (std::uint32_t y = 0; y < 48; ++y) {
        // Halving both coordinates repeats each stored sample: x 5, y 3 of the large picture takes
        // row 1, column 2, which is index 34.
        for (std::uint32_t x = 0; x < 64; ++x) doubled[y * 64 + x] = stored[1].y[(y / 2) * 32 + x / 2];
      }
      EXPECT_GT(test::PlanePsnr(got[1].y, doubled), 40);
    }
    if (std::string(c.scale) == "double-height-skip") {
      // Every odd row is black: luma near 16 across it.
      int bright = 0;
      // The odd rows hold 24 x 32 = 768 samples. Lossy coding lets neighbouring rows bleed in a
      // little, so values up to 40 pass as black and up to 15 samples may be brighter.
      for (std::uint32_t y = 1; y < got[0].height; y += 2) {
        for (std::uint32_t x = 0; x < got[0].width; ++x) bright += got[0].y[y * got[0].width + x] > 40;
      }
      EXPECT_LT(bright, 16);
    }
  }
}

// --quality and --bitrate set the size; the pictures stay whole either way.
TEST_F(ZrnExport, QualityAndBitRateSetTheSize) {
  const std::string movie = Movie(96, 64, 20, false, {"--quality", "95"});
  const std::string best = Path("best.webm"), low = Path("low.webm"), rate = Path("rate.webm");
  ASSERT_EQ(RunZrn("export", {movie, "-o", best, "--quality", "100"}).status, 0);
  ASSERT_EQ(RunZrn("export", {movie, "-o", low, "--quality", "10"}).status, 0);
  ASSERT_EQ(RunZrn("export", {movie, "-o", rate, "--bitrate", "8", "--codec", "vp8"}).status, 0);
  EXPECT_GT(std::filesystem::file_size(best), 2 * std::filesystem::file_size(low));
  EXPECT_GT(std::filesystem::file_size(best), std::filesystem::file_size(rate));
  std::string error;
  // All 20 pictures must decode from each file, so a smaller file cannot be the result of dropped
  // frames.
  for (const std::string& file : {best, low, rate}) EXPECT_EQ(test::DecodeWebmPictures(file, &error).size(), 20u) << file;
}

TEST_F(ZrnExport, RefusesWhatItCannotDoAndLeavesNoFile) {
  const std::string movie = Movie(32, 24, 2, false);
  const std::string link = Path("same.webm");
  // The link has a different path and an accepted ending, so the refusal has to come from seeing
  // that it leads to the movie itself.
  std::filesystem::create_symlink(movie, link);
  const std::string out = Path("out.webm"), notMovie = Path("not_movie.zrn"), cut = Path("cut.zrn");
  ASSERT_TRUE(test::WriteBytes(notMovie, std::vector<std::uint8_t>(300, 0x41)));
  std::vector<std::uint8_t> bytes = test::ReadBytes(movie);
  // Keeps the first two thirds of the bytes, so the movie begins as it should and then runs out.
  bytes.resize(bytes.size() * 2 / 3);
  ASSERT_TRUE(test::WriteBytes(cut, bytes));
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{movie}, "name the file to write"},
      {{movie, "-o", Path("out.mp4")}, "must end in .webm or .mkv"},
      {{movie, "-o", out, "--lossless", "--quality", "50"}, "takes no --quality"},
      {{movie, "-o", out, "--lossless", "--codec", "vp8"}, "needs --codec vp9"},
      {{movie, "-o", out, "--quality", "50", "--bitrate", "100"}, "give one"},
      {{movie, "-o", out, "--codec", "h264"}, "must be vp9 or vp8"},
      {{movie, "-o", out, "--quality", "101"}, "0 to 100"},
      {{movie, "-o", link}, "the movie being read"},
      {{notMovie, "-o", out}, "not_movie.zrn"},
      {{cut, "-o", out}, "damaged"},
      {{Path("missing.zrn"), "-o", out}, "missing.zrn"},
  };
  // The cases share one output path that none of them may create, so a file left by one case would
  // fail those after it too.
  for (const Case& c : cases) {
    const test::CommandRun run = RunZrn("export", c.args);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    EXPECT_FALSE(std::filesystem::exists(out)) << c.says;
  }
  // The refused export must not have replaced the link with a file of its own.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
}

// Exported, then made into a movie again: the pictures stay close, the tracks keep their ids.
TEST_F(ZrnExport, ExportedAndEncodedAgainStaysClose) {
  std::vector<test::FullPicture> pictures;
  for (std::uint32_t f = 0; f < 10; ++f) pictures.push_back(test::MakePicture(64, 48, f));
  const std::string y4m = Path("input.y4m"), wav = Path("tone.wav"), movie = Path("movie.zrn");
  ASSERT_TRUE(test::WriteY4m(y4m, pictures, Layout::C444Alpha, "10:1"));
  // One second of sound, matching ten frames at 10 a second.
  ASSERT_TRUE(test::WriteWav(wav, 22050, 2, 16, test::MakeTune(22050, 2, 22050)));
  ASSERT_EQ(RunZrn("encode", {y4m, "--audio", wav, "--track-id", "5", "-o", movie, "-q", "--quality", "90"}).status, 0);
  const std::string webm = Path("out.webm"), back = Path("back.zrn");
  ASSERT_EQ(RunZrn("export", {movie, "-o", webm}).status, 0);
  const test::CommandRun encode = RunZrn("encode", {webm, "-o", back, "--quality", "90"});
  ASSERT_EQ(encode.status, 0) << encode.output;
  const test::CommandRun info = RunZrn("info", {back});
  EXPECT_NE(info.output.find("alpha yes"), std::string::npos) << info.output;
  // Opus has no 22050 Hz mode, so finding that rate again shows that it was carried along with the
  // track. The id travels as the track's name.
  EXPECT_NE(info.output.find("id 5, 22050 Hz, stereo"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("frame rate      10/1"), std::string::npos) << info.output;

  const std::string a = Path("a.y4m"), b = Path("b.y4m"), aa = Path("aa.y4m"), ba = Path("ba.y4m");
  ASSERT_EQ(RunZrn("decode", {movie, "--video", a, "--alpha", aa}).status, 0);
  ASSERT_EQ(RunZrn("decode", {back, "--video", b, "--alpha", ba}).status, 0);
  const std::vector<InputPicture> first = ReadY4m(a), second = ReadY4m(b);
  const std::vector<InputPicture> firstAlpha = ReadY4m(aa), secondAlpha = ReadY4m(ba);
  ASSERT_EQ(first.size(), second.size());
  for (std::size_t f = 0; f < first.size(); ++f) {
    // Two lossy encodings lie between these pictures, the export and the second zrn encode, so the
    // limit is below the 38 asked of a single export.
    EXPECT_GE(test::PlanePsnr(first[f].y, second[f].y), 32) << f;
    EXPECT_GE(test::PlanePsnr(firstAlpha[f].y, secondAlpha[f].y), 32) << f;
  }
}

#ifdef ZARN_BROWSER_CHECK
// The exported file plays in a browser's <video> element to its end, at its size and
// for its duration: a movie with alpha and two sound tracks.
TEST_F(ZrnExport, PlaysInABrowserToTheEnd) {
  std::vector<test::FullPicture> pictures;
  for (std::uint32_t f = 0; f < 30; ++f) pictures.push_back(test::MakePicture(96, 64, f));
  const std::string y4m = Path("input.y4m"), wav = Path("tone.wav"), speech = Path("speech.wav");
  const std::string movie = Path("movie.zrn"), webm = Path("out.webm");
  ASSERT_TRUE(test::WriteY4m(y4m, pictures, Layout::C444Alpha, "15:1"));
  // Pictures and both sounds last two seconds, the duration the browser check is given: 30 / 15,
  // 88200 / 44100 and 22050 / 11025.
  ASSERT_TRUE(test::WriteWav(wav, 44100, 2, 16, test::MakeTune(44100, 2, 88200)));
  ASSERT_TRUE(test::WriteWav(speech, 11025, 1, 8, test::MakeTune(11025, 1, 22050)));
  ASSERT_EQ(RunZrn("encode", {y4m, "--audio", wav, "--audio", speech, "-o", movie, "-q"}).status, 0);
  ASSERT_EQ(RunZrn("export", {movie, "-o", webm}).status, 0);
  const test::CommandRun run =
      test::RunCommand("python3", {ZARN_BROWSER_CHECK, webm, "--duration", "2", "--width", "96", "--height", "64", "--alpha"});
  // Status 77 skips the test and shows the script's output as the reason; any other status but 0
  // fails it.
  if (run.status == 77) GTEST_SKIP() << run.output;
  EXPECT_EQ(run.status, 0) << run.output;
}
#endif

}  // namespace
}  // namespace zarn
