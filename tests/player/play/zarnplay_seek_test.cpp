// ZarnPlay end to end: the seeking keys land on the exact frame, whatever the key frames
// around it, as the trace's checksums of the pictures shown tell.
#include <cstdio>
#include <fstream>
#include <map>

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

TEST_F(ZarnPlay, SeekingLandsOnTheExactFrame) {
  const std::string pictures = Path("moving.y4m"), movie = Path("moving.zrn");
  ASSERT_TRUE(WriteMovingPictures(pictures));
  const CommandRun encoded = RunCommand(HostProgramPath(ZRN_EXECUTABLE),
                                        {"encode", pictures, "--key-interval", "60", "--no-scene-cuts", "-o", movie});
  ASSERT_EQ(encoded.status, 0) << encoded.output;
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
    // Every picture shown is its frame's, and the frames after a seek jump where asked.
    std::vector<std::uint32_t> jumps;
    std::uint32_t previous = 0;
    for (const std::string& line : shown) {
      const std::uint32_t n = FrameOf(line);
      ASSERT_GE(n, 1u);
      ASSERT_LE(n, kFrames);
      EXPECT_EQ(line, decoded[n - 1]);
      if (previous != 0 && n != previous + 1) jumps.push_back(n);
      previous = n;
    }
    // Enter while paused goes on by one: count it where the case expects it.
    std::vector<std::uint32_t> expected = c.landed;
    if (std::string(c.keys).find("enter") != std::string::npos) {
      expected.erase(expected.begin() + 2);
    }
    EXPECT_EQ(jumps, expected);
    EXPECT_EQ(FrameOf(shown.back()), kFrames);
  }
}

}  // namespace
}  // namespace zarn::test
