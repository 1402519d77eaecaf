// zrn info end to end: the built command on movies the tests write.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/format/format_movies.h"
#include "tests/support/movie_writer.h"
#include "tests/support/run_command.h"

namespace zarn {
namespace {

#ifdef ZRN_EXECUTABLE

using ZrnRun = test::CommandRun;

// Runs the built zrn command on movies assembled by the test helpers, and checks its exit status
// and parts of what it prints, as text and as JSON. The fixture hands out paths named after the
// running test and removes them afterwards; each test writes its movies there, good or
// deliberately damaged, and passes the paths to this function. Expected values follow from the
// parameters the movies were built with. Without ZRN_EXECUTABLE the whole set gives way to one
// skipped test.
ZrnRun Zrn(const std::vector<std::string>& args) {
  return test::RunCommand(test::HostProgramPath(ZRN_EXECUTABLE), args);
}

class ZrnInfo : public ::testing::Test {
 protected:
  // Notes the path for removal whether or not a file is ever written there, so a test can call it
  // just to have a file cleaned up.
  std::string Path(const char* name) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string path = ::testing::TempDir() + "zarn_info_" + info->name() + "_" + name;
    made_.push_back(path);
    return path;
  }
  void TearDown() override {
    // One of the paths is a folder, and some name files that are missing on purpose; remove_all
    // copes with both.
    for (const std::string& path : made_) std::filesystem::remove_all(path);
  }
  // Three frames of a two-track movie at 30000/1001 with alpha and scaling mode 4.
  std::string TwoTrackMovie(const char* name) {
    test::MovieParams params;
    params.revision = 'g';
    params.width = 320;
    params.height = 240;
    params.rateNumerator = 30000;
    params.rateDenominator = 1001;
    // Two fields share the word: 0x100000 is reported as alpha, and the bits from 28 up hold the
    // scaling mode, here 4. The whole is 0x40100000.
    params.flags = 0x100000 | (4u << 28);
    // Each track has its buffer size, format word and id. The last argument of TrackFormatWord
    // decides whether zrn info calls the track playable, so the second one is reported as not
    // playable.
    params.tracks.push_back({8000, test::TrackFormatWord(44100, 2, 16, true), 3});
    params.tracks.push_back({2000, test::TrackFormatWord(11025, 1, 8, false), 9});
    std::vector<test::MovieFrame> frames(3);
    for (std::uint32_t k = 0; k < 3; ++k) {
      // Frames 0 and 2 are key frames, which gives the expected "2 of 3: 0, 2".
      frames[k].key = k != 1;
      // The first track gets 10, 20 and 30 bytes of data. The reported lengths are four larger,
      // for the size word AudioPart is given: frame 1 shows 20 + 4 = 24, and 6 + 4 = 10 for the
      // second track.
      frames[k].audio.push_back(test::AudioPart(1000, std::vector<std::uint8_t>(10 * (k + 1), 1)));
      if (k != 2) frames[k].audio.push_back(test::AudioPart(500, std::vector<std::uint8_t>(6, 2)));
      frames[k].picture.assign(40, 0x44);
    }
    const std::string path = Path(name);
    // The function returns a value, so a fatal ASSERT cannot be used; a failed write is recorded
    // and the test goes on.
    EXPECT_TRUE(test::WriteMovieFile(path, params, frames));
    return path;
  }

