// Every style on the system's own display device, in a real window: opened (or refused
// with its text), converted into with CopyToSurface, presented, and read back from the
// window. Windows runs this under Wine on Xvfb; Linux on SDL's headless video drivers.
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/copy_to_surface.h"
#include "convert/surface_format.h"
#include "display/display_buffer.h"
#include "display/display_state.h"
#include "tests/display/test_window.h"
#include "tests/support/picture_movie.h"

namespace zarn {
namespace {

using test::PictureMovie;
using test::TestWindow;

constexpr std::uint32_t kWidth = 96, kHeight = 64;
constexpr std::int32_t kLeft = 48, kTop = 40;

struct Difference {
  std::uint32_t largest = 0;
  double mean = 0;
};

// Channel differences of two pictures of 0x00RRGGBB words.
Difference Compare(const std::vector<std::uint32_t>& expected, const std::vector<std::uint32_t>& actual) {
  Difference d;
  if (expected.size() != actual.size() || expected.empty()) {
    d.largest = 256;
    return d;
  }
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    for (int shift = 0; shift < 24; shift += 8) {
      const int a = static_cast<int>((expected[i] >> shift) & 0xFF), b = static_cast<int>((actual[i] >> shift) & 0xFF);
      const std::uint32_t diff = static_cast<std::uint32_t>(a > b ? a - b : b - a);
      d.largest = diff > d.largest ? diff : d.largest;
      sum += diff;
    }
  }
  d.mean = static_cast<double>(sum) / (3.0 * static_cast<double>(expected.size()));
  return d;
}

// The picture as the conversion makes it in 32-bit RGB: what an unstretched RGB style shows.
std::vector<std::uint32_t> ExpectedPicture(PictureMovie& picture) {
  std::vector<std::uint32_t> pixels(std::size_t{picture.width()} * picture.height());
  CopyToSurface(picture.movie(), pixels.data(), picture.width() * 4, picture.height(), 0, 0, Bgrx32 | CopyWholeFrame);
  for (std::uint32_t& p : pixels) p &= 0xFFFFFF;
  return pixels;
}

// The same enlarged by whole factors, each pixel repeated.
std::vector<std::uint32_t> Enlarged(const std::vector<std::uint32_t>& picture, std::uint32_t factor) {
  std::vector<std::uint32_t> out(picture.size() * factor * factor);
  for (std::uint32_t y = 0; y < kHeight * factor; ++y)
    for (std::uint32_t x = 0; x < kWidth * factor; ++x) out[y * kWidth * factor + x] = picture[(y / factor) * kWidth + x / factor];
  return out;
}

// Locks, converts the whole picture, unlocks and presents it.
bool ShowPicture(DisplayBuffer* b, PictureMovie& picture) {
  if (LockDisplayBuffer(b) == 0) return false;
  CopyToSurface(picture.movie(), b->destination, b->pitch, b->height, 0, 0, b->flags | CopyWholeFrame);
  UnlockDisplayBuffer(b);
  PresentDisplayBuffer(b, nullptr, 1);
  return true;
}

bool IsYuvStyle(std::uint32_t style) { return style >= StyleOverlayYv12 && style <= StyleOffscreenUyvy; }

// The styles this system must open, and those it must refuse.
struct Offer {
  std::vector<std::uint32_t> opens;
  std::vector<std::uint32_t> refuses;
  std::vector<std::uint32_t> unseen;  // open, but the system's blitter does not convert them
};

Offer OfferOf(const std::string& driver) {
  if (driver == "win32") {
    // Wine on Xvfb: a 32-bit primary surface, off-screen YUY2 and RGB surfaces outside
    // video memory, no overlays. It has no video memory for a planar YV12 surface.
    return {{StylePrimary, StyleDibSection, StyleOffscreenYuy2, StyleOffscreenRgbVideo, StyleOffscreenRgbSystem},
            {StyleOverlayYv12, StyleOverlayYuy2, StyleOverlayUyvy, StyleOffscreenYv12},
            {StyleOffscreenUyvy}};
  }
  return {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {}, {}};
}

class DisplayReadback : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    ResetDisplayState();
    std::string why;
    if (!test::StartTestWindows(GetParam(), &why)) GTEST_SKIP() << why;
    started_ = true;
  }
  void TearDown() override {
    if (started_) test::StopTestWindows();
    ResetDisplayState();
  }
  std::unique_ptr<TestWindow> Window(std::uint32_t width = kWidth, std::uint32_t height = kHeight) {
    std::string why;
    auto window = TestWindow::Create(kLeft, kTop, width, height, &why);
    EXPECT_NE(window, nullptr) << why;
    return window;
  }
  bool started_ = false;
};

