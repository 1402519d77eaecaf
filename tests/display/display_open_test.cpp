// Choosing and opening a style on a scripted system: the automatic order, the
// refusals and their texts, the DIB section's description, the references held.
#include <gtest/gtest.h>

#include "convert/surface_format.h"
#include "core/accounting.h"
#include "display/display_buffer.h"
#include "display/display_state.h"
#include "tests/display/fake_display.h"

namespace zarn {
namespace {

using test::FakeDisplay;

// Opens display buffers against a FakeDisplay, whose fields script what the system offers and
// whose log and counters record what the open asked of it. A test sets the script first, calls
// OpenDisplayBuffer, then reads the buffer's fields or the refusal text. The reference counts in
// Display() are shared by the buffers, so a test closes what it opened and can then expect them at
// zero. The window handle is a made-up non-null value; the geometry comes from the fake.
DisplayWindow Window() { return reinterpret_cast<DisplayWindow>(0x1000); }

// Wine's kind of system: a 32-bit primary surface, off-screen YUY2 and RGB surfaces,
// blits that stretch, no overlays.
void LikeWine(FakeDisplay& fake) {
  fake.offscreenCodes = {FourCCYuy2};
  // The first value is what overlays can stretch, the second what blits from off-screen surfaces
  // can; here the overlays get none.
  fake.stretching = {0, StretchCapsMask};
}

TEST(DisplayOpen, AutomaticTakesThePrimarySurfaceFirst) {
  FakeDisplay fake;
  LikeWine(fake);
  DisplayBuffer* b = OpenDisplayBuffer(Window(), 320, 240, StyleAutomatic);
  ASSERT_NE(b, nullptr);
  EXPECT_STREQ(GetBlitStyleName(b), "DirectDraw primary surface");
  // A new buffer holds no picture yet, so ConvertWholeNext is set from the start and the first
  // conversion has to write all of it.
  EXPECT_EQ(b->flags, Bgrx32 | DrawsInPlace | ConvertWholeNext);
  EXPECT_EQ(b->isPrimary, 1u);
  EXPECT_EQ(b->stretchCaps, 0u);
  EXPECT_EQ(b->usesSurfaceService, 1u);
  EXPECT_EQ(b->screenWidth, 640u);
  // Geometry of the fake window: client at (100, 70) in a 328 x 278 window at (96, 40).
  EXPECT_EQ(b->borderLeft, 4);
  EXPECT_EQ(b->borderTop, 30);
  EXPECT_EQ(b->nonClientWidth, 8u);
  EXPECT_EQ(b->nonClientHeight, 34u);
  EXPECT_EQ(b->windowWidth, 328u);
  // The height is the picture's 240 plus the 34 of frame, not the fake window's present 278: it is
  // the size the window needs for this picture.
  EXPECT_EQ(b->windowHeight, 274u);
  EXPECT_EQ(b->screenX, 100);
  EXPECT_EQ(b->screenY, 70);
  EXPECT_EQ(b->displayWidth, 320u);
  EXPECT_EQ(fake.Logged("BindWindowClip").size(), 1u);
  CloseDisplayBuffer(b);
  EXPECT_EQ(fake.objectsReleased, 1);
  EXPECT_EQ(Display().serviceUsers, 0u);
}

TEST(DisplayOpen, WithoutDirectDrawAutomaticUsesTheDibSection) {
  FakeDisplay fake;
  fake.libraryPresent = false;
  DisplayBuffer* b = OpenDisplayBuffer(Window(), 320, 240, StyleAutomatic);
  ASSERT_NE(b, nullptr);
  EXPECT_STREQ(GetBlitStyleName(b), "DIB Section");
  EXPECT_EQ(b->usesSurfaceService, 0u);
  // Set although ChangeScreenMode was not requested. With DirectDraw in use the same style leaves
  // it 0, as the test of counted references shows.
  EXPECT_EQ(b->changedScreenMode, 1u);
  EXPECT_EQ(b->stretchCaps, 0xFF000000u);
  EXPECT_EQ(b->clip, nullptr);
  CloseDisplayBuffer(b);
  EXPECT_EQ(Display().settingsUsers, 0u);
  // A missing library is looked for once per process.
  EXPECT_EQ(OpenDisplayBuffer(Window(), 320, 240, StyleOffscreenYuy2), nullptr);
  EXPECT_STREQ(GetDisplayError(), "DirectDraw is not available");
  EXPECT_EQ(fake.Logged("FindService").size(), 1u);
}

TEST(DisplayOpen, FailedCreationIsTriedAgainAtTheNextOpen) {
  FakeDisplay fake;
  fake.primaryFails = true;
  EXPECT_EQ(OpenDisplayBuffer(Window(), 320, 240, StylePrimary), nullptr);
  EXPECT_STREQ(GetDisplayError(), "DirectDraw is not available");
  // The object came into being before its primary surface failed, so the failed open must release
  // it, or each retry would leave one behind.
  EXPECT_EQ(fake.objectsReleased, 1);
  fake.primaryFails = false;
  DisplayBuffer* b = OpenDisplayBuffer(Window(), 320, 240, StylePrimary);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(fake.objectsCreated, 2);
  CloseDisplayBuffer(b);
}

TEST(DisplayOpen, RequestedStylesThatTheSystemLacksAreRefused) {
  struct Case {
    std::uint32_t flags;
    const char* text;
  };
  // LikeWine offers YUY2 as the one off-screen code and no overlays, so the first five fail on
  // format alone; the next two name an available style and fail on the stretch; 11 is no style at
  // all.
  const Case cases[] = {
      {StyleOverlayYv12, "No capable blitting style available."},
      {StyleOverlayYuy2, "No capable blitting style available."},
      {StyleOverlayUyvy, "No capable blitting style available."},
      {StyleOffscreenYv12, "No capable blitting style available."},
      {StyleOffscreenUyvy, "No capable blitting style available."},
      // A stretch the blitter cannot do (it shrinks and enlarges, not by other factors).
      {StyleOffscreenYuy2 | StretchWidthUp | StretchHeightUp, "No capable blitting style available."},
      // The primary surface cannot stretch at all.
      {StylePrimary | StretchWidthUpInteger, "No capable blitting style available."},
      {11, "No capable blitting style available."},
  };
  for (const Case& c : cases) {
    FakeDisplay fake;
    LikeWine(fake);
    fake.stretching = {0, StretchWidthUpInteger | StretchHeightUpInteger};  // integer enlargements only
    EXPECT_EQ(OpenDisplayBuffer(Window(), 320, 240, c.flags), nullptr) << std::hex << c.flags;
    EXPECT_STREQ(GetDisplayError(), c.text) << std::hex << c.flags;
    // A failed open holds no reference.
    EXPECT_EQ(Display().serviceUsers, 0u);
    EXPECT_EQ(Display().settingsUsers, 0u);
    EXPECT_EQ(fake.surfacesLive, 0);
  }
}

TEST(DisplayOpen, AStretchRequestSkipsThePrimaryAndFindsTheDibSection) {
  FakeDisplay fake;
  LikeWine(fake);
  DisplayBuffer* b = OpenDisplayBuffer(Window(), 320, 240, StyleAutomatic | StretchWidthUpInteger | StretchHeightUpInteger);
  ASSERT_NE(b, nullptr);
  // The fake's YUY2 surface could stretch as well, so this also fixes the order: the DIB section
  // is tried before the off-screen surfaces.
  EXPECT_EQ(b->style, StyleDibSection);
  EXPECT_EQ(b->flags, Bgrx32 | PresentStretches | ConvertWholeNext);
  // The DIB section joins the presentation object that the open took.
  EXPECT_EQ(b->usesSurfaceService, 1u);
  CloseDisplayBuffer(b);
}

TEST(DisplayOpen, OffscreenSurfacesOpenInFormatAndAreMadeBlack) {
  FakeDisplay fake;
  LikeWine(fake);
  DisplayBuffer* b = OpenDisplayBuffer(Window(), 5, 2, StyleOffscreenYuy2 | StretchWidthUpInteger);
  ASSERT_NE(b, nullptr);
  EXPECT_STREQ(GetBlitStyleName(b), "DirectDraw YUY2 off-screen surface");
  EXPECT_EQ(b->flags, Yuy2 | PresentStretches | ConvertWholeNext);
  EXPECT_EQ(b->isOffscreen, 1u);
  EXPECT_EQ(b->stretchCaps, 0xFF000000u);
  ASSERT_EQ(fake.surfaces.size(), 1u);
  const auto& memory = fake.surfaces[0]->memory;
  // Black in YUY2 is luma 0 with chroma 0x80. Memory filled with zeros would show green, so the
  // bytes must alternate 00 80.
  EXPECT_EQ(memory[0], 0x00);
  EXPECT_EQ(memory[1], 0x80);
  EXPECT_EQ(memory[9], 0x80);   // the fifth pixel's half pair
  // Five pixels of two bytes fill indices 0 to 9, so index 10 still holds the fake's fill value.
  EXPECT_EQ(memory[10], 0xEE);  // untouched past the row
  CloseDisplayBuffer(b);
  EXPECT_EQ(fake.surfacesLive, 0);

  // Red, green and blue masks of 5, 6 and 5 bits. An off-screen RGB surface takes its format from
  // the primary surface, hence Rgb565 below.
  fake.primaryFormat = {0, 16, 0xF800, 0x07E0, 0x001F, 0};
  b = OpenDisplayBuffer(Window(), 64, 48, StyleOffscreenRgbSystem);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->flags & SurfaceFormatMask, Rgb565);
  EXPECT_EQ(fake.Logged("CreateSurface system").size(), 1u);
  CloseDisplayBuffer(b);

