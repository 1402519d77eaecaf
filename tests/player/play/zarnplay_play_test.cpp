// ZarnPlay end to end: real movies played from start to end by the real executable,
// checked through its frame trace, its exit code and the texts of its message boxes.
#include <algorithm>
#include <filesystem>
#include <fstream>


#include "tests/player/play/play_fixture.h"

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
  EXPECT_NE(r.output.find("Zarn Video Player Help\nZarnPlay  V 1.2d\n  SYNTAX: ZarnPlay"), std::string::npos)
      << r.output;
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