TEST_P(DisplayReadback, EveryStyleTheSystemOffersShowsThePicture) {
  PictureMovie picture(kWidth, kHeight);
  const std::vector<std::uint32_t> expected = ExpectedPicture(picture);
  const Offer offer = OfferOf(GetParam());
  for (std::uint32_t style = 1; style <= kLastBlitStyle; ++style) {
    SCOPED_TRACE(std::string("style ") + std::to_string(style));
    auto window = Window();
    ASSERT_NE(window, nullptr);
    DisplayBuffer* b = OpenDisplayBuffer(window->handle(), kWidth, kHeight, style);
    const bool mustOpen = std::find(offer.opens.begin(), offer.opens.end(), style) != offer.opens.end();
    const bool mustRefuse = std::find(offer.refuses.begin(), offer.refuses.end(), style) != offer.refuses.end();
    if (b == nullptr) {
      EXPECT_FALSE(mustOpen) << GetDisplayError();
      EXPECT_STREQ(GetDisplayError(), "No capable blitting style available.");
      EXPECT_EQ(Display().serviceUsers, 0u);
      continue;
    }
    EXPECT_FALSE(mustRefuse) << GetBlitStyleName(b);
    EXPECT_EQ(b->style, style);
    ASSERT_TRUE(ShowPicture(b, picture));
    window->Pump();
    const Difference d = Compare(expected, window->ReadClient(kWidth, kHeight));
    const std::uint32_t format = b->flags & SurfaceFormatMask;
    if (std::getenv("ZARN_DISPLAY_REPORT") != nullptr) {
      std::printf("%s: %s format %u, largest %u, mean %.3f\n", GetParam(), GetBlitStyleName(b), format, d.largest, d.mean);
    }
    if (std::find(offer.unseen.begin(), offer.unseen.end(), style) != offer.unseen.end()) {
      // Opened, filled and presented without fault; what it shows is the system's matter.
    } else if (IsYuvStyle(style)) {
      // The system's own YUV to RGB arithmetic: close, not equal.
      EXPECT_LT(d.mean, 2.0) << GetBlitStyleName(b);
      EXPECT_LE(d.largest, 12u) << GetBlitStyleName(b);
    } else if (format >= Bgrx32 && format <= Rgba32) {
      EXPECT_EQ(d.largest, 0u) << GetBlitStyleName(b) << ", mean " << d.mean;
    } else {
      EXPECT_LT(d.mean, 8.0) << GetBlitStyleName(b) << " in format " << format;
    }
    CloseDisplayBuffer(b);
    EXPECT_EQ(Display().serviceUsers, 0u);
    EXPECT_EQ(Display().settingsUsers, 0u);
  }
}

TEST_P(DisplayReadback, StretchedStylesShowTheEnlargedPicture) {
  PictureMovie picture(kWidth, kHeight);
  const std::vector<std::uint32_t> expected = Enlarged(ExpectedPicture(picture), 2);
  const std::uint32_t stretch = StretchWidthUpInteger | StretchHeightUpInteger;
  const std::string driver = GetParam();
  const std::uint32_t yuvStyle = driver == "win32" ? StyleOffscreenYuy2 : StyleOffscreenYv12;
  for (std::uint32_t style : {static_cast<std::uint32_t>(StyleDibSection), yuvStyle}) {
    SCOPED_TRACE(std::string("style ") + std::to_string(style));
    auto window = Window(2 * kWidth, 2 * kHeight);
    ASSERT_NE(window, nullptr);
    DisplayBuffer* b = OpenDisplayBuffer(window->handle(), kWidth, kHeight, style | stretch);
    if (b == nullptr && style != StyleDibSection) {
      // A blitter that cannot enlarge refuses the style.
      EXPECT_STREQ(GetDisplayError(), "No capable blitting style available.");
      continue;
    }
    ASSERT_NE(b, nullptr) << GetDisplayError();
    EXPECT_NE(b->flags & 0x8000000u, 0u) << "PresentStretches";
    ASSERT_EQ(SetDisplaySize(b, 2 * kWidth, 2 * kHeight), 1u);
    EXPECT_EQ(b->displayWidth, 2 * kWidth);
    ASSERT_TRUE(ShowPicture(b, picture));
    window->Pump();
    const Difference d = Compare(expected, window->ReadClient(2 * kWidth, 2 * kHeight));
    if (std::getenv("ZARN_DISPLAY_REPORT") != nullptr) {
      std::printf("%s: %s at twice the size, largest %u, mean %.3f\n", GetParam(), GetBlitStyleName(b), d.largest, d.mean);
    }
    EXPECT_LT(d.mean, style == StyleDibSection ? 0.5 : 3.0) << GetBlitStyleName(b);
    CloseDisplayBuffer(b);
  }
}