  // Without video memory for it, the surface goes where the system has room.
  fake.videoMemory = false;
  fake.log.clear();
  b = OpenDisplayBuffer(Window(), 64, 48, StyleOffscreenYuy2);
  ASSERT_NE(b, nullptr);
  // The number in the log is the FourCC in hexadecimal: 'Y' 59, 'U' 55, 'Y' 59, '2' 32, lowest
  // byte first, gives 32595559.
  EXPECT_EQ(fake.Logged("CreateSurface"),
            (std::vector<std::string>{"CreateSurface video 32595559", "CreateSurface anywhere 32595559"}));
  CloseDisplayBuffer(b);
  fake.offscreenCodes = {FourCCYv12};
  EXPECT_EQ(OpenDisplayBuffer(Window(), 64, 48, StyleOffscreenYv12), nullptr);
  EXPECT_EQ(fake.Logged("CreateSurface anywhere 32315659").size(), 0u);
}

TEST(DisplayOpen, AutomaticGoesOnPastStylesThatDoNotOpen) {
  FakeDisplay fake;
  LikeWine(fake);
  fake.rgbOffscreen = false;
  fake.offscreenCodes = {FourCCUyvy};
  // Without this the DIB section would take the open, since it can stretch and comes before the
  // off-screen styles.
  fake.bitmapFails = true;
  DisplayBuffer* b = OpenDisplayBuffer(Window(), 64, 48, StyleAutomatic | StretchHeightUpInteger);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->style, StyleOffscreenUyvy);
  // Overlays cannot stretch; YV12 fails in video memory, YUY2 there and anywhere else.
  EXPECT_EQ(fake.Logged("CreateSurface").size(), 4u);
  CloseDisplayBuffer(b);

