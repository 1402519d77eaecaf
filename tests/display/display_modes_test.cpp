// Screen modes on a scripted screen: the depth orders in exclusive mode and through the
// display settings, the check of the depth obtained, the one-shot request and the
// restore by the last user.
#include <gtest/gtest.h>

#include "display/display_buffer.h"
#include "display/display_state.h"
#include "tests/display/fake_display.h"

namespace zarn {
namespace {

using test::FakeDisplay;

DisplayWindow Window() { return reinterpret_cast<DisplayWindow>(0x1000); }

TEST(DisplayModes, ExclusiveModeWalksTheDepthOrder) {
  struct Case {
    std::uint32_t depthValue;
    std::vector<test::FakeMode> modes;
    std::vector<std::string> tried;
    std::uint32_t bits;  // the screen afterwards
  };
  const Case cases[] = {
      // At least high colour on a screen with every depth: 16 is set and kept.
      {1, {{640, 480, 16}, {640, 480, 24}, {640, 480, 32}}, {"SetScreenMode 640x480x16"}, 16},
      // True colour first where 32-bit modes fail: 24.
      {2, {{640, 480, 24}, {640, 480, 16}}, {"SetScreenMode 640x480x32", "SetScreenMode 640x480x24"}, 24},
      // A mode that gives another depth than asked goes on to the next.
      {2, {{640, 480, 32, 16}, {640, 480, 24}}, {"SetScreenMode 640x480x32", "SetScreenMode 640x480x24"}, 24},
      // ... and the last depth is kept whatever it gave.
      {3, {{640, 480, 32, 16}, {640, 480, 24, 16}}, {"SetScreenMode 640x480x32", "SetScreenMode 640x480x24"}, 16},
      // A single depth is tried once; a mode the screen does not have leaves the screen.
      {16, {{800, 600, 16}}, {"SetScreenMode 640x480x16"}, 32},
  };
  for (const Case& c : cases) {
    FakeDisplay fake;
    fake.modes = c.modes;
    RequestDisplayMode(640, 480, c.depthValue);
    DisplayBuffer* b = OpenDisplayBuffer(Window(), 64, 48, StylePrimary | ChangeScreenMode);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(fake.Logged("SetScreenMode"), c.tried) << "depth value " << c.depthValue;
    EXPECT_EQ(fake.Logged("ScreenUse"), std::vector<std::string>{"ScreenUse exclusive"});
    EXPECT_EQ(b->screenBits, c.bits) << "depth value " << c.depthValue;
    EXPECT_EQ(Display().request.width, 0u) << "the request is used once";
    CloseDisplayBuffer(b);
  }
}

TEST(DisplayModes, RequestsWithoutASizeOrWithoutTheFlagAreNotUsed) {
  FakeDisplay fake;
  fake.modes = {{640, 480, 16}};
  RequestDisplayMode(0, 480, 16);
  DisplayBuffer* b = OpenDisplayBuffer(Window(), 64, 48, StylePrimary | ChangeScreenMode);
  ASSERT_NE(b, nullptr);
  CloseDisplayBuffer(b);
  RequestDisplayMode(640, 480, 16);
  b = OpenDisplayBuffer(Window(), 64, 48, StylePrimary);
  ASSERT_NE(b, nullptr);
  CloseDisplayBuffer(b);
  EXPECT_TRUE(fake.Logged("SetScreenMode").empty());
  EXPECT_EQ(fake.Logged("ScreenUse"), (std::vector<std::string>{"ScreenUse shared", "ScreenUse shared"}));
  EXPECT_EQ(Display().request.width, 640u) << "kept for an open that asks for it";
}

TEST(DisplayModes, DisplaySettingsUndoAWrongDepthAndFallBackToTheSize) {
  FakeDisplay fake;
  fake.libraryPresent = false;
  fake.modes = {{640, 480, 32, 16}, {640, 480, 24, 16}};
  RequestDisplayMode(640, 480, 3);
  DisplayBuffer* b = OpenDisplayBuffer(Window(), 64, 48, StyleDibSection | ChangeScreenMode);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(fake.Logged("SwitchScreenMode"),
            (std::vector<std::string>{"SwitchScreenMode 640x480x32", "SwitchScreenMode 640x480x24",
                                      "SwitchScreenMode 640x480x0"}));
  EXPECT_EQ(fake.Logged("RestoreScreenMode"), (std::vector<std::string>{"RestoreScreenMode", "RestoreScreenMode"}));
  EXPECT_EQ(b->changedScreenMode, 1u);
  EXPECT_EQ(b->screenBits, 16u);
  EXPECT_TRUE(Display().settingsChangeInForce);
  CloseDisplayBuffer(b);
  EXPECT_EQ(fake.Logged("RestoreScreenMode").back(), "RestoreScreenMode temporary");
}

TEST(DisplayModes, TheLastBufferRestoresTheRegistryModeOnce) {
  FakeDisplay fake;
  fake.libraryPresent = false;
  fake.modes = {{800, 600, 16}};
  RequestDisplayMode(800, 600, 1);
  DisplayBuffer* first = OpenDisplayBuffer(Window(), 64, 48, StyleAutomatic | ChangeScreenMode);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->screenWidth, 800u);
  EXPECT_EQ(first->screenBits, 16u);
  DisplayBuffer* second = OpenDisplayBuffer(Window(), 64, 48, StyleAutomatic | ChangeScreenMode);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(fake.Logged("SwitchScreenMode").size(), 1u);
  CloseDisplayBuffer(first);
  EXPECT_EQ(fake.settingsRestores, 0);
  CloseDisplayBuffer(second);
  EXPECT_EQ(fake.settingsRestores, 1);
}

TEST(DisplayModes, AModeTheScreenDoesNotHaveKeepsTheScreen) {
  FakeDisplay fake;
  fake.libraryPresent = false;
  fake.modes = {{640, 480, 32}};
  RequestDisplayMode(1234, 567, 2);
  DisplayBuffer* b = OpenDisplayBuffer(Window(), 64, 48, StyleDibSection | ChangeScreenMode);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(fake.Logged("SwitchScreenMode").size(), 4u);  // 32, 24, 16, then the size alone
  EXPECT_FALSE(Display().settingsChangeInForce);
  EXPECT_EQ(b->screenWidth, 640u);
  CloseDisplayBuffer(b);
  EXPECT_EQ(fake.settingsRestores, 0);
}

TEST(DisplayModes, AFailedOpenUndoesItsModeChange) {
  FakeDisplay fake;
  fake.libraryPresent = false;
  fake.bitmapFails = true;
  fake.modes = {{800, 600, 16}};
  RequestDisplayMode(800, 600, 16);
  EXPECT_EQ(OpenDisplayBuffer(Window(), 64, 48, StyleDibSection | ChangeScreenMode), nullptr);
  EXPECT_EQ(fake.settingsRestores, 1);
  EXPECT_EQ(Display().settingsUsers, 0u);
}

}  // namespace
}  // namespace zarn