TEST_P(DisplayReadback, RefusalsKeepTheSystemAsItWas) {
  auto window = Window();
  ASSERT_NE(window, nullptr);
  // The primary surface cannot stretch.
  EXPECT_EQ(OpenDisplayBuffer(window->handle(), kWidth, kHeight, StylePrimary | StretchWidthUpInteger), nullptr);
  EXPECT_STREQ(GetDisplayError(), "No capable blitting style available.");
  EXPECT_EQ(Display().serviceUsers, 0u);

  // A mode the screen does not have: the open goes on in the screen as it is.
  DisplayBuffer* before = OpenDisplayBuffer(window->handle(), kWidth, kHeight, StyleDibSection);
  ASSERT_NE(before, nullptr) << GetDisplayError();
  const std::uint32_t screenWidth = before->screenWidth, screenHeight = before->screenHeight;
  CloseDisplayBuffer(before);
  for (std::uint32_t style : {static_cast<std::uint32_t>(StyleDibSection), static_cast<std::uint32_t>(StyleOffscreenRgbSystem)}) {
    auto fresh = Window();  // SDL gives a window to its own surface or to a renderer, once
    ASSERT_NE(fresh, nullptr);
    RequestDisplayMode(1234, 567, 2);
    DisplayBuffer* b = OpenDisplayBuffer(fresh->handle(), kWidth, kHeight, style | ChangeScreenMode);
    ASSERT_NE(b, nullptr) << GetDisplayError();
    EXPECT_EQ(b->screenWidth, screenWidth);
    EXPECT_EQ(b->screenHeight, screenHeight);
    EXPECT_EQ(Display().request.width, 0u) << "the request was used";
    CloseDisplayBuffer(b);
  }
  EXPECT_FALSE(Display().settingsChangeInForce);
}

TEST_P(DisplayReadback, AModeTheScreenHasIsSetAndUndoneAtClose) {
  auto window = Window();
  ASSERT_NE(window, nullptr);
  DisplayBuffer* before = OpenDisplayBuffer(window->handle(), kWidth, kHeight, StyleDibSection);
  ASSERT_NE(before, nullptr) << GetDisplayError();
  const std::uint32_t width = before->screenWidth, height = before->screenHeight, bits = before->screenBits;
  CloseDisplayBuffer(before);
  RequestDisplayMode(width, height, bits);
  DisplayBuffer* b = OpenDisplayBuffer(window->handle(), kWidth, kHeight, StyleDibSection | ChangeScreenMode);
  ASSERT_NE(b, nullptr) << GetDisplayError();
  // SDL's offscreen driver lists no display modes; the others change to the mode they have.
  if (std::string(GetParam()) != "offscreen") {
    EXPECT_TRUE(Display().settingsChangeInForce);
    EXPECT_EQ(b->changedScreenMode, 1u);
    EXPECT_EQ(b->screenWidth, width);
    EXPECT_EQ(b->screenBits, bits);
  }
  CloseDisplayBuffer(b);
  EXPECT_FALSE(Display().settingsChangeInForce);
}

