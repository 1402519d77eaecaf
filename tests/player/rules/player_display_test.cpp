// Each movie's display: its sources, the window's look and place, the target size and
// the converters' doubling, black paint first for the modes that skip rows.
#include "tests/player/rules/rules_fixture.h"

namespace zarn::test {
namespace {

TEST_F(PlayerRules, OpensMoviesInsideOtherFiles) {
  const CoreMovie movie = PictureMovie(32, 32, 4);
  // A file that holds 1000 bytes of something else and then the movie, as a packaging
  // step leaves the player's executable.
  std::vector<std::uint8_t> packed(1000, 0xAB);
  const std::vector<std::uint8_t> bytes = BuildCoreMovie(movie);
  packed.insert(packed.end(), bytes.begin(), bytes.end());
  const std::string file = MovieBytes(packed);
  const std::string path = file.substr(1, file.size() - 2);

  PlayResult r = Play("/F :1000", nullptr, path);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.trace, (std::vector<std::string>{"movie :1000", FrameLine(movie, 1), FrameLine(movie, 2),
                                               FrameLine(movie, 3), FrameLine(movie, 4), "exit 0"}));
  // The same through the embedded option string, as a packed player starts.
  r = Play("", nullptr, path, ":1000 /F~~~~");
  EXPECT_EQ(FrameNumbers(r.trace).size(), 4u);
  r = Play("/F \"" + path + "|1000\"");
  EXPECT_EQ(FrameNumbers(r.trace).size(), 4u);
  // A wrong offset is no movie.
  r = Play("/F \"" + path + "|999\"");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(host.boxes.back().text, "Not a Zarn file.");
}

TEST_F(PlayerRules, WindowLookFollowsTheSwitches) {
  const std::string movie = Movie(PictureMovie(32, 32, 2));
  Play("/F " + movie);
  EXPECT_EQ(host.look.windowStyle, 0u);
  EXPECT_FALSE(host.look.alwaysOnTop);
  Play("/F /I101 /#4660 " + movie);
  EXPECT_EQ(host.look.windowStyle, 1u);
  EXPECT_TRUE(host.look.alwaysOnTop);
  EXPECT_EQ(host.look.owner, 4660);
  Play("/F /R " + movie);
  EXPECT_EQ(host.look.windowStyle, 2u);
}

TEST_F(PlayerRules, PlacementAtAPositionWithBlackBackgroundAndStatusBand) {
  const std::string movie = Movie(PictureMovie(64, 32, 2));
  host.log.clear();
  Play("/F /X17 /Y20 " + movie);
  // The move keeps the client left (17 + 4) on a multiple of 2 of the 4-byte screen.
  EXPECT_EQ(host.Logged("move"), (std::vector<std::string>{"move 18 20 72 66"}));

  // /R: the client area covers the screen, the picture centred inside it.
  host.log.clear();
  Play("/F /R " + movie);
  EXPECT_EQ(host.Logged("move"), (std::vector<std::string>{"move -4 -30 648 514"}));
  EXPECT_EQ(host.Logged("black").size() >= 1, true);  // /R paints the background black

  // /Q: the window is widened for the sample text (400 + 8) and lowered by its height;
  // the band sits where the picture was and the picture moves down.
  host.log.clear();
  Play("/F /Q " + movie);
  EXPECT_EQ(host.Logged("move"), (std::vector<std::string>{"move 284 207 408 82"}));
  EXPECT_EQ(host.Logged("band"), (std::vector<std::string>{"band 0 0 408 16"}));
  EXPECT_EQ(host.statusLines.size(), 2u);
  EXPECT_EQ(host.statusLines[0].text.rfind("Fr: 1, FPS: ", 0), 0u);
}

// Switches past any screen: positions are held within reach (sums with the borders stay
// in 32 bits; the primary surface then keeps the picture on the screen), and a stretch
// to far more than the screen (640 x 480 here) ends at twice it, its shape kept.
TEST_F(PlayerRules, PositionsAndSizesBeyondAnyScreenAreHeldWithinIt) {
  const std::string movie = Movie(PictureMovie(64, 32, 2));
  host.log.clear();
  Play("/F /X2147483647 /Y-2147483647 " + movie);
  EXPECT_EQ(host.Logged("move"), (std::vector<std::string>{"move 572 -30 72 66"}));
  host.log.clear();
  Play("/F /W-1000000 /H-1000000 " + movie);
  EXPECT_EQ(host.Logged("move"), (std::vector<std::string>{"move -4 -30 1288 674"}));
}

TEST_F(PlayerRules, TwiceTheSizeIsDoubledByTheConverters) {
  const CoreMovie movie = PictureMovie(32, 24, 3);
  const std::string name = Movie(movie);
  // Twice both ways: the converters double (scaling mode 4), the display is 64 x 48 and
  // needs no stretching, so the primary surface serves.
  PlayResult r = Play("/F /W64 /H48 " + name);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(host.Logged("move"), (std::vector<std::string>{"move 284 199 72 82"}));
  EXPECT_TRUE(display.Logged("CreateBitmap").empty());
  // The trace still shows the decoded pictures, at the movie's own size.
  EXPECT_EQ(r.trace[1], FrameLine(movie, 1));

  // Three times stays a stretch by the display: a DIB section stretched to 96 x 72.
  host.log.clear();
  r = Play("/F /W-3 /H-3 " + name);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(host.Logged("move"), (std::vector<std::string>{"move 268 187 104 106"}));
  EXPECT_FALSE(display.Logged("CreateBitmap 32x24").empty());
  EXPECT_FALSE(display.Logged("Stretch 0,0 32x24 -> 0,0 96x72").empty());
}

TEST_F(PlayerRules, ModesThatSkipRowsPaintBlackFirst) {
  const std::string name = Movie(PictureMovie(32, 24, 2));
  host.log.clear();
  Play("/F /A2 " + name);
  // The picture (32 x 48 after the doubling) is marked for painting and the first paint,
  // before any frame, paints black.
  EXPECT_EQ(host.Logged("invalidate"), (std::vector<std::string>{"invalidate 0 0 32 48"}));
  std::vector<std::string> paints;
  for (const std::string& line : host.log)
    if (line == "paint" || line == "black") paints.push_back(line);
  ASSERT_GE(paints.size(), 2u);
  EXPECT_EQ(paints[0], "paint");
  EXPECT_EQ(paints[1], "black");

  // A plain movie keeps the background at its first paint.
  host.log.clear();
  Play("/F " + name);
  EXPECT_TRUE(host.Logged("invalidate").empty());
  EXPECT_TRUE(host.Logged("black").empty());
}

}  // namespace
}  // namespace zarn::test
