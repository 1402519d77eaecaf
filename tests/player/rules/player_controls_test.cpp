// The keyboard controls, /U, focus, closing the window, and the keys beyond the table.
#include <algorithm>
#include <cstdio>

#include "player/player_texts.h"
#include "tests/player/rules/rules_fixture.h"

namespace zarn::test {
namespace {

// The time each frame's status line was drawn (/Q draws one after every frame).
std::vector<std::uint32_t> FrameTimes(const FakeHost& host) {
  std::vector<std::uint32_t> times;
  for (const FakeHost::Status& s : host.statusLines) times.push_back(s.time);
  return times;
}

constexpr std::uint32_t kPeriod = 1000 / 15;  // a frame of a 15 fps movie, rounded down

TEST_F(PlayerRules, SpacePausesEnterStepsOneFrameSpaceResumes) {
  const CoreMovie movie = PictureMovie(32, 32, 8);
  const PlayResult r = Play("/Q " + Movie(movie), "3:space +300:enter +300:enter +300:space");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.trace.size(), 10u);
  EXPECT_EQ(FrameNumbers(r.trace), (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  const std::vector<std::uint32_t> t = FrameTimes(host);
  ASSERT_EQ(t.size(), 8u);
  // Paused after frame 3; each Enter shows exactly one frame, a frame time after it (the
  // clock starts afresh); Space resumes the same way, without a burst of late frames.
  EXPECT_GE(t[3] - t[2], 300u);
  EXPECT_LE(t[3] - t[2], 300u + kPeriod + 10);
  EXPECT_GE(t[4] - t[3], 300u - 10);
  EXPECT_GE(t[5] - t[4], 300u - 10);
  EXPECT_LE(t[6] - t[5], kPeriod + 2);
  EXPECT_LE(t[7] - t[6], kPeriod + 2);
}

TEST_F(PlayerRules, LosingTheFocusPausesUnlessJ) {
  const CoreMovie movie = PictureMovie(32, 32, 6);
  PlayResult r = Play("/Q " + Movie(movie), "3:blur +500:focus");
  EXPECT_EQ(r.code, 0);
  std::vector<std::uint32_t> t = FrameTimes(host);
  ASSERT_EQ(t.size(), 6u);
  EXPECT_GE(t[3] - t[2], 500u);
  // The trace tells the wait for the focus, so that it is not taken for a stuck player.
  ASSERT_EQ(r.trace.size(), 10u);
  EXPECT_EQ(r.trace[4], "focus lost");
  EXPECT_EQ(r.trace[5], "focus back");
  EXPECT_EQ(r.trace.back(), "exit 0");

  host.statusLines.clear();
  r = Play("/Q /J " + Movie(movie), "3:blur +500:focus");
  t = FrameTimes(host);
  ASSERT_EQ(t.size(), 6u);
  EXPECT_LE(t[3] - t[2], kPeriod + 2);
  EXPECT_EQ(r.trace.size(), 8u);  // the movie, six frames and the exit
}

TEST_F(PlayerRules, RegainedFocusKeepsTheViewersOwnPause) {
  const CoreMovie movie = PictureMovie(32, 32, 5);
  const PlayResult r = Play("/Q " + Movie(movie), "2:space +100:blur +100:focus +400:space");
  EXPECT_EQ(r.code, 0);
  const std::vector<std::uint32_t> t = FrameTimes(host);
  ASSERT_EQ(t.size(), 5u);
  EXPECT_GE(t[2] - t[1], 600u);  // still paused after the focus came back
}

TEST_F(PlayerRules, EscapeShowsTheSummaryWithS) {
  const CoreMovie movie = PictureMovie(32, 32, 10);
  PlayResult r = Play("/S " + Movie(movie), "4:esc");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(FrameNumbers(r.trace).size(), 4u);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].title, player::kSummaryTitle);
  EXPECT_EQ(host.boxes[0].icon, player::BoxIcon::Information);
  EXPECT_EQ(host.boxes[0].text.rfind("Video: 32 x 32 at 15.0 frames/sec\nTotal frames: 10\n\nTotal frames played: 4\n"
                                     "Frame rate played: 15.0 frames/sec\n",
                                     0),
            0u);
  EXPECT_NE(host.boxes[0].text.find("\nBlitting style: DirectDraw primary surface\nVideo mode: 640 x 480 at 32 bits\n"),
            std::string::npos);
  // The summary comes after everything is closed and the windows are drawn again.
  const std::vector<std::string>& log = host.log;
  EXPECT_LT(std::find(log.begin(), log.end(), "update") - log.begin(),
            std::find(log.begin(), log.end(), "box Zarn Playback Summary") - log.begin());