  fake.offscreenCodes = {};
  EXPECT_EQ(OpenDisplayBuffer(Window(), 64, 48, StyleAutomatic | StretchHeightUpInteger), nullptr);
  // The bitmap still fails here, but its own text does not survive: when the automatic order runs
  // out, the general refusal is reported.
  EXPECT_STREQ(GetDisplayError(), "No capable blitting style available.");
}

TEST(DisplayOpen, OverlaysAreShownAtTheFirstUnlockAndHiddenAtClose) {
  FakeDisplay fake;
  fake.overlayCodes = {FourCCYv12};
  fake.stretching = {StretchWidthUpInteger | StretchWidthUp | StretchHeightUpInteger | StretchHeightUp, 0};
  DisplayBuffer* b = OpenDisplayBuffer(Window(), 64, 48, StyleOverlayYv12 | StretchWidthUp);
  ASSERT_NE(b, nullptr);
  EXPECT_STREQ(GetBlitStyleName(b), "DirectDraw YV12 overlay");
  EXPECT_EQ(b->flags, Yv12 | DrawsInPlace | ConvertWholeNext);
  EXPECT_EQ(b->stretchCaps, 0xCC000000u);
  // Placed but not shown: the surface holds no converted picture before the first unlock, and
  // showing it earlier would put that on the screen.
  EXPECT_TRUE(fake.lastOverlayPlaced);
  EXPECT_FALSE(fake.lastOverlayShown);
  EXPECT_EQ(b->overlayShown, 0u);
  ASSERT_EQ(LockDisplayBuffer(b), 1u);
  UnlockDisplayBuffer(b);
  EXPECT_TRUE(fake.lastOverlayPlaced);
  EXPECT_TRUE(fake.lastOverlayShown);
  // Client origin (100, 70) plus 64 x 48. The stretch request only requires the ability; the
  // display size stays the picture's until SetDisplaySize changes it.
  EXPECT_EQ(test::RectText(fake.lastOverlayTo), "(100,70,164,118)");
  // Presenting paints the key where the overlay shows.
  PresentDisplayBuffer(b, nullptr, 1);
  EXPECT_EQ(fake.Logged("Fill").back(), "Fill (100,70,164,118) 10001");
  CloseDisplayBuffer(b);
  EXPECT_TRUE(fake.lastOverlayPlaced);
  EXPECT_FALSE(fake.lastOverlayShown);
}