TEST_P(DisplayReadback, ChangedRectanglesReachTheWindow) {
  PictureMovie picture(kWidth, kHeight);
  const std::vector<std::uint32_t> whole = ExpectedPicture(picture);
  PictureMovie other(kWidth, kHeight, 7);
  for (std::uint32_t style : {static_cast<std::uint32_t>(StyleDibSection), static_cast<std::uint32_t>(StyleOffscreenRgbSystem)}) {
    SCOPED_TRACE(std::string("style ") + std::to_string(style));
    auto window = Window();
    ASSERT_NE(window, nullptr);
    DisplayBuffer* b = OpenDisplayBuffer(window->handle(), kWidth, kHeight, style);
    ASSERT_NE(b, nullptr) << GetDisplayError();
    ASSERT_TRUE(ShowPicture(b, picture));
    // The other picture goes into the buffer, but only its top-left 32 x 16 is presented.
    ASSERT_EQ(LockDisplayBuffer(b), 1u);
    CopyToSurface(other.movie(), b->destination, b->pitch, b->height, 0, 0, b->flags | CopyWholeFrame);
    UnlockDisplayBuffer(b);
    const ChangedRect part{0, 0, 32, 16};
    PresentDisplayBuffer(b, &part, 1);
    window->Pump();
    const std::vector<std::uint32_t> shown = window->ReadClient(kWidth, kHeight);
    ASSERT_EQ(shown.size(), whole.size());
    std::vector<std::uint32_t> otherPixels = ExpectedPicture(other);
    std::vector<std::uint32_t> expected = whole;
    for (std::uint32_t y = 0; y < 16; ++y)
      for (std::uint32_t x = 0; x < 32; ++x) expected[y * kWidth + x] = otherPixels[y * kWidth + x];
    if (style == StyleDibSection) {
      EXPECT_EQ(Compare(expected, shown).largest, 0u);
    } else {
      // Systems that redraw the whole picture show all of the other one.
      const bool part_only = Compare(expected, shown).largest == 0;
      const bool all = Compare(otherPixels, shown).largest == 0;
      EXPECT_TRUE(part_only || all);
    }
    CloseDisplayBuffer(b);
  }
}

TEST_P(DisplayReadback, APrimarySurfaceMadeAnewIsRestoredAndConvertedWhole) {
  PictureMovie picture(kWidth, kHeight);
  auto window = Window();
  ASSERT_NE(window, nullptr);
  DisplayBuffer* b = OpenDisplayBuffer(window->handle(), kWidth, kHeight, StylePrimary);
  ASSERT_NE(b, nullptr) << GetDisplayError();
  ASSERT_TRUE(ShowPicture(b, picture));
  EXPECT_EQ(b->flags & ConvertWholeNext, 0u);
  // A window whose size changes gets new screen memory on SDL: the old picture is lost.
  window->Resize(kWidth + 16, kHeight + 8);
  ASSERT_EQ(LockDisplayBuffer(b), 1u);
  if (std::string(GetParam()) != "win32") {
    EXPECT_NE(b->flags & ConvertWholeNext, 0u);
  }
  // Only a quarter of the cells changed, but the lock asks for the whole picture.
  picture.MarkCells(false);
  CopyToSurface(picture.movie(), b->destination, b->pitch, b->height, 0, 0, b->flags);
  UnlockDisplayBuffer(b);
  PresentDisplayBuffer(b, nullptr, 1);
  window->Pump();
  const std::vector<std::uint32_t> shown = window->ReadClient(kWidth + 16, kHeight + 8);
  ASSERT_EQ(shown.size(), std::size_t{kWidth + 16} * (kHeight + 8));
  std::vector<std::uint32_t> picturePart;
  for (std::uint32_t y = 0; y < kHeight; ++y)
    picturePart.insert(picturePart.end(), shown.begin() + y * (kWidth + 16), shown.begin() + y * (kWidth + 16) + kWidth);
  EXPECT_EQ(Compare(ExpectedPicture(picture), picturePart).largest, 0u);
  CloseDisplayBuffer(b);
}

