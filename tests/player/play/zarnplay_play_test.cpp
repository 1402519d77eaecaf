// ZarnPlay end to end: real movies played from start to end by the real executable,
// checked through its frame trace, its exit code and the texts of its message boxes.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>


#include "tests/player/play/play_fixture.h"
#include "tests/support/host_names.h"
#include "zarn/zarn.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace zarn::test {
namespace {

std::vector<std::string> Twice(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::vector<std::string> all;
  for (int i = 0; i < 2; ++i) {
    all.insert(all.end(), a.begin(), a.end());
    all.insert(all.end(), b.begin(), b.end());
  }
  return all;
}

TEST_F(ZarnPlay, PlaysTheSampleFromStartToEnd) {
  const std::string sample = WriteSample();
  const ZarnPlayRun r = Run({"/F", sample});
  EXPECT_EQ(r.code, 0) << r.output;
  ASSERT_GE(r.trace.size(), 2u);
  EXPECT_EQ(r.trace.front(), "movie " + sample);
  EXPECT_EQ(r.trace.back(), "exit 0");
  EXPECT_EQ(FrameLines(r.trace), DecodedTrace(sample));
}

TEST_F(ZarnPlay, PicturesWithAlphaAndInGrayScale) {
  CoreMovie alpha = PictureMovie(48, 32, 8);
  alpha.params.flags = 0x100000;  // HasAlpha
  CoreMovie gray = PictureMovie(40, 24, 8);
  gray.params.flags = 0x20000;  // Grayscale
  for (const auto& [movie, name] : {std::pair{alpha, "alpha.zrn"}, std::pair{gray, "gray.zrn"}}) {
    const std::string path = Write(movie, name);
    const ZarnPlayRun r = Run({"/F", path});
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_EQ(FrameLines(r.trace), DecodedTrace(path)) << name;
    EXPECT_EQ(FrameLines(r.trace).size(), 8u) << name;
  }
}

TEST_F(ZarnPlay, LoopsAndPlaylists) {
  const std::string a = Write(PictureMovie(32, 32, 5), "a.zrn"), b = Write(PictureMovie(64, 48, 4), "b.zrn");
  ZarnPlayRun r = Run({"/F", "/L3", a});
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(FrameLines(r.trace), DecodedTrace(a, 3));
  r = Run({"/F", "/L2", a, ",", b});
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(FrameLines(r.trace), Twice(DecodedTrace(a), DecodedTrace(b)));
  EXPECT_EQ(r.trace.front(), "movie " + a);
}

TEST_F(ZarnPlay, PauseStepAndSkipByKeys) {
  const std::string a = Write(PictureMovie(32, 32, 12), "a.zrn"), b = Write(PictureMovie(32, 32, 3), "b.zrn");
  // Pause after frame 3, two single steps, resume, skip to the next movie after frame 8.
  const ZarnPlayRun r = Run({"/F", a, b}, {"3:space +300:enter +300:enter +300:space 8:."});
  EXPECT_EQ(r.code, 0) << r.output;
  std::vector<std::string> expected = DecodedTrace(a);
  expected.resize(8);
  const std::vector<std::string> second = DecodedTrace(b);
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(FrameLines(r.trace), expected);
  EXPECT_GE(r.seconds, 0.9);  // paused three times 300 ms
}

TEST_F(ZarnPlay, EscapeShowsTheSummary) {
  const std::string a = Write(PictureMovie(32, 32, 10), "a.zrn");
  const ZarnPlayRun r = Run({"/S", "/F", a}, {"5:esc"});
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(FrameLines(r.trace).size(), 5u);
  EXPECT_NE(r.output.find("Zarn Playback Summary\nVideo: 32 x 32 at 15.0 frames/sec\nTotal frames: 10\n\n"
                          "Total frames played: 5\nFrame rate played: As fast as possible\n"),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("\nBlitting style: "), std::string::npos);
}

TEST_F(ZarnPlay, FailuresShowTheirBoxAndExitWithOne) {
  // A name without a path: on Linux a path that names no file would be read as switches.
  const std::string missing = "zarnplay_no_such_movie.zrn";
  ZarnPlayRun r = Run({missing});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.output.find("Zarn Error\nError opening file.\n"), std::string::npos) << r.output;
  EXPECT_EQ(r.trace, (std::vector<std::string>{"exit 1"}));
#ifndef _WIN32
  // Linux boxes explain: the file and the system's reason on a second line, also for a
  // path whose file is missing.
  EXPECT_NE(r.output.find("Error opening file.\n" + missing + ": No such file or directory\n"), std::string::npos)
      << r.output;
  r = Run({"no_such_folder/" + missing});
  EXPECT_NE(r.output.find("Error opening file.\nno_such_folder/" + missing + ": No such file or directory\n"),
            std::string::npos)
      << r.output;
#endif