TEST(DisplayOpen, TheDibSectionsDescription) {
  struct Case {
    std::uint32_t bits;
    bool probeFields;
    std::uint32_t probeRed;
    std::uint32_t width;
    std::uint32_t format;
    const char* dib;
    std::uint32_t pitch;
  };
  // Widths are rounded up to 16 pixels at 16 and 32 bits: 17 becomes 32, a pitch of 32 x 2 = 64,
  // and 10 becomes 16, a pitch of 16 x 4 = 64. At 24 bits the width stays 10 and its 30 bytes are
  // padded to 32, since DIB rows end on a multiple of four. In the third case the probe gives no
  // bit fields, so its red mask is ignored and the format falls back to 555.
  const Case cases[] = {
      {16, true, 0xF800, 17, Rgb565, "CreateBitmap 32x4x16 fields F800 7E0 1F", 64},
      {16, true, 0x7C00, 17, Rgb555, "CreateBitmap 32x4x16 fields 7C00 3E0 1F", 64},
      {16, false, 0xF800, 17, Rgb555, "CreateBitmap 32x4x16 fields 7C00 3E0 1F", 64},
      {24, true, 0, 10, Bgr24, "CreateBitmap 10x4x24 plain FF0000 FF00 FF", 32},
      {32, true, 0, 10, Bgrx32, "CreateBitmap 16x4x32 fields FF0000 FF00 FF", 64},
  };
  for (const Case& c : cases) {
    FakeDisplay fake;
    fake.libraryPresent = false;
    fake.UseScreen(640, 480, c.bits);
    fake.screenBitFields = c.probeFields;
    fake.screenRedMask = c.probeRed;
    DisplayBuffer* b = OpenDisplayBuffer(Window(), c.width, 4, StyleDibSection);
    ASSERT_NE(b, nullptr) << c.bits;
    EXPECT_EQ(b->flags & SurfaceFormatMask, c.format) << c.bits;
    EXPECT_EQ(fake.Logged("CreateBitmap").at(0), c.dib);
    EXPECT_EQ(b->bitmapPitch, c.pitch) << c.bits;
    ASSERT_EQ(LockDisplayBuffer(b), 1u);
    EXPECT_EQ(b->destination, b->bitmapPixels);
    EXPECT_EQ(b->pitch, static_cast<std::int32_t>(c.pitch));
    UnlockDisplayBuffer(b);
    CloseDisplayBuffer(b);
  }
}