  // Ending on its own, the movie shows no summary; neither does Esc without /S.
  host.boxes.clear();
  r = Play("/S " + Movie(movie));
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(host.boxes.empty());
  r = Play(Movie(movie), "4:esc");
  EXPECT_TRUE(host.boxes.empty());
}

TEST_F(PlayerRules, EscapeEndsThePlaylistAndItsPasses) {
  const CoreMovie a = PictureMovie(32, 32, 5), b = PictureMovie(32, 32, 5);
  const PlayResult r = Play("/L3 /F " + Movie(a) + " " + Movie(b), "7:esc");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(FrameNumbers(r.trace), (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 1, 2}));
}

TEST_F(PlayerRules, DisabledControlsAndClosingTheWindow) {
  const CoreMovie movie = PictureMovie(32, 32, 6);
  PlayResult r = Play("/U7 /S /F " + Movie(movie), "1:space 2:enter 3:. 4:esc");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(FrameNumbers(r.trace).size(), 6u);
  EXPECT_TRUE(host.boxes.empty());

  // /U2 leaves pause and quit; closing the window still ends the run, whatever /U says.
  r = Play("/U2 /F /L " + Movie(movie), "2:. 9:close");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.trace.back(), "exit 0");
  const std::size_t frames = FrameNumbers(r.trace).size();
  EXPECT_GE(frames, 9u);
  EXPECT_LE(frames, 10u);
}

