// The loop: every frame in order at the movie's rate, passes, playlists, the naps.
#include <algorithm>

#include "tests/player/rules/rules_fixture.h"

namespace zarn::test {
namespace {

std::string Unquoted(const std::string& name) { return name.substr(1, name.size() - 2); }

std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST_F(PlayerRules, PlaysEveryFrameInOrderAtTheMoviesRate) {
  // Napping (Windows), and waiting for the due time or a message (Linux).
  for (const bool waits : {false, true}) {
    SCOPED_TRACE(waits ? "waiting for messages" : "napping");
    host.waitsForMessages = waits;
    host.sleeps.clear();
    const std::uint32_t start = clock.Now();
    const CoreMovie movie = PictureMovie(32, 32, 15);  // one second at 15 frames per second
    const std::string name = Movie(movie);
    const PlayResult r = Play(name);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.trace, Joined({{"movie " + Unquoted(name)}, Passes(movie, 1), {"exit 0"}}));
    // Fifteen frames: the run ends when a sixteenth would be due (the last picture
    // stays its whole time); the loop keeps close to that without a busy wait: naps of
    // 1 to 10 ms, or a wait or two a frame.
    EXPECT_GE(clock.Now() - start, 1000u);
    EXPECT_LE(clock.Now() - start, 1010u);
    if (!waits) {
      EXPECT_TRUE(
          std::all_of(host.sleeps.begin(), host.sleeps.end(), [](std::uint32_t s) { return s >= 1 && s <= 10; }));
    } else {
      EXPECT_TRUE(host.sleeps.empty());
      EXPECT_LE(host.waits.size(), 2u * 15 + 2);
      EXPECT_TRUE(std::all_of(host.waits.begin(), host.waits.end(), [](std::uint32_t w) { return w >= 1; }));
    }
    // The playback clock takes an anchor at time 0 for none; a real clock is never there.
    clock.Advance(1);
  }
  EXPECT_EQ(host.Logged("destroy").size(), 2u);
  EXPECT_EQ(host.shows, 1);  // each run's
}

TEST_F(PlayerRules, AsFastAsPossibleDoesNotWait) {
  const CoreMovie movie = PictureMovie(32, 32, 30);
  const PlayResult r = Play("/F " + Movie(movie));
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(FrameNumbers(r.trace).size(), 30u);
  EXPECT_TRUE(host.sleeps.empty());
}

TEST_F(PlayerRules, LoopsPlayEachPassAndEndTheRun) {
  const CoreMovie movie = PictureMovie(32, 32, 6);
  const std::string name = Movie(movie);
  const PlayResult r = Play("/L3 /F " + name);
  EXPECT_EQ(r.code, 0);
  // One opening, three passes, then the window goes.
  EXPECT_EQ(r.trace, Joined({{"movie " + Unquoted(name)}, Passes(movie, 3), {"exit 0"}}));
  EXPECT_EQ(host.Logged("destroy").size(), 1u);
}

TEST_F(PlayerRules, EndlessLoopPlaysUntilTheViewerQuits) {
  const CoreMovie movie = PictureMovie(32, 32, 4);
  const PlayResult r = Play("/L /F " + Movie(movie), "22:esc");
  EXPECT_EQ(r.code, 0);
  const std::vector<std::uint32_t> frames = FrameNumbers(r.trace);
  ASSERT_EQ(frames.size(), 22u);  // five passes and two frames of a sixth
  EXPECT_EQ(frames[20], 1u);
  EXPECT_EQ(frames[21], 2u);
}

TEST_F(PlayerRules, PlaylistPassesOpenEachMovieAfreshAndKeepTheDraggedPlace) {
  const CoreMovie a = PictureMovie(32, 32, 3), b = PictureMovie(48, 32, 2);
  const std::string nameA = Movie(a), nameB = Movie(b);
  host.onShow = [](FakeHost& h, int shows) {
    if (shows == 1) h.PostDrag(201, 101);  // the viewer moves the window during the first movie
  };
  const PlayResult r = Play("/L2 /F " + nameA + " , " + nameB);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.trace, Joined({{"movie " + Unquoted(nameA)}, Passes(a, 1), {"movie " + Unquoted(nameB)}, Passes(b, 1),
                             {"movie " + Unquoted(nameA)}, Passes(a, 1), {"movie " + Unquoted(nameB)}, Passes(b, 1),
                             {"exit 0"}}));
  const std::vector<std::string> moves = host.Logged("move");
  ASSERT_EQ(moves.size(), 4u);
  // The first movie is centred: (640 - (32 + 8)) / 2 = 300, (480 - (32 + 34)) / 2 = 207.
  EXPECT_EQ(moves[0], "move 300 207 40 66");
  // The drag went through the alignment (client left 205 rounds up to 206 on a 4-byte
  // screen); later movies open where the window was left, at their own size.
  EXPECT_EQ(moves[1], "move 202 101 56 66");
  EXPECT_EQ(moves[2], "move 202 101 40 66");
  EXPECT_EQ(moves[3], "move 202 101 56 66");
  EXPECT_EQ(host.shows, 4);
}

