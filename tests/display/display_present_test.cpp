// Locking, presenting and placing on a scripted system: lost surfaces, the primary
// surface's destination, the scaling of rectangles, display sizes, window alignment
// and the overlay's clipping.
#include <gtest/gtest.h>

#include "convert/surface_format.h"
#include "display/display_buffer.h"
#include "display/display_state.h"
#include "display/overlay.h"
#include "tests/display/fake_display.h"

namespace zarn {
namespace {

using test::FakeDisplay;
using test::RectText;

// Takes open buffers through lock, unlock, present, move and resize on a FakeDisplay, and compares
// its log, surface memory and overlay state with worked-out numbers. A lock gives the destination
// and pitch that a conversion writes through, the unlock takes them away, and the present copies
// or scales the result where the style needs it. Two geometry tests use no fake: they fill a
// zeroed DisplayBuffer and the shared Display() state by hand, and so call ResetDisplayState at
// the end.
DisplayWindow Window() { return reinterpret_cast<DisplayWindow>(0x1000); }

TEST(DisplayLock, ALostSurfaceIsRestoredAndTheNextConversionIsWhole) {
  FakeDisplay fake;
  fake.offscreenCodes = {FourCCYuy2};
  DisplayBuffer* b = OpenDisplayBuffer(Window(), 64, 48, StyleOffscreenYuy2);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(LockDisplayBuffer(b), 1u);
  UnlockDisplayBuffer(b);
  EXPECT_EQ(b->flags & ConvertWholeNext, 0u);
  fake.lostLocks = 2;
  ASSERT_EQ(LockDisplayBuffer(b), 1u);
  // Each lost report leads to one restore and a new try: two lost locks, two restores, then the
  // third lock succeeds.
  EXPECT_EQ(fake.restores, 2);
  // A restored surface has lost its contents, so converting changed cells alone would leave the
  // rest undefined.
  EXPECT_NE(b->flags & ConvertWholeNext, 0u);
  EXPECT_EQ(b->destination, fake.surfaces[0]->memory.data());
  EXPECT_EQ(b->pitch, fake.surfaces[0]->pitch);
  UnlockDisplayBuffer(b);
  EXPECT_EQ(b->destination, nullptr);
  EXPECT_EQ(b->pitch, 0);
  EXPECT_EQ(b->flags & ConvertWholeNext, 0u);
  // A surface that cannot be restored cannot be locked; one that never locks again
  // is given up instead of retried for ever.
  fake.lostLocks = 1;
  fake.restoreFails = true;
  EXPECT_EQ(LockDisplayBuffer(b), 0u);
  EXPECT_NE(b->flags & ConvertWholeNext, 0u);
  fake.restoreFails = false;
  fake.lostLocks = 1000;
  EXPECT_EQ(LockDisplayBuffer(b), 0u);
  fake.lostLocks = 0;
  CloseDisplayBuffer(b);
}

TEST(DisplayLock, ThePrimaryDestinationIsThePicturesPlaceOnTheScreen) {
  FakeDisplay fake;
  DisplayBuffer* b = OpenDisplayBuffer(Window(), 64, 48, StylePrimary);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(LockDisplayBuffer(b), 1u);
  EXPECT_EQ(b->lockedSurface, fake.primary.memory.data());
  // 100 pixels of 4 bytes is 400 bytes into row 70, the client origin. lockedSurface stays at the
  // start of the screen memory.
  EXPECT_EQ(b->destination, fake.primary.memory.data() + 100 * 4 + 70 * fake.primary.pitch);
  UnlockDisplayBuffer(b);
  // Moved so that the picture leaves the screen: the lock refuses rather than write
  // outside the screen memory.
  fake.window.clientLeft = 600;
  // The move makes the buffer read the client origin again: 600 + 64 = 664 lies past the 640-pixel
  // screen.
  SetDisplayPosition(b, 0, 0);
  EXPECT_EQ(LockDisplayBuffer(b), 0u);
  fake.window.clientLeft = 100;
  SetDisplayPosition(b, 8, 2);
  ASSERT_EQ(LockDisplayBuffer(b), 1u);
  EXPECT_EQ(b->destination, fake.primary.memory.data() + 108 * 4 + 72 * fake.primary.pitch);
  UnlockDisplayBuffer(b);
  // Present does nothing: the conversion wrote the screen.
  const std::size_t logged = fake.log.size();
  PresentDisplayBuffer(b, nullptr, 1);
  EXPECT_EQ(fake.log.size(), logged);
  CloseDisplayBuffer(b);
}

TEST(DisplayPresent, OffscreenRectanglesAreScaledToTheDisplaySize) {
  FakeDisplay fake;
  fake.offscreenCodes = {FourCCYuy2};
  fake.stretching = {0, StretchCapsMask};
  DisplayBuffer* b = OpenDisplayBuffer(Window(), 320, 240, StyleOffscreenYuy2 | StretchWidthUp | StretchHeightUp);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(SetDisplaySize(b, 480, 360), 1u);
  const ChangedRect rects[] = {{16, 32, 48, 16}, {0, 0, 320, 240}};
  fake.log.clear();
  PresentDisplayBuffer(b, rects, 2);
  // The display is 1.5 times the picture. Left is 100 + 16 x 1.5 = 124 and right 100 + 64 x 1.5 =
  // 196; top is 70 + 32 x 1.5 = 118 and bottom 70 + 48 x 1.5 = 142. The clip goes on and off once
  // around the whole batch.
  EXPECT_EQ(fake.log, (std::vector<std::string>{"ClipOn", "Blit (16,32,64,48) -> (124,118,196,142)",
                                                 "Blit (0,0,320,240) -> (100,70,580,430)", "ClipOff"}));
  fake.log.clear();
  // A null list with a count of 1 stands for the whole picture.
  PresentDisplayBuffer(b, nullptr, 1);
  EXPECT_EQ(fake.Logged("Blit"), std::vector<std::string>{"Blit (0,0,320,240) -> (100,70,580,430)"});
  fake.log.clear();
  PresentDisplayBuffer(b, rects, 0);
  EXPECT_TRUE(fake.log.empty());
  CloseDisplayBuffer(b);
}

TEST(DisplayPresent, DibRectanglesAreStretchedIntoTheClientArea) {
  FakeDisplay fake;
  fake.libraryPresent = false;
  DisplayBuffer* b = OpenDisplayBuffer(Window(), 320, 240, StyleDibSection | StretchWidthUpInteger | StretchHeightUp);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(SetDisplaySize(b, 640, 300), 1u);
  SetDisplayPosition(b, 10, 20);
  const ChangedRect rect{16, 16, 33, 17};
  PresentDisplayBuffer(b, &rect, 1);
  PresentDisplayBuffer(b, nullptr, 1);
  // Positions are relative to the client area, so its origin (100, 70) is not added. Width doubles
  // and height grows by 300 / 240 = 1.25: x is 10 + 32 = 42, y is 20 + 20 = 40, and 17 rows become
  // 21.25, cut to 21.
  EXPECT_EQ(fake.Logged("Stretch"),
            (std::vector<std::string>{"Stretch 16,16 33x17 -> 42,40 66x21", "Stretch 0,0 320x240 -> 10,20 640x300"}));
  CloseDisplayBuffer(b);
}

TEST(DisplaySize, StretchClassesDecideEachDimension) {
  FakeDisplay fake;
  fake.libraryPresent = false;
  DisplayBuffer* dib = OpenDisplayBuffer(Window(), 320, 240, StyleDibSection);
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(SetDisplaySize(dib, 0, 0), 1u);  // the screen's size: integer enlargements
  EXPECT_EQ(dib->displayWidth, 640u);
  EXPECT_EQ(dib->displayHeight, 480u);
  EXPECT_EQ(dib->windowWidth, 648u);
  EXPECT_EQ(dib->windowHeight, 514u);
  CloseDisplayBuffer(dib);

  FakeDisplay other;
  DisplayBuffer* primary = OpenDisplayBuffer(Window(), 320, 240, StylePrimary);
  ASSERT_NE(primary, nullptr);
  EXPECT_EQ(SetDisplaySize(primary, 0, 0), 0u);
  EXPECT_EQ(primary->displayWidth, 320u);
  EXPECT_EQ(primary->displayHeight, 240u);
  // One dimension refused, the other applied.
  primary->stretchCaps = StretchHeightUp;
  // The height factor 360 / 240 = 1.5 needs StretchHeightUp; the width has no class. The result is
  // 0 if either dimension is refused, so a caller must read displayWidth and displayHeight to
  // learn what took effect.
  EXPECT_EQ(SetDisplaySize(primary, 480, 360), 0u);
  EXPECT_EQ(primary->displayWidth, 320u);
  EXPECT_EQ(primary->displayHeight, 360u);
  EXPECT_EQ(SetDisplaySize(nullptr, 1, 1), 0u);
  CloseDisplayBuffer(primary);
}

TEST(DisplayGeometry, AlignWindowPosition) {
  struct Case {
    std::uint32_t style, screenBytes, width;
    std::int32_t borderLeft, x, y;
    std::int32_t expectedX, expectedY;
  };
  // The client's left edge, x plus the border, is rounded up. At 2 and 4 bytes per pixel it lands
  // on a multiple of 8 bytes: 16 x 2 = 32, 14 x 4 = 56. Subtracting the border gives the window's
  // x again, 16 - 4 = 12. The primary style also keeps the picture on the screen: the largest left
  // edge is 800 - 640 = 160, and a client corner held at (0, 0) puts the window at (-4, -30).
  const Case cases[] = {
      {StyleDibSection, 3, 320, 4, 10, 5, 12, 5},    // client left 14 -> 16
      {StyleDibSection, 4, 320, 4, 9, 5, 10, 5},     // 13 -> 14
      {StyleDibSection, 2, 320, 4, 9, 5, 12, 5},     // 13 -> 16
      {StyleDibSection, 4, 320, 4, -9, 5, -8, 5},    // -5 -> -4
      {StylePrimary, 4, 640, 4, 296, 5, 156, 5},     // client left 300 -> 160 on 800 pixels
      {StylePrimary, 4, 640, 4, -50, -90, -4, -30},  // kept on the screen
  };
  for (const Case& c : cases) {
    DisplayBuffer b{};
    b.style = c.style;
    b.width = c.width;
    b.height = 240;
    b.borderLeft = c.borderLeft;
    b.borderTop = 30;
    b.screenWidth = 800;
    b.screenHeight = 600;
    Display().screenBytesPerPixel = c.screenBytes;
    std::int32_t x = c.x, y = c.y;
    AlignWindowPosition(&b, &x, &y);
    EXPECT_EQ(x, c.expectedX) << "style " << c.style << " bytes " << c.screenBytes << " x " << c.x;
    EXPECT_EQ(y, c.expectedY) << "style " << c.style << " y " << c.y;
  }
  ResetDisplayState();
}

TEST(DisplayGeometry, OverlayRectanglesAreClippedToTheScreen) {
  struct Case {
    std::int32_t x, y;
    const char* from;
    const char* to;
  };
  // The display size equals the picture's, so what is cut from the target is cut from the source
  // one to one: x = -20 drops 20 source columns, and at (400, 300) there remain 640 - 400 = 240
  // columns and 480 - 300 = 180 rows.
  const Case cases[] = {
      {100, 50, "(0,0,320,240)", "(100,50,420,290)"},
      {-20, 50, "(20,0,320,240)", "(0,50,300,290)"},
      {0, -5, "(0,5,320,240)", "(0,0,320,235)"},
      {400, 300, "(0,0,240,180)", "(400,300,640,480)"},
  };
  Display().screenWidth = 640;
  Display().screenHeight = 480;
  for (const Case& c : cases) {
    DisplayBuffer b{};
    b.width = b.displayWidth = 320;
    b.height = b.displayHeight = 240;
    b.screenX = c.x;
    b.screenY = c.y;
    DeviceRect from, to;
    OverlayRects(b, &from, &to);
    EXPECT_EQ(RectText(from), c.from) << c.x << "," << c.y;
    EXPECT_EQ(RectText(to), c.to) << c.x << "," << c.y;
  }
  ResetDisplayState();
}

TEST(DisplayGeometry, AnOverlayOffTheScreenOrInAHiddenWindowIsHidden) {
  FakeDisplay fake;
  fake.overlayCodes = {FourCCUyvy};
  DisplayBuffer* b = OpenDisplayBuffer(Window(), 64, 48, StyleOverlayUyvy);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(LockDisplayBuffer(b), 1u);
  UnlockDisplayBuffer(b);
  EXPECT_TRUE(fake.lastOverlayPlaced);
  EXPECT_TRUE(fake.lastOverlayShown);
  fake.window.clientLeft = 2000;  // wholly right of the screen
  SetDisplayPosition(b, 0, 0);
  // The move hides the overlay, but the buffer still remembers it as shown, so coming back needs
  // no further unlock.
  EXPECT_FALSE(fake.lastOverlayPlaced);
  EXPECT_FALSE(fake.lastOverlayShown);
  fake.window.clientLeft = 100;
  SetDisplayPosition(b, 0, 0);
  EXPECT_TRUE(fake.lastOverlayPlaced);
  EXPECT_TRUE(fake.lastOverlayShown) << "still shown once back";
  fake.visible = false;
  SetDisplayPosition(b, 0, 0);
  EXPECT_FALSE(fake.lastOverlayPlaced);
  EXPECT_FALSE(fake.lastOverlayShown);
  CloseDisplayBuffer(b);
}

}  // namespace
}  // namespace zarn