TEST_F(PlayerRules, SeekingKeysLandOnTheFrameOfTheirTime) {
  // Twelve frames at one a second, key frames 1, 5 and 9.
  CoreMovie movie = PictureMovie(32, 32, 12);
  movie.params.rateNumerator = 1;
  std::vector<MovieFrame> frames(12);
  for (std::uint32_t f = 0; f < 12; ++f) {
    frames[f].key = f % 4 == 0;
    frames[f].picture = SolidPictureData(movie.params, movie.pictures[f]);
  }
  const std::string name = MovieBytes(BuildMovie(movie.params, frames));
  host.extraKeys = true;
  struct Case {
    const char* keys;
    std::vector<std::uint32_t> frames;
  };
  const Case cases[] = {
      // Right from 2 (1 s) to 6 s: frame 7; Left from 8 (7 s) to 2 s: frame 3; ',' one
      // back; Home; End shows the last frame, which ends the movie.
      {"2:right 4:left 6:comma 7:home 9:end", {1, 2, 7, 8, 3, 4, 3, 1, 2, 12}},
      // Up and Down move a minute: past the end is the last frame, before the start the first.
      {"3:down 5:up", {1, 2, 3, 1, 2, 12}},
      // While paused each seek shows its frame and the movie stays paused; Space goes on.
      {"2:space +50:right +50:comma +50:left +50:space", {1, 2, 7, 6, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    const PlayResult r = Play("/F " + name, c.keys);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(FrameNumbers(r.trace), c.frames);
    // Each picture is its frame's own.
    for (const std::string& line : r.trace) {
      std::uint32_t n = 0;
      if (std::sscanf(line.c_str(), "frame %u", &n) == 1) {
        EXPECT_EQ(line, FrameLine(movie, n));
      }
    }
  }

  // Without them the keys do nothing.
  host.extraKeys = false;
  const PlayResult r = Play("/F " + name, "2:right 5:left 6:comma");
  EXPECT_EQ(FrameNumbers(r.trace).size(), 12u);
}

TEST_F(PlayerRules, MuteSetsTheVolumeOfEachMovie) {
  ScriptedSoundDriver driver;
  host.sound = &driver;
  host.extraKeys = true;
  const std::string name = Movie(SoundMovie(6, 22050, 2, 12));
  const PlayResult r = Play("/F " + name + " " + name, "2:m 8:m");
  EXPECT_EQ(r.code, 0);
  ASSERT_EQ(driver.OutputCount(), 2u);
  EXPECT_EQ(driver.Snapshot(0).volumes, (std::vector<std::uint32_t>{0}));
  // The next movie starts muted; m again gives it its full volume.
  EXPECT_EQ(driver.Snapshot(1).volumes, (std::vector<std::uint32_t>{0, 32767}));
}

TEST_F(PlayerRules, VolumeKeysAndTheWheelStepTheVolume) {
  ScriptedSoundDriver driver;
  host.sound = &driver;
  host.extraKeys = true;
  const std::string name = Movie(SoundMovie(12, 22050, 2, 12));
  // Down 10% twice, up 10%, mute, and any volume change sounds again; the wheel 5% a step.
  host.onShow = [](FakeHost& h, int) { h.PostWheel(-3); };
  const PlayResult r = Play("/F " + name, "2:9 3:9 4:0 5:m 6:0 7:0 8:0");
  EXPECT_EQ(r.code, 0);
  ASSERT_EQ(driver.OutputCount(), 1u);
  EXPECT_EQ(driver.Snapshot(0).volumes,
            (std::vector<std::uint32_t>{27851, 24575, 21298, 24575, 0, 27851, 31128, 32767}));
}

TEST_F(PlayerRules, MoviesDroppedOnTheWindowPlayNowInTheirOrder) {
  host.extraKeys = true;
  const CoreMovie a = PictureMovie(32, 32, 8), b = PictureMovie(48, 32, 3), c = PictureMovie(32, 48, 2);
  const std::string first = Movie(a), second = Movie(b), third = Movie(c);
  const auto unquoted = [](std::string name) { return name.substr(1, name.size() - 2); };
  host.onShow = [&](FakeHost& h, int shows) {
    if (shows == 1) h.PostDrop({unquoted(second), "say \"no\".zrn", unquoted(third)});
  };
  const PlayResult r = Play("/F /L " + first);
  EXPECT_EQ(r.code, 0);
  std::vector<std::string> movies;
  for (const std::string& line : r.trace) {
    if (line.rfind("movie ", 0) == 0) movies.push_back(line.substr(6));
  }
  // The endless first movie ends at once (before its first frame here); the dropped ones
  // play once each (the one whose name cannot be quoted is left out), and the run ends.
  EXPECT_EQ(movies, (std::vector<std::string>{unquoted(first), unquoted(second), unquoted(third)}));
  EXPECT_EQ(FrameNumbers(r.trace), (std::vector<std::uint32_t>{1, 2, 3, 1, 2}));
}

// A window the viewer sizes: the picture fills the client area with its shape kept,
// centred on black; full screen and back gives the window its place and size again.
TEST_F(PlayerRules, AResizedWindowShowsThePictureAsLargeAsFits) {
  host.extraKeys = true;
  host.resizes = true;
  const CoreMovie movie = PictureMovie(32, 24, 8);
  host.onShow = [](FakeHost& h, int) { h.PostResize(200, 100); };
  const PlayResult r = Play("/F " + Movie(movie), "4:f 6:f");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(FrameNumbers(r.trace).size(), 8u);
  // 200 x 100 holds 133 x 100 of a 4:3 picture, 33 pixels of black at each side.
  EXPECT_FALSE(display.Logged("Stretch 0,0 32x24 -> 33,0 133x100").empty());
  // Full screen (640 x 480), then the client area back where it was at 200 x 100.
  EXPECT_FALSE(display.Logged("Stretch 0,0 32x24 -> 0,0 640x480").empty());
  const std::vector<std::string> placed = host.Logged("client ");
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(placed[0].substr(placed[0].rfind(' ', placed[0].rfind(' ') - 1) + 1), "200 100");
}

// A window that would not fit the work area is scaled down to fit it, shape kept.
TEST_F(PlayerRules, AWindowLargerThanTheWorkAreaIsScaledDownToFit) {
  host.extraKeys = true;
  host.resizes = true;
  host.screen = {640, 480};
  host.workArea = {0, 24, 640, 456};
  const PlayResult r = Play("/F /W-2 /H-2 " + Movie(PictureMovie(320, 240, 3)));
  EXPECT_EQ(r.code, 0);
  // 640 x 480 asked (doubled by the converters); 456 - 34 (the frame) = 422 rows: shown
  // at 562 x 422 (4:3), centred in the area (the client's left aligned to an even pixel).
  EXPECT_FALSE(display.Logged("Stretch 0,0 640x480 -> 0,0 562x422").empty());
  const std::vector<std::string> moves = host.Logged("move ");
  ASSERT_FALSE(moves.empty());
  EXPECT_EQ(moves.back(), "move 36 24 570 456");
}

// The first movie opens where the last run's window was, its picture fitted into the
// size it had; the switches that place or size the window win; the place is kept at the end.
TEST_F(PlayerRules, TheWindowOpensWhereTheLastRunLeftIt) {
  host.extraKeys = true;
  host.resizes = true;
  host.keptPlace = {100, 50, 300, 300};
  const std::string name = Movie(PictureMovie(32, 24, 3));
  PlayResult r = Play("/F " + name);
  EXPECT_EQ(r.code, 0);
  // 300 x 300 holds 300 x 225 of the 4:3 picture; the window is made that size, there.
  EXPECT_EQ(host.Logged("client "), (std::vector<std::string>{"client 100 50 300 225"}));
  EXPECT_FALSE(display.Logged("Stretch 0,0 32x24 -> 0,0 300x225").empty());
  ASSERT_EQ(host.savedPlaces.size(), 1u);
  EXPECT_EQ(host.savedPlaces[0].width, 300);
  EXPECT_EQ(host.savedPlaces[0].height, 225);

  host.log.clear();
  r = Play("/F /X10 " + name);
  EXPECT_TRUE(host.Logged("client ").empty());
}

// Started without a movie on a desktop: the window asks for one, and plays what is
// dropped on it; closed instead, the run ends quietly.
TEST_F(PlayerRules, WithoutAMovieTheWindowWaitsForOneToBeDropped) {
  host.extraKeys = true;
  host.dropPrompt = true;
  const std::string movie = Movie(PictureMovie(32, 32, 4));
  host.dropOnPrompt = {movie.substr(1, movie.size() - 2)};
  PlayResult r = Play("/F");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(FrameNumbers(r.trace), (std::vector<std::uint32_t>{1, 2, 3, 4}));
  EXPECT_EQ(host.Logged("prompt ").size(), 1u);
  EXPECT_TRUE(host.boxes.empty());

  host.dropOnPrompt.clear();
  r = Play("/F");
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(FrameNumbers(r.trace).empty());
  EXPECT_TRUE(host.boxes.empty());

  // Where nothing can be dropped, the help box as before.
  host.dropPrompt = false;
  r = Play("/F");
  EXPECT_EQ(r.code, 1);
  ASSERT_EQ(host.boxes.size(), 1u);
}

TEST_F(PlayerRules, FullScreenShowsThePictureAsLargeAsFits) {
  host.extraKeys = true;
  const CoreMovie movie = PictureMovie(32, 24, 6);
  const PlayResult r = Play("/F " + Movie(movie), "2:f 4:f");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(FrameNumbers(r.trace).size(), 6u);
  EXPECT_EQ(host.Logged("full screen").size(), 1u);
  EXPECT_EQ(host.Logged("windowed").size(), 1u);
  // The stretching buffer is a DIB section shown at 640 x 480 (the screen, 4:3 as the movie).
  EXPECT_FALSE(display.Logged("CreateBitmap").empty());
  EXPECT_FALSE(display.Logged("Stretch 0,0 32x24 -> 0,0 640x480").empty());
}

}  // namespace
}  // namespace zarn::test