  r = Run({WriteBytes(std::vector<std::uint8_t>(100, 'x'), "junk.zrn")});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.output.find("Zarn Error\nNot a Zarn file.\n"), std::string::npos) << r.output;

  // A picture larger than the player takes: refused from its header, with its size.
  const std::string wide = Write(PictureMovie(64, 64, 2), "wide.zrn");
  ZarnPlayOptions limited;
  limited.maxPixels = "64x63";
  r = Run({wide}, limited);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.output.find("Zarn Error\nThe picture is too large: 64 x 64 pixels, more than the 4032 this open"),
            std::string::npos)
      << r.output;
  limited.maxPixels = "4096";
  EXPECT_EQ(Run({wide}, limited).code, 0);

  r = Run({"/p1", missing});
  EXPECT_EQ(r.code, 1);
#ifdef _WIN32
  EXPECT_NE(r.output.find("Zarn Video Player Help\nZarnPlay  V 1.2d\n  SYNTAX: ZarnPlay"), std::string::npos)
      << r.output;
#else
  // The switch is named; the help box is short and sends the viewer to --help.
  EXPECT_NE(r.output.find("Zarn Error\nThe switch /p1 is unknown"), std::string::npos) << r.output;
  r = Run({});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.output.find("Zarn Video Player Help\nZarnPlay " + std::string(ZarnVersion()) + "\n"), std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("ZarnPlay --help lists every switch"), std::string::npos) << r.output;
#endif
}

#ifndef _WIN32
// A partial download: refused as damaged with the way to play it named; with --salvage it
// plays up to its last whole frame, then says where it ended.
TEST_F(ZarnPlay, AMovieCutShortPlaysWithSalvage) {
  const std::string sample = WriteSample();
  std::vector<std::uint8_t> bytes = ReadBytes(sample);
  bytes.resize(bytes.size() / 2);
  const std::string cut = WriteBytes(bytes, "cut.zrn");
  ZarnPlayRun r = Run({"/F", cut});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.output.find("The file is damaged.\n" + cut + ": the file ends before the movie does"), std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("ZarnPlay --salvage plays the frames it holds"), std::string::npos) << r.output;

  r = Run({"--salvage", "/F", cut});
  EXPECT_EQ(r.code, 0) << r.output;
  const std::vector<std::string> shown = FrameLines(r.trace);
  std::vector<std::string> expected = DecodedTrace(sample);
  ASSERT_GT(shown.size(), 5u);
  ASSERT_LT(shown.size(), expected.size());
  expected.resize(shown.size());
  EXPECT_EQ(shown, expected);
  EXPECT_NE(r.output.find("is cut short: it ended at frame " + std::to_string(shown.size()) + " of " +
                          std::to_string(DecodedTrace(sample).size())),
            std::string::npos)
      << r.output;
}
#endif

// The s key: the picture shown, as decoded, in a PNG beside the movie named for its time.
TEST_F(ZarnPlay, TheScreenshotKeyWritesThePictureBesideTheMovie) {
  const std::string sample = WriteSample();
  const ZarnPlayRun r = Run({"/F", sample}, {"10:s"});
  EXPECT_EQ(r.code, 0) << r.output;
  const std::string stem = sample.substr(0, sample.rfind('.'));
  const std::string shot = stem + " 0-00.6.png";
  const std::vector<std::uint8_t> png = ReadBytes(shot);
  std::remove(shot.c_str());
  ASSERT_GT(png.size(), 24u) << shot;
  EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
  // Its size from the header: the movie's 160 x 120.
  const auto word = [&](std::size_t at) { return png[at] << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3]; };
  EXPECT_EQ(word(16), 160);
  EXPECT_EQ(word(20), 120);
}