 private:
  std::vector<std::string> made_;
};

TEST_F(ZrnInfo, DescribesTheRepresentativeMovie) {
  const std::string path = Path("movie.zrn");
  ASSERT_TRUE(test::WriteMovieFile(path, test::RepresentativeParams(), test::RepresentativeFrames()));
  const ZrnRun run = Zrn({"info", path});
  ASSERT_EQ(run.status, 0) << run.output;
  // The figures hang together: 2064 frames at 15 a second last 137.6 s, and the average counts
  // only what follows offset 8316, (8539996 - 8316) / 137.6 = 62003 bytes a second. The line break
  // after the key frame list makes sure that nothing follows frame 0.
  for (const char* line : {
           "revision        i (ZRNi)",
           "file size       8539996 bytes",
           "picture         640 x 480",
           "frames          2064 (index lists 2064)",
           "frame rate      15/1 = 15.000 fps, rounded 15",
           "duration        137.600 s",
           "picture flags   0x00000000: alpha no, gray-scale no, scaling mode 0 (none)",
           "key frames      1 of 2064: 0\n",
           "largest packet  11208 bytes (largest in the index: 11208, frame 0)",
           "peak data rate  116760 bytes/s, the second from frame 1000",
           "average         62003 bytes/s, 4133 bytes a frame",
           "first packet    at offset 8316",
           // What the packets declare: 69120 in frame 0, 4 x 7680 in 100 frames, 4 x 3840
           // in the other 1963 (not the 12136320 bytes 137.6 s of the rate would be).
           "track 0         id 0, 44100 Hz, mono, 16 bits, playable, buffer 69120 bytes, 33292800 PCM bytes in all",
       }) {
    EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
  }
}

TEST_F(ZrnInfo, FlagsTracksAndFramesAsTextAndJson) {
  const std::string path = TwoTrackMovie("two.zrn");
  const ZrnRun text = Zrn({"info", "--frames", path});
  ASSERT_EQ(text.status, 0) << text.output;
  // Three frames at 30000/1001 last 3 x 1001 / 30000 = 0.1001 s, printed as 0.100.
  for (const char* line : {
           "revision        g (ZRNg)",
           "frame rate      30000/1001 = 29.970 fps, rounded 30",
           "duration        0.100 s",
           "alpha yes, gray-scale no, scaling mode 4 (double size)",
           "key frames      2 of 3: 0, 2\n",
           "track 0         id 3, 44100 Hz, stereo, 16 bits, playable, buffer 8000 bytes",
           "track 1         id 9, 11025 Hz, mono, 8 bits, not playable, buffer 2000 bytes",
           "  frame      offset      size  key    track 0    track 1",
           "      1         ",
       }) {
    EXPECT_NE(text.output.find(line), std::string::npos) << line << "\n" << text.output;
  }
  // Frame 2 has no audio for track 1: a zero length.
  EXPECT_NE(text.output.find("  key         34          0\n"), std::string::npos) << text.output;

  const ZrnRun json = Zrn({"info", "--json", "--frames", path});
  ASSERT_EQ(json.status, 0) << json.output;
  // The fields are matched as plain text, so their order and spacing count as well as their
  // values.
  for (const char* field : {
           "\"revision\": \"g\"", "\"rateNumerator\": 30000", "\"rateDenominator\": 1001",
           "\"roundedFps\": 30", "\"alpha\": true", "\"grayscale\": false", "\"scalingMode\": 4",
           "\"keyFrames\": 2", "\"firstKeyFrames\": [0, 2]", "\"indexedFrames\": 3",
           "{\"track\": 1, \"id\": 9, \"sampleRate\": 11025, \"channels\": 1, \"bits\": 8, \"playable\": false, \"bufferSize\": 2000",
           "{\"frame\": 1, \"offset\": ", "\"key\": false, \"audio\": [24, 10]}",
       }) {
    EXPECT_NE(json.output.find(field), std::string::npos) << field << "\n" << json.output;
  }
  // The output opens with the JSON object itself, with no heading or message ahead of it.
  EXPECT_EQ(json.output.front(), '{');
}

TEST_F(ZrnInfo, AMovieInsideAnotherFile) {
  const test::MovieParams params = test::OneTrackParams();
  const std::string path = Path("packed.bin");
  // The movie is written behind 777 zero bytes, as if packed into a larger file.
  ASSERT_TRUE(test::WriteMovieFile(path, params, test::PlainFrames(params, 6, 3), std::vector<std::uint8_t>(777, 0)));
  // The number after the bar tells zrn where in the file the movie begins.
  const ZrnRun run = Zrn({"info", "--json", path + "|777"});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("\"offset\": 777"), std::string::npos) << run.output;
  // Counted from the start of the movie and not of the file, or it would be above 777.
  EXPECT_NE(run.output.find("\"firstPacketOffset\": 84"), std::string::npos) << run.output;
  // Without the offset the reading begins at the zero bytes, which are no movie.
  EXPECT_EQ(Zrn({"info", path}).status, 1);
}

