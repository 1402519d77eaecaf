// ZarnPlay on a desktop (Linux: SDL on X11 under a window manager): its title, a window
// the viewer sizes with the picture scaled into it, full screen and back, a window that
// fits the work area, the on-screen display and its seek bar, and message boxes that fit
// the screen. Each test has a virtual screen of its own; screenshots are compared with
// the placement and scale the picture and the display should have.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "player/osd.h"
#include "tests/player/desktop/desktop_session.h"
#include "tests/support/run_command.h"

namespace zarn::test {
namespace {

constexpr std::uint32_t kBlackLimit = 0x10;

bool Black(std::uint32_t pixel) {
  return (pixel >> 16 & 0xFF) < kBlackLimit && (pixel >> 8 & 0xFF) < kBlackLimit && (pixel & 0xFF) < kBlackLimit;
}

// The box of the pixels that are not black inside the window's client area.
WindowBox PictureIn(const ScreenShot& shot, const WindowBox& client) {
  std::int32_t left = client.width, right = -1, top = client.height, bottom = -1;
  for (std::int32_t y = 0; y < client.height; ++y) {
    for (std::int32_t x = 0; x < client.width; ++x) {
      if (Black(shot.At(client.x + x, client.y + y))) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  return right < 0 ? WindowBox{} : WindowBox{left, top, right - left + 1, bottom - top + 1};
}

// The box of the pixels two shots of the client area differ in.
WindowBox Differences(const ScreenShot& a, const ScreenShot& b, const WindowBox& client, std::int32_t* count) {
  std::int32_t left = client.width, right = -1, top = client.height, bottom = -1;
  *count = 0;
  for (std::int32_t y = 0; y < client.height; ++y) {
    for (std::int32_t x = 0; x < client.width; ++x) {
      if (a.At(client.x + x, client.y + y) == b.At(client.x + x, client.y + y)) continue;
      ++*count;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  return right < 0 ? WindowBox{} : WindowBox{left, top, right - left + 1, bottom - top + 1};
}

class ZarnPlayDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("zarnplay_desktop_" + std::to_string(std::random_device{}()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
    sample_ = (folder_ / "sample.zrn").string();
    ASSERT_EQ(RunCommand(ZARN_WRITE_SAMPLE, {sample_}).status, 0);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // The screen, or the test is skipped where its tools are missing.
  bool Screen(std::int32_t width, std::int32_t height) {
    std::string why;
    if (desktop_.Start(width, height, &why)) return true;
    skip_ = why;
    return false;
  }
  void Play(const std::vector<std::string>& args, const std::string& keys = {}) {
    std::vector<std::string> environment = {"SDL_AUDIODRIVER=dummy", "XDG_STATE_HOME=" + (folder_ / "state").string(),
                                            "ZARNPLAY_TRACE=" + Trace(), "ZARNPLAY_BOX_TIMEOUT=20000"};
    if (!keys.empty()) environment.push_back("ZARNPLAY_KEYS=" + keys);
    desktop_.StartProgram(ZARNPLAY_EXECUTABLE, args, environment);
  }
  std::string Trace() const { return (folder_ / "trace").string(); }
  std::vector<std::string> TraceLines() const {
    std::vector<std::string> lines;
    std::ifstream in(Trace());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // Sends keys to the window (it has the focus first).
  void Keys(unsigned long window, const std::string& keys) {
    desktop_.Xdotool("windowactivate --sync " + std::to_string(window) + " >/dev/null 2>&1");
    desktop_.Xdotool("key " + keys);
  }

  DesktopSession desktop_;
  std::filesystem::path folder_;
  std::string sample_;
  std::string skip_;
};

#define SCREEN_OR_SKIP(w, h)       \
  if (!Screen(w, h)) {             \
    GTEST_SKIP() << skip_;         \
  }

TEST_F(ZarnPlayDesktop, TheWindowIsNamedAndSizedAndThePictureFillsItInShape) {
  SCREEN_OR_SKIP(1024, 768);
  Play({"/L", sample_});
  const unsigned long window = desktop_.FindWindow("sample.zrn - Zarn Video Player");
  ASSERT_NE(window, 0u) << "no window of that title";
  WindowBox client = desktop_.WaitForSize(window, 160, 120);
  ASSERT_EQ(client.width, 160);
  ASSERT_EQ(client.height, 120);
  SleepMs(2200);  // the movie's name, shown at the start, has faded
  // Sized by the viewer: 480 x 200 holds the 4:3 picture at 266 x 200, centred.
  desktop_.Xdotool("windowsize " + std::to_string(window) + " 480 200");
  client = desktop_.WaitForSize(window, 480, 200);
  ASSERT_EQ(client.width, 480);
  SleepMs(400);
  WindowBox picture = PictureIn(
      desktop_.ShotWhen([&](const ScreenShot& s) { return std::abs(PictureIn(s, client).width - 266) <= 2; }), client);
  EXPECT_NEAR(picture.x, 107, 2);
  EXPECT_NEAR(picture.width, 266, 2);
  EXPECT_EQ(picture.y, 0);
  EXPECT_EQ(picture.height, 200);
  // Tall: the bars above and below.
  desktop_.Xdotool("windowsize " + std::to_string(window) + " 200 400");
  client = desktop_.WaitForSize(window, 200, 400);
  SleepMs(400);
  picture = PictureIn(
      desktop_.ShotWhen([&](const ScreenShot& s) { return std::abs(PictureIn(s, client).height - 150) <= 2; }), client);
  EXPECT_EQ(picture.x, 0);
  EXPECT_EQ(picture.width, 200);
  EXPECT_NEAR(picture.y, 125, 2);
  EXPECT_NEAR(picture.height, 150, 2);

  // A double click: full screen, the picture as large as fits; again: back where it was.
  const WindowBox before = desktop_.Geometry(window);
  desktop_.Xdotool("mousemove --window " + std::to_string(window) + " 100 100 click --repeat 2 --delay 80 1");
  client = desktop_.WaitForSize(window, 1024, 768);
  ASSERT_EQ(client.width, 1024);
  SleepMs(400);
  picture = PictureIn(desktop_.ShotWhen([&](const ScreenShot& s) { return PictureIn(s, client).width == 1024; }), client);
  EXPECT_EQ(picture.width, 1024);
  EXPECT_EQ(picture.height, 768);
  desktop_.Xdotool("mousemove --window " + std::to_string(window) + " 500 300 click --repeat 2 --delay 80 1");
  client = desktop_.WaitForSize(window, before.width, before.height);
  SleepMs(300);
  client = desktop_.Geometry(window);
  EXPECT_EQ(client.width, before.width);
  EXPECT_EQ(client.height, before.height);
  EXPECT_NEAR(client.x, before.x, 2);
  EXPECT_NEAR(client.y, before.y, 2);
  Keys(window, "Escape");
  EXPECT_EQ(desktop_.WaitProgram(), 0);
}

TEST_F(ZarnPlayDesktop, AWindowTooLargeForTheScreenIsScaledDownToFit) {
  SCREEN_OR_SKIP(1024, 768);
  // Eight times 160 x 120 is 1280 x 960: more than the screen.
  Play({"/L", "/W-8", "/H-8", sample_});
  const unsigned long window = desktop_.FindWindow("sample.zrn - Zarn Video Player");
  ASSERT_NE(window, 0u);
  SleepMs(1200);
  const WindowBox client = desktop_.Geometry(window);
  EXPECT_GE(client.x, 0);
  EXPECT_GE(client.y, 0);
  EXPECT_LE(client.x + client.width, 1024);
  EXPECT_LE(client.y + client.height, 768);
  EXPECT_GT(client.height, 600);
  EXPECT_NEAR(client.width * 3, client.height * 4, 8);  // its shape kept
  desktop_.Xdotool("key --clearmodifiers Escape");
  Keys(window, "Escape");
  EXPECT_EQ(desktop_.WaitProgram(), 0);
}

TEST_F(ZarnPlayDesktop, TheOnScreenDisplayShowsScaledAndFadesAndItsBarSeeks) {
  SCREEN_OR_SKIP(1024, 768);
  Play({"/L", sample_});
  const unsigned long window = desktop_.FindWindow("sample.zrn - Zarn Video Player");
  ASSERT_NE(window, 0u);
  WindowBox client = desktop_.WaitForSize(window, 160, 120);
  SleepMs(2500);  // the movie's name has faded
  client = desktop_.Geometry(window);  // where the window manager has put it by now
  // Paused, the picture stands still: what changes is the display alone.
  Keys(window, "space");
  SleepMs(300);
  const ScreenShot paused = desktop_.Shot();
  SleepMs(2500);
  std::int32_t changed = 0;
  const ScreenShot faded = desktop_.ShotWhen([&](const ScreenShot& s) {
    Differences(paused, s, client, &changed);
    return changed > 20;
  });
  const WindowBox small = Differences(paused, faded, client, &changed);
  EXPECT_GT(changed, 20);
  EXPECT_LT(small.x, 20);  // "Paused", in the top left corner
  EXPECT_LT(small.y, 20);
  EXPECT_LT(small.y + small.height, client.height / 2);

  // In a larger window the same message is larger.
  desktop_.Xdotool("windowsize " + std::to_string(window) + " 640 480");
  client = desktop_.WaitForSize(window, 640, 480);
  SleepMs(500);
  const ScreenShot before = desktop_.Shot();
  Keys(window, "space space");
  SleepMs(300);
  const ScreenShot shown = desktop_.Shot();
  const WindowBox large = Differences(before, shown, client, &changed);
  EXPECT_GT(large.height, small.height * 3 / 2);
  SleepMs(2500);

  // The pointer at the lower edge brings up the bar; a click three quarters along goes
  // to the frame there.
  const ScreenShot still = desktop_.Shot();
  const player::OsdBox track = player::OsdBarTrack(client.width, client.height);
  const std::int32_t x = track.x + track.width * 3 / 4, y = track.y + track.height / 2;
  desktop_.Xdotool("mousemove --window " + std::to_string(window) + " " + std::to_string(x) + " " +
                   std::to_string(y - 2));
  desktop_.Xdotool("mousemove --window " + std::to_string(window) + " " + std::to_string(x) + " " + std::to_string(y));
  SleepMs(400);
  const WindowBox bar = Differences(still, desktop_.Shot(), client, &changed);
  EXPECT_GE(bar.y, client.height * 3 / 4);
  EXPECT_GT(bar.width, client.width * 3 / 4);
  desktop_.Xdotool("click 1");
  SleepMs(500);
  const std::vector<std::string> trace = TraceLines();
  ASSERT_FALSE(trace.empty());
  const std::uint32_t wanted = player::OsdFrameAt(track, x, 45);
  EXPECT_EQ(trace.back().rfind("frame " + std::to_string(wanted) + " ", 0), 0u) << trace.back();
  Keys(window, "Escape");
  EXPECT_EQ(desktop_.WaitProgram(), 0);
}

TEST_F(ZarnPlayDesktop, BoxesFitTheScreen) {
  for (const auto& [width, height] : {std::pair{1024, 768}, std::pair{800, 600}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    DesktopSession desktop;
    std::string why;
    if (!desktop.Start(width, height, &why)) GTEST_SKIP() << why;
    desktop.StartProgram(ZARNPLAY_EXECUTABLE, {"/S", sample_},
                         {"SDL_AUDIODRIVER=dummy", "ZARNPLAY_KEYS=20:esc", "ZARNPLAY_BOX_TIMEOUT=20000"});
    const unsigned long box = desktop.FindWindow("Zarn Playback Summary");
    ASSERT_NE(box, 0u);
    SleepMs(300);
    const WindowBox area = desktop.Geometry(box);
    EXPECT_GE(area.x, 0);
    EXPECT_GE(area.y, 0);
    EXPECT_LE(area.x + area.width, width);
    EXPECT_LE(area.y + area.height, height);
    desktop.Xdotool("windowactivate --sync " + std::to_string(box) + " >/dev/null 2>&1");
    desktop.Xdotool("key Return");
    EXPECT_EQ(desktop.WaitProgram(), 0);
  }
}

TEST_F(ZarnPlayDesktop, WithoutAMovieTheWindowAsksForOne) {
  SCREEN_OR_SKIP(1024, 768);
  Play({});
  const unsigned long window = desktop_.FindWindow("Zarn Video Player");
  ASSERT_NE(window, 0u);
  const WindowBox client = desktop_.WaitForSize(window, 560, 315);
  EXPECT_EQ(client.width, 560);
  SleepMs(300);
  // Its text in the middle, in the player's yellow.
  const auto yellow = [&](const ScreenShot& shot) {
    std::int32_t count = 0;
    for (std::int32_t y = client.height / 3; y < client.height * 2 / 3; ++y) {
      for (std::int32_t x = 0; x < client.width; ++x) {
        const std::uint32_t p = shot.At(client.x + x, client.y + y);
        if ((p >> 16 & 0xFF) > 200 && (p >> 8 & 0xFF) > 160 && (p & 0xFF) < 100) ++count;
      }
    }
    return count;
  };
  EXPECT_GT(yellow(desktop_.ShotWhen([&](const ScreenShot& s) { return yellow(s) > 100; })), 100);
}

}  // namespace
}  // namespace zarn::test