// Every blitting style on the offscreen display, with the address sanitizer's leak check
// at the player's end (in that build): each plays or refuses with its box, and nothing
// it took is left behind.
TEST_F(ZarnPlay, EveryStyleEndsWithNothingLeft) {
  const std::string path = Write(PictureMovie(48, 32, 4), "styles.zrn");
  for (int style = 0; style <= 10; ++style) {
    SCOPED_TRACE(style);
    const ZarnPlayRun r = Run({"/F", "/B" + std::to_string(style), path});
    EXPECT_TRUE(r.code == 0 || r.code == 1) << r.code << "\n" << r.output;
    EXPECT_EQ(r.output.find("LeakSanitizer"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("AddressSanitizer"), std::string::npos) << r.output;
  }
}

// A track of any rate the format holds ends with its movie: even at a few hertz the
// sound device neither holds the end nor the close (a one-second movie here).
TEST_F(ZarnPlay, AMovieEndsInItsOwnTimeWhateverItsTrackRate) {
  for (const std::uint32_t rate : {1u, 100u, 65535u}) {
    SCOPED_TRACE(rate);
    const std::string path = Write(TimedSoundMovie(1, rate, 1, true), "rate.zrn");
    const ZarnPlayRun r = Run({path});
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_EQ(FrameLines(r.trace), DecodedTrace(path));
    EXPECT_LT(r.seconds, 8.0) << "the end waited for the sound device";
  }
}

std::string Utf8(const std::filesystem::path& path) { return Utf8Name(path); }

// Names outside ASCII (and outside any code page), paths longer than Windows' old limit
// of 260 characters, relative and absolute, and on Windows the "\\?\" form, other letter
// cases and the other separator: each plays as the same movie does under a plain name.
TEST_F(ZarnPlay, PlaysMoviesByEveryNameForm) {
  namespace fs = std::filesystem;
  const std::vector<std::uint8_t> bytes = BuildCoreMovie(PictureMovie(32, 32, 3));
  // In the current folder, so that a relative name reaches it (the temporary folder may be
  // on another drive).
  const fs::path root = fs::current_path() / "zarnplay_names";
  RemoveTree(root);
  // Six folders of 60 characters: the file's path passes 380.
  fs::path deep = root;
  for (int i = 0; i < 6; ++i) deep /= std::string(60, static_cast<char>('a' + i));
  fs::create_directories(deep);
  auto write = [&](const fs::path& path, std::size_t junk) {
    std::ofstream out(path, std::ios::binary);
    out.write(std::string(junk, 'j').data(), static_cast<std::streamsize>(junk));
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return Utf8(path);
  };
  const std::string japanese = "\xE6\x97\xA5\xE6\x9C\xAC";  // two characters no Latin code page has
  const std::string emoji = "\xF0\x9F\x8E\xAC";                // one beyond the 16-bit range
  const std::string unicode = write(root / HostPath(japanese + " " + emoji + " movie.zrn"), 0);
  const std::string atOffset = write(root / HostPath(japanese + ".dat"), 4096);
  const std::string longName = write(deep / "long.zrn", 0);
  ASSERT_GT(longName.size(), 380u);
  std::vector<std::string> names = {
      unicode,
      unicode.substr(0, unicode.size() - 4),  // ".zrn" added
      atOffset + "|4096",
      longName,
      Utf8(fs::relative(HostPath(longName))),
  };
#ifdef _WIN32
  std::string backslashed = longName;
  std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
  names.push_back("\\\\?\\" + backslashed);
  std::string slashed = longName;
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  names.push_back(slashed);
  std::string upper = unicode;
  for (char& c : upper) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  names.push_back(upper);
#endif
  const std::vector<std::string> expected = DecodedTrace(longName);
  ASSERT_EQ(expected.size(), 3u);
  for (const std::string& name : names) {
    const ZarnPlayRun r = Run({"/F", name});
    EXPECT_EQ(r.code, 0) << name << "\n" << r.output;
    EXPECT_EQ(FrameLines(r.trace), expected) << name;
    ASSERT_FALSE(r.trace.empty());
    EXPECT_EQ(r.trace.front(), "movie " + name);
  }
  RemoveTree(root);
}

TEST_F(ZarnPlay, AnOverLongCommandLineIsRefusedNotCut) {
  // Cut to the 1023 characters the player reads, the name would have been another.
  const std::string movie = Write(PictureMovie(32, 32, 3), "abc.zrn");
  const ZarnPlayRun r = Run({"/F", "/X" + std::string(1014, '0'), movie});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.output.find("Zarn Error\nThe switches and movie names are too long"), std::string::npos) << r.output;
  EXPECT_EQ(r.trace, (std::vector<std::string>{"exit 1"}));
}

#ifdef _WIN32
// On a screen of 320 x 240 at 16 bits (small_screen_run.cmake makes one): a change to the
// 320 x 200 mode, and a black window covering the whole screen with the picture stretched
// to it, each play to the end and exit by themselves.
TEST_F(ZarnPlay, OnASmallScreenTheModeChangeAndTheWholeScreenWindowPlay) {
  if (GetSystemMetrics(SM_CXSCREEN) != 320 || GetSystemMetrics(SM_CYSCREEN) != 240) {
    GTEST_SKIP() << "needs a screen of 320 x 240";
  }
  const std::string sample = WriteSample();
  const std::vector<std::string> expected = DecodedTrace(sample);
  for (const std::vector<std::string>& switches :
       {std::vector<std::string>{"/D1"}, std::vector<std::string>{"/R", "/W-1", "/H-1"}}) {
    std::vector<std::string> args = switches;
    args.push_back(sample);
    const ZarnPlayRun r = Run(args);
    EXPECT_EQ(r.code, 0) << switches[0] << "\n" << r.output;
    EXPECT_EQ(FrameLines(r.trace), expected) << switches[0];
    ASSERT_FALSE(r.trace.empty());
    EXPECT_EQ(r.trace.back(), "exit 0") << switches[0];
  }
}
#endif

TEST_F(ZarnPlay, PlaysAtItsRealRateWithoutASoundDevice) {
  const CoreMovie movie = TimedSoundMovie(1, 22050, 1, true);
  const std::string path = Write(movie, "silent.zrn");
  ZarnPlayOptions options;
  options.noSoundDevice = true;
  const ZarnPlayRun r = Run({path}, options);
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(FrameLines(r.trace), DecodedTrace(path));
  EXPECT_GE(r.seconds, 0.9);  // 15 frames at 15 per second, not as fast as possible
}

// A packed player (zrn pack) playing its attached movie: tests/tools/pack_play_test.cpp.

}  // namespace
}  // namespace zarn::test
