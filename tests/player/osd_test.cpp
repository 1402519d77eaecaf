// The on-screen display's rules: how long it shows and fades, what comes back with it,
// where its bar lies and what a click there goes to, its time texts.
#include <gtest/gtest.h>

#include "player/osd.h"

namespace zarn::player {
namespace {

using D = OnScreenDisplay;

TEST(OnScreenDisplay, HoldsThenFadesAndTellsWhenToLookAgain) {
  OnScreenDisplay osd;
  EXPECT_EQ(osd.Opacity(0), 0);
  osd.Flash("Paused", 1000);
  struct Case {
    std::uint32_t at;
    std::uint8_t opacity;
    std::uint32_t next;
  };
  const Case cases[] = {
      {1000, 255, D::kHold},
      {1000 + D::kHold, 255, 0},
      {1000 + D::kHold + D::kFade / 2, 128, 33},
      {1000 + D::kHold + D::kFade - 10, 6, 10},
      {1000 + D::kHold + D::kFade, 0, 0x7FFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    EXPECT_EQ(osd.Opacity(c.at), c.opacity);
    if (c.next != 0) {
      EXPECT_EQ(osd.MillisecondsToNextChange(c.at), c.next);
    }
  }
  // Another message holds it afresh; the details hold longer, and a message does not cut
  // their time short.
  osd.Flash("Volume 90%", 2000);
  EXPECT_EQ(osd.Opacity(2000 + D::kHold), 255);
  osd.ToggleDetails({"movie.zrn"}, 3000);
  osd.Flash("Volume 80%", 3100);
  EXPECT_EQ(osd.Opacity(3000 + D::kDetailsHold), 255);
  EXPECT_EQ(osd.Opacity(3000 + D::kDetailsHold + D::kFade), 0);
  // The clock may wrap.
  osd.Flash("x", 0xFFFFFF00u);
  EXPECT_EQ(osd.Opacity(0x100), 255);
}

TEST(OnScreenDisplay, WhatFadedOutDoesNotComeBackWithTheNext) {
  OnScreenDisplay osd;
  osd.ToggleDetails({"a", "b"}, 0);
  EXPECT_TRUE(osd.DetailsUp(10));
  EXPECT_TRUE(osd.scene().message.empty());  // the details say it all
  osd.PointerMoved(true, 20);
  EXPECT_TRUE(osd.scene().bar);
  osd.PointerMoved(false, 30);
  EXPECT_FALSE(osd.scene().bar);
  EXPECT_TRUE(osd.DetailsUp(30));
  // i again puts the details down; what else shows fades from then.
  osd.ToggleDetails({"a"}, 40);
  EXPECT_FALSE(osd.DetailsUp(40));
  EXPECT_EQ(osd.Opacity(40 + D::kFade), 0);
  // Long after, a message comes up alone.
  osd.PointerMoved(true, 50);
  const std::uint32_t later = 50 + D::kHold + D::kFade + 1;
  osd.Flash("Paused", later);
  EXPECT_FALSE(osd.scene().bar);
  EXPECT_TRUE(osd.scene().details.empty());
  EXPECT_EQ(osd.scene().message, "Paused");
}

TEST(OnScreenDisplay, PositionChangesTheSceneOnlyWhereItShows) {
  OnScreenDisplay osd;
  const std::uint32_t start = osd.scene().revision;
  osd.SetPosition(31, 600, 1000, 20000);
  EXPECT_EQ(osd.scene().revision, start);  // neither bar nor details up
  EXPECT_STREQ(osd.scene().position, "0:01.0 / 0:20.0   frame 31 / 600");
  osd.PointerMoved(true, 0);
  const std::uint32_t up = osd.scene().revision;
  osd.SetPosition(31, 600, 1000, 20000);  // the same again
  EXPECT_EQ(osd.scene().revision, up);
  osd.SetPosition(300, 600, 9966, 20000);
  EXPECT_NE(osd.scene().revision, up);
  EXPECT_STREQ(osd.scene().barTime, "0:09 / 0:20");
  EXPECT_EQ(osd.scene().barPermille, 499u);
  osd.SetPosition(600, 600, 19966, 20000);
  EXPECT_EQ(osd.scene().barPermille, 1000u);
}

TEST(OnScreenDisplay, TheBarScalesWithTheWindowAndClicksGoToTheirFrame) {
  for (const auto& [width, height] : {std::pair{640, 480}, std::pair{1920, 1080}, std::pair{160, 120}}) {
    SCOPED_TRACE(height);
    const OsdBox track = OsdBarTrack(width, height), zone = OsdBarZone(width, height);
    EXPECT_GE(OsdTextHeight(height), 12);
    EXPECT_LE(OsdTextHeight(height), 44);
    EXPECT_GT(track.width, width / 2);
    EXPECT_LE(track.y + track.height, height);
    EXPECT_TRUE(zone.Contains(track.x, track.y));
    EXPECT_EQ(zone.y + zone.height, height);
    EXPECT_EQ(OsdFrameAt(track, track.x - 5, 600), 1u);
    EXPECT_EQ(OsdFrameAt(track, track.x + track.width / 2, 600), 301u);
    EXPECT_EQ(OsdFrameAt(track, track.x + track.width + 9, 600), 600u);
  }
  // The text grows with the window.
  EXPECT_EQ(OsdTextHeight(480), 21);
  EXPECT_EQ(OsdTextHeight(1080), 44);
}

TEST(OnScreenDisplay, TimesInMinutesAndHours) {
  char text[16];
  const struct {
    std::uint64_t ms;
    bool tenths;
    const char* text;
  } cases[] = {{0, true, "0:00.0"}, {65432, true, "1:05.4"}, {65432, false, "1:05"}, {3725000, false, "1:02:05"}};
  for (const auto& c : cases) {
    OsdTime(c.ms, c.tenths, text, sizeof text);
    EXPECT_STREQ(text, c.text);
  }
}

}  // namespace
}  // namespace zarn::player