TEST(DisplayOpen, PaletteScreensAndUnknownFormats) {
  {
    FakeDisplay fake;
    fake.libraryPresent = false;
    fake.UseScreen(640, 480, 8);
    EXPECT_EQ(OpenDisplayBuffer(Window(), 64, 48, StyleDibSection), nullptr);
    EXPECT_STREQ(GetDisplayError(), "256 color mode not supported.");
    // The palette refusal keeps its own text under the automatic style too, where a failed bitmap
    // ends in the general one.
    EXPECT_EQ(OpenDisplayBuffer(Window(), 64, 48, StyleAutomatic), nullptr);
    EXPECT_STREQ(GetDisplayError(), "256 color mode not supported.");
    EXPECT_EQ(Display().settingsUsers, 0u);
  }
  {
    FakeDisplay fake;
    fake.bitmapFails = true;
    EXPECT_EQ(OpenDisplayBuffer(Window(), 64, 48, StyleDibSection), nullptr);
    EXPECT_STREQ(GetDisplayError(), "Unable to create DIBSection.");
  }
  {
    FakeDisplay fake;
    fake.primaryFormat = {0, 16, 0x0F00, 0x00F0, 0x000F, 0};  // a layout we do not convert into
    EXPECT_EQ(OpenDisplayBuffer(Window(), 64, 48, StylePrimary), nullptr);
    EXPECT_STREQ(GetDisplayError(), "Video mode not supported.");
    EXPECT_EQ(OpenDisplayBuffer(Window(), 64, 48, StyleOffscreenRgbVideo), nullptr);
    EXPECT_STREQ(GetDisplayError(), "Video mode not supported.");
    EXPECT_EQ(fake.surfacesLive, 0);
    // Automatic: the text of an attempt is cleared before the next; the DIB section opens.
    DisplayBuffer* b = OpenDisplayBuffer(Window(), 64, 48, StyleAutomatic);
    ASSERT_NE(b, nullptr);
    // The DIB section asks the screen device for its format, not the primary surface, so the odd
    // masks do not stop it.
    EXPECT_EQ(b->style, StyleDibSection);
    CloseDisplayBuffer(b);
  }
  {
    FakeDisplay fake;
    fake.primaryFormat = {0, 8, 0, 0, 0, 0};
    // Both sources must say 8 bits: primaryFormat answers for DirectDraw, UseScreen for the screen
    // the DIB section looks at.
    fake.UseScreen(640, 480, 8);
    fake.rgbOffscreen = true;
    EXPECT_EQ(OpenDisplayBuffer(Window(), 64, 48, StyleAutomatic), nullptr);
    EXPECT_STREQ(GetDisplayError(), "256 color mode not supported.");
    EXPECT_EQ(Display().colourKey, 253u);
  }
  FakeDisplay fake;
  EXPECT_EQ(OpenDisplayBuffer(Window(), 0, 48, StyleAutomatic), nullptr);
  EXPECT_STREQ(GetDisplayError(), "");
  // A picture no surface can hold (a damaged movie header) touches nothing.
  EXPECT_EQ(OpenDisplayBuffer(Window(), 0x40000001, 48, StyleDibSection), nullptr);
  // At four bytes per pixel 0x40000001 columns take 0x100000004 bytes, which 32 bits would cut to
  // 4. The width therefore has to be refused before a size is computed from it.
  EXPECT_STREQ(GetDisplayError(), "No capable blitting style available.");
  EXPECT_TRUE(fake.log.empty());
}

TEST(DisplayOpen, ReferencesAreCountedAcrossBuffers) {
  FakeDisplay fake;
  DisplayBuffer* first = OpenDisplayBuffer(Window(), 64, 48, StylePrimary);
  DisplayBuffer* second = OpenDisplayBuffer(Window(), 64, 48, StyleDibSection);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // The DIB section counts as a user too, because it joined the object that the primary style had
  // created.
  EXPECT_EQ(Display().serviceUsers, 2u);
  EXPECT_EQ(second->usesSurfaceService, 1u);
  EXPECT_EQ(second->changedScreenMode, 0u);
  CloseDisplayBuffer(first);
  // The second buffer still uses the object, so the first close may only lower the count.
  EXPECT_EQ(fake.objectsReleased, 0);
  CloseDisplayBuffer(second);
  EXPECT_EQ(fake.objectsReleased, 1);
  EXPECT_EQ(fake.objectsCreated, 1);
}

}  // namespace
}  // namespace zarn
