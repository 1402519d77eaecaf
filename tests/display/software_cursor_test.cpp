// The software-cursor test and the hiding of such a cursor around locks, on a scripted
// mouse whose cursor the driver draws into screen memory or not.
#include <gtest/gtest.h>

#include "display/display_buffer.h"
#include "display/display_device.h"
#include "display/display_state.h"
#include "display/software_cursor.h"
#include "tests/display/fake_display.h"

namespace zarn {
namespace {

using test::FakeDisplay;

DisplayWindow Window() { return reinterpret_cast<DisplayWindow>(0x1000); }

TEST(SoftwareCursor, FindsACursorDrawnIntoScreenMemory) {
  for (bool drawn : {true, false}) {
    FakeDisplay fake;
    fake.mouse = true;
    fake.softwareCursor = drawn;
    fake.cursorX = 200;
    fake.cursorY = 150;
    DisplayBuffer* b = OpenDisplayBuffer(Window(), 64, 48, StylePrimary);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->softwareCursor, drawn ? 1u : 0u);
    EXPECT_EQ(fake.probes, 1);
    EXPECT_EQ(fake.cursorCount, 0) << "the display count is as before";
    // Nothing is left in the screen memory under the cursor.
    const std::size_t at = 150 * fake.primary.pitch + 200 * 4;
    EXPECT_EQ(fake.primary.memory[at], drawn ? 0x77 : 0x00);
    CloseDisplayBuffer(b);
  }
}

TEST(SoftwareCursor, TheResultIsCachedForTheSameCursorAndScreen) {
  FakeDisplay fake;
  fake.mouse = true;
  fake.softwareCursor = true;
  DeviceSurface* primary = nullptr;
  DisplayBuffer* b = OpenDisplayBuffer(Window(), 64, 48, StylePrimary);
  ASSERT_NE(b, nullptr);
  primary = b->surface;
  DeviceCursor* cursor = FakeDisplay::Device().WindowCursor(Window());
  EXPECT_EQ(TestSoftwareCursor(primary, cursor), 1u);
  EXPECT_EQ(fake.probes, 1);
  // Another cursor is tested anew.
  fake.softwareCursor = false;
  EXPECT_EQ(TestSoftwareCursor(primary, reinterpret_cast<DeviceCursor*>(&fake)), 0u);
  EXPECT_EQ(fake.probes, 2);
  CloseDisplayBuffer(b);
}

TEST(SoftwareCursor, NoMouseOrNoLockMeansNoSoftwareCursor) {
  FakeDisplay fake;
  fake.softwareCursor = true;
  DisplayBuffer* b = OpenDisplayBuffer(Window(), 64, 48, StylePrimary);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->softwareCursor, 0u);
  fake.mouse = true;
  fake.lockFails = true;
  EXPECT_EQ(TestSoftwareCursor(b->surface, nullptr), 0u);
  fake.lockFails = false;
  fake.lostLocks = 1;  // a lost surface is restored first
  EXPECT_EQ(TestSoftwareCursor(b->surface, nullptr), 1u);
  EXPECT_EQ(fake.restores, 1);
  EXPECT_EQ(fake.probes, 1);
  CloseDisplayBuffer(b);
}

TEST(SoftwareCursor, LocksHideTheCursorOnlyOverThePicture) {
  FakeDisplay fake;
  fake.mouse = true;
  fake.softwareCursor = true;
  fake.cursorX = 500;  // the picture is at (100, 70), 64 x 48
  DisplayBuffer* b = OpenDisplayBuffer(Window(), 64, 48, StylePrimary);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->softwareCursor, 1u);
  ASSERT_EQ(LockDisplayBuffer(b), 1u);
  EXPECT_EQ(b->cursorHideCount, 0u);
  EXPECT_EQ(fake.cursorCount, 0);
  UnlockDisplayBuffer(b);

  // Up and left of the picture, but a cursor's size reaches into it.
  fake.cursorX = 80;
  fake.cursorY = 50;
  fake.cursorCount = 2;
  ASSERT_EQ(LockDisplayBuffer(b), 1u);
  EXPECT_EQ(b->cursorHideCount, 3u);
  EXPECT_EQ(fake.cursorCount, -1);
  UnlockDisplayBuffer(b);
  EXPECT_EQ(fake.cursorCount, 2);
  EXPECT_EQ(b->cursorHideCount, 0u);

  // A lock that fails for good shows the cursor again too.
  fake.lostLocks = 1;
  fake.restoreFails = true;
  EXPECT_EQ(LockDisplayBuffer(b), 0u);
  EXPECT_EQ(fake.cursorCount, 2);
  CloseDisplayBuffer(b);
}

}  // namespace
}  // namespace zarn