TEST_F(ZrnInfo, BadInputGetsTheSystemsTextsAndExitCodeOne) {
  const test::MovieParams params = test::OneTrackParams();
  // Each damaged movie below is a copy of this one with a single change, so the message can be put
  // down to that change.
  std::vector<std::uint8_t> good = test::BuildMovie(params, test::PlainFrames(params, 6, 3));
  std::vector<std::uint8_t> noFrames = good;
  test::PutWord(noFrames, test::kFrameCountField, 0);
  std::vector<std::uint8_t> hugeIndex = good;
  // An index of this many frames could not fit in so short a file.
  test::PutWord(hugeIndex, test::kIndexedFramesField, 0x3FFFFFF0u);
  // The header stays whole and only the last ten bytes go, which calls for the longer message
  // about the file's end.
  std::vector<std::uint8_t> cut(good.begin(), good.end() - 10);
  // A folder with a movie's name: it exists, yet must be reported like a file that cannot be
  // opened.
  const std::string dir = Path("folder.zrn");
  std::filesystem::create_directories(dir);

  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* text;
  };
  const Case cases[] = {
      {"empty.zrn", {}, "Not a Zarn file."},
      {"text.zrn", {'h', 'e', 'l', 'l', 'o'}, "Not a Zarn file."},
      {"noframes.zrn", noFrames, "The file doesn't contain any compressed frames yet."},
      {"index.zrn", hugeIndex, "The file is damaged."},
      {"cut.zrn", cut, "The file is damaged. The file ends before the movie does."},
  };
  for (const Case& c : cases) {
    const std::string path = Path(c.name);
    ASSERT_TRUE(test::WriteBytesFile(path, c.bytes));
    const ZrnRun run = Zrn({"info", path});
    EXPECT_EQ(run.status, 1) << c.name;
    // The colon and blank in front tie the message to the end of the prefix zrn prints before it.
    EXPECT_NE(run.output.find(std::string(": ") + c.text), std::string::npos) << c.name << "\n" << run.output;
  }
  for (const std::string& path : {dir, Path("missing.zrn")}) {
    const ZrnRun run = Zrn({"info", path});
    EXPECT_EQ(run.status, 1) << path;
    EXPECT_NE(run.output.find(": Error opening file."), std::string::npos) << run.output;
  }
  // A good movie among bad ones is still described; the status reports the bad one.
  const std::string fine = Path("fine.zrn");
  ASSERT_TRUE(test::WriteBytesFile(fine, good));
#ifndef _WIN32
  // A movie is read by position: through a pipe it is refused with a text that says so,
  // by zrn info and zrn decode alike.
  for (const char* command : {"info", "decode"}) {
    const std::string line = "cat \"" + fine + "\" | \"" + test::HostProgramPath(ZRN_EXECUTABLE) + "\" " + command +
                             " /dev/stdin";
    // A pipeline's status is that of its last command, so the status checked is zrn's and not that
    // of cat.
    const ZrnRun piped = test::RunCommandLine("/bin/sh", "-c '" + line + "'");
    EXPECT_EQ(piped.status, 1) << command;
    EXPECT_NE(piped.output.find("The file is a pipe or a device, which can only be read on; a movie is read by "
                                "position"),
              std::string::npos)
        << piped.output;
  }
#endif
  // The missing movie comes first, so the good one is described only if zrn carries on after an
  // error.
  const ZrnRun mixed = Zrn({"info", "--json", Path("missing2.zrn"), fine});
  EXPECT_EQ(mixed.status, 1);
  EXPECT_NE(mixed.output.find("\"error\": \"Error opening file.\""), std::string::npos) << mixed.output;
  EXPECT_NE(mixed.output.find("\"frameCount\": 6"), std::string::npos) << mixed.output;
}

TEST_F(ZrnInfo, ArgumentsAndHelp) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* shows;
  };
  // Asking for help succeeds with status 0, while a bare zrn shows the same usage line with status
  // 1. No x.zrn is written, so those two cases must be refused on their arguments alone.
  const Case cases[] = {
      {{"info", "--help"}, 0, "usage: zrn info [--json] [--frames] MOVIE..."},
      {{"help", "info"}, 0, "usage: zrn info"},
      {{"info"}, 1, "name at least one movie"},
      {{"info", "--colour", "x.zrn"}, 1, "unknown option '--colour'"},
      {{"info", "x.zrn|12a"}, 1, "The offset after '|' is not a decimal number."},
      {{"--help"}, 0, "usage: zrn COMMAND"},
      {{}, 1, "usage: zrn COMMAND"},
      {{"play"}, 1, "unknown command 'play'"},
  };
  for (const Case& c : cases) {
    const ZrnRun run = Zrn(c.args);
    // One case has no arguments at all, and reading its first would be out of bounds.
    EXPECT_EQ(run.status, c.status) << (c.args.empty() ? "" : c.args[0]);
    EXPECT_NE(run.output.find(c.shows), std::string::npos) << c.shows << "\n" << run.output;
  }
}

TEST_F(ZrnInfo, ANameWithoutExtensionFindsTheZrnFile) {
  const test::MovieParams params = test::OneTrackParams();
  const std::string path = Path("clip");
  // The file carries the extension, and the command below is given the path without it. Adding
  // ".zrn" here yields the same string as Path("clip.zrn").
  ASSERT_TRUE(test::WriteMovieFile(path + ".zrn", params, test::PlainFrames(params, 2)));
  Path("clip.zrn");  // removed after the test
  const ZrnRun run = Zrn({"info", path});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("frames          2 (index lists 2)"), std::string::npos) << run.output;
}

#else

// Takes the place of the tests above when the command is not part of the build, so that the run
// shows a skip and not silence.
TEST(ZrnInfo, NeedsTheZrnCommand) { GTEST_SKIP() << "zrn is not built"; }

#endif

}  // namespace
}  // namespace zarn
