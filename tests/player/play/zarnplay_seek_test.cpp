// ZarnPlay end to end: the seeking keys land on the exact frame, whatever the key frames
// around it, as the trace's checksums of the pictures shown tell.
#include <cstdio>
#include <fstream>
#include <map>

#include "player/osd.h"
#include "tests/player/play/play_fixture.h"

namespace zarn::test {
namespace {

constexpr std::uint32_t kWidth = 64, kHeight = 48, kFrames = 300;  // 20 s at 15 fps

// A YUV4MPEG2 stream of moving bands and a square that crosses the picture, so that
// every picture differs from the one before and most blocks are coded against it.
bool WriteMovingPictures(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << "YUV4MPEG2 W" << kWidth << " H" << kHeight << " F15:1 Ip A1:1 C420jpeg\n";
  std::vector<char> plane(kWidth * kHeight), chroma(kWidth * kHeight / 4);
  for (std::uint32_t f = 0; f < kFrames; ++f) {
    for (std::uint32_t y = 0; y < kHeight; ++y) {
      for (std::uint32_t x = 0; x < kWidth; ++x) {
        const bool square = x - (f % kWidth) < 12 && y - (f / 3 % kHeight) < 12;
        plane[y * kWidth + x] = static_cast<char>(square ? 235 : 40 + ((x + y + f) * 3) % 160);
      }
    }
    for (std::uint32_t i = 0; i < chroma.size(); ++i) chroma[i] = static_cast<char>(128 + (i + f) % 32);
    out << "FRAME\n";
    out.write(plane.data(), static_cast<std::streamsize>(plane.size()));
    out.write(chroma.data(), static_cast<std::streamsize>(chroma.size()));
    out.write(chroma.data(), static_cast<std::streamsize>(chroma.size()));
  }
  return static_cast<bool>(out);
}

std::uint32_t FrameOf(const std::string& line) {
  std::uint32_t n = 0;
  return std::sscanf(line.c_str(), "frame %u", &n) == 1 ? n : 0;
}

// The frames a run jumped to (each frame shown checked against the one decoded in turn).
std::vector<std::uint32_t> Jumps(const std::vector<std::string>& shown, const std::vector<std::string>& decoded) {
  std::vector<std::uint32_t> jumps;
  std::uint32_t previous = 0;
  for (const std::string& line : shown) {
    const std::uint32_t n = FrameOf(line);
    EXPECT_TRUE(n >= 1 && n <= decoded.size()) << line;
    if (n < 1 || n > decoded.size()) return jumps;
    EXPECT_EQ(line, decoded[n - 1]);
    if (previous != 0 && n != previous + 1) jumps.push_back(n);
    previous = n;
  }
  return jumps;
}

// The moving pictures encoded by our encoder with a key frame every 60 frames: key
// frames 1, 61, 121, 181 and 241.
::testing::AssertionResult EncodeMovingPictures(const std::string& movie) {
  const std::string pictures = movie + ".y4m";
  if (!WriteMovingPictures(pictures)) return ::testing::AssertionFailure() << "cannot write " << pictures;
  const CommandRun encoded = RunCommand(HostProgramPath(ZRN_EXECUTABLE),
                                        {"encode", pictures, "--key-interval", "60", "--no-scene-cuts", "-o", movie});
  std::remove(pictures.c_str());
  if (encoded.status != 0) return ::testing::AssertionFailure() << encoded.output;
  return ::testing::AssertionSuccess();
}

TEST_F(ZarnPlay, SeekingLandsOnTheExactFrame) {
  const std::string movie = Path("moving.zrn");
  ASSERT_TRUE(EncodeMovingPictures(movie));
  // Key frames 1, 61, 121, 181 and 241; the reference is every frame decoded in turn.
  const std::vector<std::string> decoded = DecodedTrace(movie);
  ASSERT_EQ(decoded.size(), kFrames);

  struct Case {
    const char* keys;
    std::vector<std::uint32_t> landed;  // the frames shown right after each seek
  };
  const Case cases[] = {
      // Left from 80 (5.267 s) to 0.267 s: frame 5, before the second key frame.
      {"80:left", {5}},
      // Right from 46 (3 s): 8 s is key frame 121; from 47 the frame just after it.
      {"46:right", {121}},
      {"47:right", {122}},
      // Up past the end: the last frame; ',' one back from 30 builds 29 from frame 1.
      {"30:comma 40:up", {29, kFrames}},
      // While paused: Right shows 95 and stays; ',' shows 94; Enter steps on to 95.
      {"20:space +200:right +200:comma +200:enter +200:home +200:space", {95, 94, 95, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    const ZarnPlayRun r = Run({"/F", movie}, {c.keys});
    EXPECT_EQ(r.code, 0) << r.output;
    const std::vector<std::string> shown = FrameLines(r.trace);
    ASSERT_FALSE(shown.empty());
    // Every picture shown is its frame's, and the frames after a seek jump where asked.
    const std::vector<std::uint32_t> jumps = Jumps(shown, decoded);
    // Enter while paused goes on by one: count it where the case expects it.
    std::vector<std::uint32_t> expected = c.landed;
    if (std::string(c.keys).find("enter") != std::string::npos) {
      expected.erase(expected.begin() + 2);
    }
    EXPECT_EQ(jumps, expected);
    EXPECT_EQ(FrameOf(shown.back()), kFrames);
  }
}

// The seek bar along the lower edge: a click on it, three quarters along, goes to the
// frame there (while paused, shown and still paused); a click elsewhere goes nowhere.
TEST_F(ZarnPlay, TheSeekBarTakesAClickToItsPlace) {
  const std::string movie = Path("moving.zrn");
  ASSERT_TRUE(EncodeMovingPictures(movie));
  const std::vector<std::string> decoded = DecodedTrace(movie);
  ASSERT_EQ(decoded.size(), kFrames);
  // Four times the picture: a client area of 256 x 192.
  const player::OsdBox track = player::OsdBarTrack(4 * kWidth, 4 * kHeight);
  const std::int32_t x = track.x + track.width * 3 / 4, y = track.y + track.height / 2;
  const std::uint32_t wanted = player::OsdFrameAt(track, x, kFrames);
  const std::string keys = "20:space +300:click:" + std::to_string(2 * kWidth) + ":20 +300:move:" + std::to_string(x) +
                           ":" + std::to_string(y) + " +300:click:" + std::to_string(x) + ":" + std::to_string(y) +
                           " +500:esc";
  const ZarnPlayRun r = Run({"/W-4", "/H-4", movie}, {keys.c_str()});
  EXPECT_EQ(r.code, 0) << r.output;
  const std::vector<std::string> shown = FrameLines(r.trace);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(Jumps(shown, decoded), std::vector<std::uint32_t>{wanted}) << keys;
  EXPECT_EQ(FrameOf(shown.back()), wanted) << "paused where the click took it";
}

}  // namespace
}  // namespace zarn::test