TEST_F(PlayerRules, SkipEndsTheMovieAndOnlyThatMovie) {
  const CoreMovie a = PictureMovie(32, 32, 8), b = PictureMovie(32, 32, 3);
  const PlayResult r = Play("/F " + Movie(a) + " , " + Movie(b), "3:.");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(FrameNumbers(r.trace), (std::vector<std::uint32_t>{1, 2, 3, 1, 2, 3}));
}

TEST_F(PlayerRules, PausedLoopNapsOrWaitsWithoutBusyWaiting) {
  for (const bool waits : {false, true}) {
    SCOPED_TRACE(waits ? "waiting for messages" : "napping");
    host.waitsForMessages = waits;
    host.sleeps.clear();
    host.waits.clear();
    const CoreMovie movie = PictureMovie(32, 32, 4);
    const PlayResult r = Play(Movie(movie), "2:space +1000:space");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(FrameNumbers(r.trace).size(), 4u);
    if (!waits) {
      // Paused, each turn owes 1 + 5 ms: about 1000 / 6 naps in the second, none shorter.
      const auto sixes = std::count(host.sleeps.begin(), host.sleeps.end(), 6u);
      EXPECT_GE(sixes, 150);
      EXPECT_LE(sixes, 170);
    } else {
      // The paused second takes four waits of at most 250 ms, the last ending as the
      // step that resumes falls due.
      const auto longest = std::count(host.waits.begin(), host.waits.end(), 250u);
      EXPECT_GE(longest, 3);
      EXPECT_LE(longest, 4);
      EXPECT_LE(host.waits.size(), 4u * 2 + 6);
      EXPECT_TRUE(host.sleeps.empty());
    }
  }
}

TEST_F(PlayerRules, PlaysASoundTrackThroughTheInstalledDriver) {
  for (const bool waits : {false, true}) {
    SCOPED_TRACE(waits ? "waiting for messages" : "napping");
    host.waitsForMessages = waits;
    ScriptedSoundDriver driver;
    host.sound = &driver;
    const CoreMovie movie = SoundMovie(20, 22050, 2, 12);
    const PlayResult r = Play("/Z " + Movie(movie));
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(host.askedForQueuedSound);
    EXPECT_EQ(FrameNumbers(r.trace).size(), 20u);
    ASSERT_EQ(driver.OutputCount(), 1u);
    EXPECT_EQ(driver.Snapshot(0).committed, ExpectedTrackPcm(movie, 0));
    EXPECT_EQ(driver.Closes(), 1u);
    if (waits) {
      EXPECT_LE(host.waits.size(), 3u * 20);
    }
  }
}

TEST_F(PlayerRules, WaitingWithoutTheReadingServiceWakesAsOftenAsTheServiceWould) {
  host.waitsForMessages = true;
  clock.Advance(1);
  // One frame a second from a file: without the reading service (/K) the loop's turns
  // are all the read-ahead ring gets, at least five a second.
  CoreMovie movie = PictureMovie(32, 32, 3);
  movie.params.rateNumerator = 1;
  movie.padding = 20000;  // frames too large for the movie to be read whole at the open
  const PlayResult r = Play("/K " + Movie(movie));
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(FrameNumbers(r.trace), (std::vector<std::uint32_t>{1, 2, 3}));
  EXPECT_GE(clock.Now(), 3001u);
  EXPECT_TRUE(std::all_of(host.waits.begin(), host.waits.end(), [](std::uint32_t w) { return w <= 200; }));
  EXPECT_GE(host.waits.size(), 15u);
}

}  // namespace
}  // namespace zarn::test
