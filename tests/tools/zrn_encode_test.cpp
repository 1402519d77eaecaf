// zrn encode end to end: streams of every chroma layout, PNG pictures and WAV sound of
// every kind made into movies, then described by zrn info and decoded by zrn decode;
// the pictures must equal the encoder's reconstruction and the sound stay within the
// promised signal-to-noise ratio.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "encoder/audio/audio_measure.h"
#include "tests/tools/zrn_encode_inputs.h"
#include "tools/media/rgb_to_yuv.h"

namespace zarn {
namespace {

#ifdef ZRN_EXECUTABLE

using test::Layout;
using test::RunZrn;

// Runs the built zrn command on generated pictures and sound, and judges it by exit status,
// printed text and output files. Pictures travel from MakePicture into a stream or PNG files,
// through zrn encode into a movie and through zrn decode back out, where they are compared with
// the encoder's own reconstruction or the source. The fixture names every file after the running
// test and deletes them all in TearDown. EncodeAndCompare holds the common round trip, and tests
// reach the movie it leaves behind by asking Path for the same name again.
class ZrnEncode : public ::testing::Test {
 protected:
  // The result depends only on the running test and name, so Path("layout.zrn") finds the movie
  // EncodeAndCompare wrote as "layout". Each call also notes the path for removal; noting one
  // twice does no harm, since removing a missing path is not an error.
  std::string Path(const std::string& name) {
    std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Parameterised tests have a slash in their names, which would point into a folder that does
    // not exist: "Case/0" becomes "Case_0".
    for (char& c : test) {
      if (c == '/') c = '_';
    }
    const std::string path = ::testing::TempDir() + "zarn_encode_" + test + "_" + name;
    made_.push_back(path);
    return path;
  }
  void TearDown() override {
    // Some paths are folders full of pictures, which a plain remove would refuse; names that were
    // never written are passed over without an error.
    for (const std::string& path : made_) std::filesystem::remove_all(path);
  }
  static std::vector<test::FullPicture> Pictures(std::uint32_t w, std::uint32_t h, std::uint32_t n) {
    std::vector<test::FullPicture> pictures;
    for (std::uint32_t f = 0; f < n; ++f) pictures.push_back(test::MakePicture(w, h, f));
    return pictures;
  }
  // Encodes, then decodes the movie's pictures: they must be the reconstruction.
  void EncodeAndCompare(const std::string& input, std::vector<std::string> options, const std::string& name) {
    // All three files take their names from the caller's name. Two runs in one test that must both
    // be kept need different names, as "first" and "second" in the two-pass test; a repeated name
    // writes over the earlier files.
    const std::string movie = Path(name + ".zrn"), recon = Path(name + "_recon.y4m"), decoded = Path(name + ".y4m");
    std::vector<std::string> args = {input, "-o", movie, "--reconstruction", recon};
    args.insert(args.end(), options.begin(), options.end());
    const test::CommandRun run = RunZrn("encode", args);
    // A failed ASSERT returns from this helper only. The calling test goes on, so its later checks
    // may fail as a consequence of this one.
    ASSERT_EQ(run.status, 0) << run.output;
    const test::CommandRun back = RunZrn("decode", {movie, "--video", decoded});
    ASSERT_EQ(back.status, 0) << back.output;
    const std::vector<std::uint8_t> a = test::ReadBytes(recon), b = test::ReadBytes(decoded);
    // Two empty files would compare equal, so an empty reconstruction has to be ruled out before
    // the comparison means anything.
    ASSERT_FALSE(a.empty());
    EXPECT_TRUE(a == b) << name << ": the decoded pictures differ from the reconstruction";
  }
  // Paths handed out by Path in call order, repeats included; TearDown walks the list after each
  // test.
  std::vector<std::string> made_;
};

// Every layout is turned into the same 4:2:0 picture, and so into the same movie.
TEST_F(ZrnEncode, EveryChromaLayoutGivesTheMovieOfItsFourTwoZeroForm) {
  // Both sides are odd, so the last column and row have no partner when chroma is halved, and
  // every layout must treat that edge alike.
  const auto pictures = Pictures(33, 17, 5);
  std::vector<std::uint8_t> first;
  for (Layout layout : {Layout::C420, Layout::C422, Layout::C444, Layout::C444Alpha}) {
    SCOPED_TRACE(static_cast<int>(layout));
    const std::string in = Path("in.y4m"), recon = Path("recon.y4m");
    ASSERT_TRUE(test::WriteY4m(in, pictures, layout));
    // The movies are compared byte for byte, so the thread count is held the same and the runs
    // differ in their input layout only.
    std::vector<std::string> options = {"--threads", "1"};
    // This layout brings an alpha plane, which would otherwise go into the movie and make it
    // differ from the three without one.
    if (layout == Layout::C444Alpha) options.push_back("--no-alpha");
    EncodeAndCompare(in, options, "layout");
    const std::vector<std::uint8_t> movie = test::ReadBytes(Path("layout.zrn"));
    // The C420 round comes first and becomes the reference. Its own comparison below is with
    // itself; the other three rounds do the real checking.
    if (first.empty()) first = movie;
    EXPECT_TRUE(movie == first) << "the movie differs from the 4:2:0 stream's";
  }
}

TEST_F(ZrnEncode, HeaderFieldsFollowTheOptions) {
  struct Case {
    Layout layout;
    std::vector<std::string> options;
    std::vector<std::string> info;  // lines zrn info must show
  };
  // No rate is handed to WriteY4m, so 10/1 in the first case is what the stream itself states,
  // while --rate replaces it in the second. In the third, an interval of 2 over frames 0 to 4 puts
  // key frames at 0, 2 and 4, hence 3 of 5.
  const Case cases[] = {
      {Layout::Mono, {"--gray", "--revision", "h", "--scale", "double"},
       {"revision        h (ZRNh)", "gray-scale yes", "scaling mode 4", "frame rate      10/1"}},
      {Layout::C444Alpha, {"--revision", "f", "--rate", "30000/1001", "--preset", "fast"},
       {"revision        f (ZRNf)", "alpha yes", "frame rate      30000/1001"}},
      {Layout::C420, {"--revision", "g", "--key-interval", "2", "--bitrate", "200", "--preset", "best", "--tune", "visual"},
       {"key frames      3 of 5: 0, 2, 4"}},
  };
  for (const Case& c : cases) {
    // The first expected line names the case in failure messages, so info must not be empty.
    SCOPED_TRACE(c.info[0]);
    const std::string in = Path("in.y4m");
    ASSERT_TRUE(test::WriteY4m(in, Pictures(24, 16, 5), c.layout));
    EncodeAndCompare(in, c.options, "header");
    // This is the movie EncodeAndCompare has just written under the name "header"; each case
    // writes it anew.
    const test::CommandRun info = RunZrn("info", {Path("header.zrn")});
    ASSERT_EQ(info.status, 0) << info.output;
    for (const std::string& line : c.info) EXPECT_NE(info.output.find(line), std::string::npos) << info.output;
  }
}

TEST_F(ZrnEncode, AlphaPlanesDecodeAsTheReconstructionShowsThem) {
  const std::string in = Path("in.y4m"), alphaIn = Path("alpha_in.y4m");
  const auto pictures = Pictures(40, 24, 4);
  ASSERT_TRUE(test::WriteY4m(in, pictures, Layout::C420));
  // The alpha source: another stream whose luma is the alpha.
  auto alphas = pictures;
  for (auto& p : alphas) p.y = p.alpha;
  ASSERT_TRUE(test::WriteY4m(alphaIn, alphas, Layout::Mono));
  const std::string movie = Path("a.zrn"), recon = Path("a_recon.y4m"), decoded = Path("a.y4m");
  // The luma of the second stream becomes the movie's alpha. Only the alpha reconstruction is
  // written here, and it is set against what zrn decode --alpha gives.
  const test::CommandRun run =
      RunZrn("encode", {in, "--alpha-input", alphaIn, "-o", movie, "--reconstruction-alpha", recon});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("alpha "), std::string::npos) << run.output;  // its PSNR
  ASSERT_EQ(RunZrn("decode", {movie, "--alpha", decoded}).status, 0);
  EXPECT_TRUE(test::ReadBytes(recon) == test::ReadBytes(decoded));
  EXPECT_FALSE(test::ReadBytes(recon).empty());
}

// Two passes: the first writes its notes, the second plans from them; both movies
// decode as their reconstructions show.
TEST_F(ZrnEncode, TwoPassesShareTheirNotes) {
  const std::string in = Path("in.y4m"), stats = Path("first.stats");
  ASSERT_TRUE(test::WriteY4m(in, Pictures(48, 32, 12), Layout::C420, "12:1"));
  EncodeAndCompare(in, {"--bitrate", "60", "--pass", "1", "--stats", stats}, "first");
  const std::vector<std::uint8_t> notes = test::ReadBytes(stats);
  const std::string text(notes.begin(), notes.end());
  // Searching backwards from position 0 can match only at the very start, so this tests for a
  // prefix. The stream's 12:1 appears as 12/1 in the notes.
  EXPECT_EQ(text.rfind("zrn first pass 1\npicture 48x32 rate 12/1\nframe 0 key", 0), 0u) << text;
  // Twelve pictures are numbered from 0, so a line for frame 11 shows that the notes reach the
  // last one.
  EXPECT_NE(text.find("\nframe 11 inter"), std::string::npos) << text;
  EncodeAndCompare(in, {"--bitrate", "60", "--pass", "2", "--stats", stats}, "second");
  EXPECT_TRUE(test::ReadBytes(stats) == notes);  // the second pass only reads them
}

TEST_F(ZrnEncode, PicturesFromStandardInputAreCountedAsTheyCome) {
  const std::string in = Path("in.y4m");
  ASSERT_TRUE(test::WriteY4m(in, Pictures(24, 16, 7), Layout::C420, "25:1"));
  const std::string movie = Path("pipe.zrn"), recon = Path("pipe_recon.y4m"), decoded = Path("pipe.y4m");
  // The input name "-" stands for standard input, and the last argument of RunZrn is the file fed
  // into it. A Y4M header holds no picture count, so the encoder learns of the seven only by
  // reading to the end.
  const test::CommandRun run = RunZrn("encode", {"-", "-o", movie, "--reconstruction", recon}, in);
  ASSERT_EQ(run.status, 0) << run.output;
  const test::CommandRun info = RunZrn("info", {movie});
  EXPECT_NE(info.output.find("frames          7 (index lists 7)"), std::string::npos) << info.output;
  ASSERT_EQ(RunZrn("decode", {movie, "--video", decoded}).status, 0);
  EXPECT_TRUE(test::ReadBytes(recon) == test::ReadBytes(decoded));
}

#ifndef _WIN32
// Inputs that cannot seek (a pipe, a named pipe, standard input by name) are read as
// files are, and what the reading could not keep as the input has it is said.
TEST_F(ZrnEncode, PipesAreReadAsFilesAndStreamNotesSaid) {
  const std::string in = Path("in.y4m"), wav = Path("in.wav"), fifo = Path("fifo");
  ASSERT_TRUE(test::WriteY4m(in, Pictures(24, 16, 3), Layout::C420, "25:1"));
  // One second of mono sound, 22050 frames at 22050 Hz.
  ASSERT_TRUE(test::WriteWav(wav, 22050, 1, 16, test::MakeTune(22050, 1, 22050)));
  // A chunk before the format chunk, stepped over by reading.
  std::vector<std::uint8_t> bytes = test::ReadBytes(wav);
  // A whole RIFF chunk: a four-letter name, the little-endian size 6, then six bytes of content.
  // The size is even, so no padding byte follows.
  const std::uint8_t list[] = {'L', 'I', 'S', 'T', 6, 0, 0, 0, 'I', 'N', 'F', 'O', 'a', 'b'};
  // Offset 12 is just after "RIFF", the file size and "WAVE", so the new chunk lands ahead of the
  // format chunk.
  bytes.insert(bytes.begin() + 12, std::begin(list), std::end(list));
  ASSERT_TRUE(test::WriteBytes(wav, bytes));
  // Writes a copy of the stream with the first occurrence of from replaced. The header comes
  // before the pictures, so a tag in it is found first; from must occur, because replace throws on
  // a position that was not found. The hash of to gives each variant its own file name, free of
  // colons and blanks.
  auto rewritten = [&](const std::string& from, const std::string& to) {
    std::vector<std::uint8_t> b = test::ReadBytes(in);
    std::string text(b.begin(), b.end());
    text.replace(text.find(from), from.size(), to);
    const std::string path = Path(std::to_string(std::hash<std::string>{}(to)) + ".y4m");
    test::WriteBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
    return path;
  };
  const std::string zrn = "\"" + test::HostProgramPath(ZRN_EXECUTABLE) + "\" encode ";
  // The commands run with -q, and the notes in the table are still expected in the output.
  const std::string movie = " -o \"" + Path("out.zrn") + "\" -q";
  // In the named pipe case the writing cat runs in the background, because opening a pipe for
  // writing waits until someone opens it for reading. In the foreground it would block before zrn
  // started.
  struct Case {
    std::string shell;  // what /bin/sh runs
    const char* note;   // in the output, or null
  } cases[] = {
      {"cat \"" + in + "\" | " + zrn + "/dev/stdin" + movie, nullptr},
      {"mkfifo \"" + fifo + "\" && (cat \"" + in + "\" > \"" + fifo + "\" &) && " + zrn + "\"" + fifo + "\"" + movie,
       nullptr},
      {"cat \"" + wav + "\" | " + zrn + "\"" + in + "\" --audio /dev/stdin" + movie, nullptr},
      {zrn + "\"" + rewritten("F25:1", "F0:0") + "\"" + movie, "states no frame rate; it is encoded at 30 frames"},
      {zrn + "\"" + rewritten(" F25:1", "") + "\"" + movie, "states no frame rate"},
      {zrn + "\"" + rewritten(" Ip ", " It ") + "\"" + movie, "is interlaced (top field first)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shell);
    // mkfifo fails if the name is already taken, so the pipe is cleared before each case.
    std::filesystem::remove(fifo);
    std::string quoted;
    // The command goes to sh inside single quotes, where a single quote cannot be escaped. Each
    // one closes the quotes, adds an escaped quote and opens them again: a'b becomes a'\''b.
    for (char ch : c.shell) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    const test::CommandRun run = test::RunCommandLine("/bin/sh", "-c '" + quoted + "'");
    EXPECT_EQ(run.status, 0) << run.output;
    if (c.note) {
      EXPECT_NE(run.output.find(c.note), std::string::npos) << run.output;
    }
    EXPECT_EQ(RunZrn("decode", {Path("out.zrn")}).status, 0);
  }
}
#endif

// Sound of every kind: the decoded track has exactly the samples given (up to the
// pictures' end) within the quality the default setting promises.
TEST_F(ZrnEncode, SoundTracksDecodeCloseToTheirWavFiles) {
  struct Track {
    std::uint32_t rate, channels, bits, id;
    double seconds;  // of sound in the file
  };
  // Set against one second of pictures, the tracks are as long, shorter and longer. Only the
  // third, with 2 s, has sound to be cut.
  const Track tracks[] = {{22050, 1, 16, 7, 1.0}, {11025, 2, 8, 3, 0.5}, {44100, 2, 16, 12, 2.0}, {8000, 1, 8, 0, 1.0}};
  const std::string in = Path("in.y4m");
  ASSERT_TRUE(test::WriteY4m(in, Pictures(16, 16, 10), Layout::C420, "10:1"));  // 1 s
  std::vector<std::string> args = {in, "-o", Path("sound.zrn")};
  // WriteWav fills one entry per track with the samples as 16-bit values, so that 8-bit tracks too
  // can be compared with the decoded 16-bit sound.
  std::vector<std::vector<std::int16_t>> stored(std::size(tracks));
  for (std::size_t t = 0; t < std::size(tracks); ++t) {
    const Track& k = tracks[t];
    // The fraction is dropped: half a second at 11025 Hz is 5512 frames, not 5512.5.
    const auto frames = static_cast<std::uint32_t>(k.seconds * k.rate);
    const std::string wav = Path("track" + std::to_string(t) + ".wav");
    ASSERT_TRUE(test::WriteWav(wav, k.rate, k.channels, k.bits, test::MakeTune(k.rate, k.channels, frames), &stored[t]));
    // Each --track-id follows the --audio it belongs to. The ids are neither in order nor
    // consecutive, so a track's id cannot be confused with its position.
    args.insert(args.end(), {"--audio", wav, "--track-id", std::to_string(k.id)});
  }
  const test::CommandRun run = RunZrn("encode", args);
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("past the pictures' end left out"), std::string::npos) << run.output;
  const test::CommandRun info = RunZrn("info", {Path("sound.zrn")});
  for (const Track& k : tracks) {
    const std::string line = "id " + std::to_string(k.id) + ", " + std::to_string(k.rate) + " Hz, " +
                             (k.channels == 2 ? "stereo" : "mono");
    EXPECT_NE(info.output.find(line), std::string::npos) << line << "\n" << info.output;
  }
  for (std::size_t t = 0; t < std::size(tracks); ++t) {
    const Track& k = tracks[t];
    SCOPED_TRACE("track id " + std::to_string(k.id));
    const std::string wav = Path("decoded" + std::to_string(t) + ".wav");
    const test::CommandRun back = RunZrn("decode", {Path("sound.zrn"), "--audio", wav, "--track", std::to_string(k.id)});
    ASSERT_EQ(back.status, 0) << back.output;
    const std::vector<std::int16_t> decoded = test::ReadWav16(wav);
    // The movie lasts 1 s: longer sound is cut there.
    const std::size_t expected = std::min<std::size_t>(stored[t].size(), std::size_t{k.rate} * k.channels);
    // For the third track, 176400 samples were stored and 44100 x 2 = 88200 are expected; the
    // second keeps all its 11024. Equal sizes are also needed before the two are compared sample
    // by sample.
    ASSERT_EQ(decoded.size(), expected);
    const std::span<const std::int16_t> original(stored[t].data(), expected);
    // The segment is a fiftieth of a second of interleaved samples: 441 for the first track, 1764
    // for the third.
    EXPECT_GE(encoder::SegmentalSnrDb(original, decoded, k.rate * k.channels / 50), 20.0);
  }
}

TEST_F(ZrnEncode, AudioBitRateAndQualitySetTheSoundsSize) {
  const std::string in = Path("in.y4m"), wav = Path("tune.wav");
  ASSERT_TRUE(test::WriteY4m(in, Pictures(16, 16, 20), Layout::C420, "10:1"));
  // 88200 frames at 44100 Hz last 2 s, as do 20 pictures at 10 a second, so no sound is cut and
  // the sizes cover all of it.
  ASSERT_TRUE(test::WriteWav(wav, 44100, 1, 16, test::MakeTune(44100, 1, 88200)));
  // Encodes with the given options and takes the sound's size from the printed summary: the number
  // after the first comma that follows the marker text. It uses EXPECT because ASSERT cannot stand
  // in a function that returns a value.
  auto soundBytes = [&](std::vector<std::string> options) {
    std::vector<std::string> args = {in, "--audio", wav, "-o", Path("rate.zrn")};
    args.insert(args.end(), options.begin(), options.end());
    const test::CommandRun run = RunZrn("encode", args);
    EXPECT_EQ(run.status, 0) << run.output;
    const std::size_t at = run.output.find("from 16-bit PCM: ");
    EXPECT_NE(at, std::string::npos) << run.output;
    const std::size_t comma = run.output.find(", ", at);
    return std::strtoull(run.output.c_str() + comma + 2, nullptr, 10);
  };
  const auto low = soundBytes({"--audio-quality", "0"});
  const auto high = soundBytes({"--audio-quality", "10"});
  const auto rated = soundBytes({"--audio-bitrate", "48"});
  EXPECT_LT(low, high);
  // 48 kbit/s for 2 s: about 12000 bytes.
  EXPECT_GT(rated, 9000u);
  // The two bounds lie a quarter of 12000 to either side.
  EXPECT_LT(rated, 15000u);
}

#ifdef ZRN_WRITES_PNG
// RGB pictures through the encoder and back through the player's colour conversion
// (zrn decode --png) come back as they went in, up to the coding's small errors.
TEST_F(ZrnEncode, PngPicturesComeBackThroughTheColourConversion) {
  for (bool alpha : {false, true}) {
    SCOPED_TRACE(alpha ? "RGBA" : "RGB");
    const std::string folder = Path(alpha ? "rgba" : "rgb");
    std::filesystem::create_directories(folder);
    const std::uint32_t w = 24, h = 16, n = 3;
    std::vector<std::vector<std::uint8_t>> sources;
    for (std::uint32_t f = 0; f < n; ++f) {
      // Colours the player can show exactly: drawn from 4:2:0 samples.
      const test::FullPicture yuv = test::MakePicture(w, h, f);
      std::vector<std::uint8_t> px;
      // One index serves all planes, because the test picture holds its chroma at full size. Bytes
      // are appended pixel by pixel as R, G, B and, in the second round, alpha.
      for (std::size_t i = 0; i < yuv.y.size(); ++i) {
        const tools::Rgb c = tools::DecodedColour(yuv.y[i], yuv.cb[i], yuv.cr[i]);
        px.insert(px.end(), {static_cast<std::uint8_t>(c.r), static_cast<std::uint8_t>(c.g), static_cast<std::uint8_t>(c.b)});
        if (alpha) px.push_back(yuv.alpha[i]);
      }
      char name[32];
      // The sources are numbered from 1 and the decoded frames from 0, so shot_001.png comes back
      // as frame_000000.png.
      std::snprintf(name, sizeof name, "/shot_%03u.png", f + 1);
      ASSERT_TRUE(test::WritePngFile(folder + name, w, h, alpha, px));
      sources.push_back(px);
    }
    const std::string movie = Path("png.zrn"), out = Path("png_out");
    // Named by the first of the numbered sequence.
    const test::CommandRun run = RunZrn("encode", {folder + "/shot_001.png", "-o", movie, "--quality", "100"});
    ASSERT_EQ(run.status, 0) << run.output;
    // PNG files state no frame rate and no --rate is given, so 30/1 is the encoder's default.
    EXPECT_NE(run.output.find("frames          3 at 30/1 fps"), std::string::npos) << run.output;
    ASSERT_EQ(RunZrn("decode", {movie, "--png", out}).status, 0);
    for (std::uint32_t f = 0; f < n; ++f) {
      char name[32];
      std::snprintf(name, sizeof name, "/frame_%06u.png", f);
      std::uint32_t gw = 0, gh = 0;
      const std::vector<std::uint8_t> back = test::ReadPngFile(out + name, alpha, &gw, &gh);
      // The loop below indexes both pictures together, so a size mismatch must end the test here.
      ASSERT_EQ(back.size(), sources[f].size());
      double total = 0;
      int worst = 0;
      for (std::size_t i = 0; i < back.size(); ++i) {
        // Both bytes are widened to int before the subtraction, so 3 - 5 gives -2 and a distance
        // of 2 instead of wrapping round.
        const int d = std::abs(back[i] - sources[f][i]);
        total += d;
        worst = std::max(worst, d);
      }
      // The mean runs over all channel bytes, alpha included in the RGBA round. It bounds the
      // general error, while the limit on the worst byte catches a single bad spot the mean would
      // hide.
      EXPECT_LT(total / static_cast<double>(back.size()), 1.0) << "frame " << f;
      EXPECT_LE(worst, 10) << "frame " << f;
    }
  }
}
#endif

#endif  // ZRN_EXECUTABLE

}  // namespace
}  // namespace zarn