// The layer over the video: blended over the picture where it lies on it, over black
// beside it, at the layer's opacity; taken away, the picture shows as it was and what
// the layer covered beside the picture is black again.
TEST_P(DisplayReadback, TheLayerIsBlendedOverThePictureAndOnBlackBesideIt) {
  PictureMovie picture(kWidth, kHeight);
  const std::vector<std::uint32_t> plain = ExpectedPicture(picture);
  constexpr std::uint32_t kClientWidth = kWidth + 32, kClientHeight = kHeight + 16;
  // 40 x 12 pixels straddling the picture's right edge (a pitch wider than the image),
  // and a second image wholly below the picture.
  constexpr std::int32_t kImageX = kWidth - 20, kImageY = 8, kImageWidth = 40, kImageHeight = 12, kPitch = 48;
  struct Case {
    std::uint32_t pixel;
    std::uint8_t opacity;
  };
  const Case cases[] = {{0x80FFFFFF, 255}, {0xFFFFFFFF, 128}};
  std::vector<std::uint32_t> pixels(kPitch * kImageHeight);
  std::vector<std::uint32_t> below(8 * 8);
  std::uint32_t revision = 0;  // new pixels, a new revision
  for (std::uint32_t style : {static_cast<std::uint32_t>(StyleDibSection), static_cast<std::uint32_t>(StyleOffscreenRgbSystem),
                              static_cast<std::uint32_t>(StylePrimary)}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string("style ") + std::to_string(style) + ", opacity " + std::to_string(c.opacity));
      auto window = Window(kClientWidth, kClientHeight);
      ASSERT_NE(window, nullptr);
      DisplayBuffer* b = OpenDisplayBuffer(window->handle(), kWidth, kHeight, style);
      if (b == nullptr && style == StylePrimary) continue;  // a system whose screen is not the window's
      ASSERT_NE(b, nullptr) << GetDisplayError();
      SetDisplayPosition(b, 0, 0);
      std::fill(pixels.begin(), pixels.end(), c.pixel);
      std::fill(below.begin(), below.end(), c.pixel);
      const LayerImage images[] = {{pixels.data(), kPitch, kImageX, kImageY, kImageWidth, kImageHeight},
                                   {below.data(), 8, 4, static_cast<std::int32_t>(kHeight) + 4, 8, 8}};
      const DisplayLayer layer{images, 2, ++revision, c.opacity};
      ASSERT_EQ(SetDisplayLayer(b, &layer), 1u) << "both systems have a layer";
      ASSERT_TRUE(ShowPicture(b, picture));
      window->Pump();
      const std::vector<std::uint32_t> shown = window->ReadClient(kClientWidth, kClientHeight);
      ASSERT_EQ(shown.size(), std::size_t{kClientWidth} * kClientHeight);
      const auto at = [&](std::uint32_t x, std::uint32_t y) { return shown[y * kClientWidth + x]; };
      // Half of white over each channel: (c + 255) / 2, within the rounding of the systems.
      const auto half = [](std::uint32_t under) {
        std::uint32_t out = 0;
        for (int shift = 0; shift < 24; shift += 8) out |= (((under >> shift & 0xFF) + 255) / 2) << shift;
        return out;
      };
      const auto near = [](std::uint32_t one, std::uint32_t other) {
        for (int shift = 0; shift < 24; shift += 8) {
          const int d = static_cast<int>(one >> shift & 0xFF) - static_cast<int>(other >> shift & 0xFF);
          if (d > 3 || d < -3) return false;
        }
        return true;
      };
      for (std::uint32_t y = kImageY; y < kImageY + kImageHeight; y += 5) {
        for (std::uint32_t x = kImageX; x < kImageX + kImageWidth; x += 7) {
          const std::uint32_t under = x < kWidth ? plain[y * kWidth + x] : 0;
          EXPECT_TRUE(near(at(x, y), half(under))) << x << "," << y << ": " << std::hex << at(x, y) << " over " << under;
        }
      }
      EXPECT_TRUE(near(at(6, kHeight + 6), 0x808080)) << std::hex << at(6, kHeight + 6);
      // Taken away: the picture as it is, black where the layer lay beside it.
      SetDisplayLayer(b, nullptr);
      ASSERT_TRUE(ShowPicture(b, picture));
      window->Pump();
      const std::vector<std::uint32_t> after = window->ReadClient(kClientWidth, kClientHeight);
      ASSERT_EQ(after.size(), shown.size());
      for (std::uint32_t y = kImageY; y < kImageY + kImageHeight; ++y) {
        for (std::uint32_t x = kImageX; x < kImageX + kImageWidth; ++x) {
          const std::uint32_t expected = x < kWidth ? plain[y * kWidth + x] : 0;
          ASSERT_EQ(after[y * kClientWidth + x], expected) << x << "," << y;
        }
      }
      EXPECT_EQ(after[(kHeight + 6) * kClientWidth + 6], 0u);
      CloseDisplayBuffer(b);
    }
  }
}

#ifdef _WIN32
INSTANTIATE_TEST_SUITE_P(Windows, DisplayReadback, ::testing::Values("win32"));
#else
INSTANTIATE_TEST_SUITE_P(Sdl, DisplayReadback, ::testing::Values("offscreen", "dummy"));
#endif

}  // namespace
}  // namespace zarn
