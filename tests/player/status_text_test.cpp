/*
 * Pins the exact texts that the player's formatters write for durations, the status line and the
 * playback summary. The formatter tests fill in numbers, format them into a buffer of the matching
 * capacity constant and compare the text. The expected figures fix the arithmetic too: times are
 * in milliseconds, fractions are mostly cut rather than rounded, and a zero time must still give a
 * finite rate.
 */
#include <gtest/gtest.h>

#include <string>

#include "player/status_text.h"

namespace zarn::player {
namespace {

std::string Duration(std::uint32_t ms) {
  char text[kDurationCapacity];
  FormatDuration(ms, text);
  return text;
}

TEST(PlayerStatusText, Durations) {
  EXPECT_EQ(Duration(0), "0 milliseconds");
  EXPECT_EQ(Duration(1), "1 millisecond");
  EXPECT_EQ(Duration(999), "999 milliseconds");
  EXPECT_EQ(Duration(1000), "1 second");
  EXPECT_EQ(Duration(1999), "1 second");
  EXPECT_EQ(Duration(2000), "2 seconds");
  EXPECT_EQ(Duration(60000), "1 minute 0 seconds");
  EXPECT_EQ(Duration(61000), "1 minute 1 second");
  EXPECT_EQ(Duration(65000), "1 minute 5 seconds");
  EXPECT_EQ(Duration(125000), "2 minutes 5 seconds");
  // From an hour up the seconds are dropped: 3725000 ms is 1 h 2 min 5 s and shows no 5.
  EXPECT_EQ(Duration(3600000), "1 hour 0 minutes");
  EXPECT_EQ(Duration(3725000), "1 hour 2 minutes");
  EXPECT_EQ(Duration(7260000), "2 hours 1 minute");
  // The largest 32-bit count is 4294967 whole seconds, or 71582 minutes: 1193 hours and 2 minutes.
  EXPECT_EQ(Duration(0xFFFFFFFFu), "1193 hours 2 minutes");
}

TEST(PlayerStatusText, StatusLine) {
  RealtimeStats r{};
  r.frame = 120;
  r.window = 14;
  r.elapsed = 933;  // 14 frames in 933 ms: 15.0 frames per second
  r.buffered = 65536;
  r.fillTarget = 65536;  // a full ring
  // Shares are of elapsed and cut: blitTime 93 / 933 is 9.97 % and shows 9. readTime alone, 10 /
  // 933, would show 1 %; the expected 2 % needs idleReadTime counted in as well, 19 / 933.
  r.videoTime = 280;
  r.audioTime = 47;
  r.blitTime = 93;
  r.readTime = 10;
  r.idleReadTime = 9;
  r.backgroundReadTime = 2;
  r.dataRate = 34156;
  char text[kStatusLineCapacity];
  FormatStatusLine(r, text);
  EXPECT_STREQ(text, "Fr: 120, FPS: 15.0, Buf: 100%, Vid: 30%, Aud: 5%, Blit: 9%, Read: 2%, Back: 0%, Rate: 34156");

  // An empty ring shows 1 % (both counts are taken one up), half a ring 50 %.
  r.buffered = 0;
  // One up, the counts are 1 of 200 here and 100 of 200 below. The first is half a percent yet
  // must show 1 %, so this figure isn't simply cut as the time shares are.
  r.fillTarget = 199;
  r.window = 1;
  r.elapsed = 1;
  r.videoTime = r.audioTime = r.blitTime = r.readTime = r.idleReadTime = r.backgroundReadTime = 0;
  FormatStatusLine(r, text);
  EXPECT_STREQ(text, "Fr: 120, FPS: 1000.0, Buf: 1%, Vid: 0%, Aud: 0%, Blit: 0%, Read: 0%, Back: 0%, Rate: 34156");
  r.buffered = 99;
  FormatStatusLine(r, text);
  EXPECT_NE(std::string(text).find("Buf: 50%"), std::string::npos);
}

TEST(PlayerStatusText, SampleTextIsAHundredCharacters) {
  EXPECT_EQ(std::string(kStatusSampleText).size(), kStatusSampleLength);
}

// A run whose figures come out even: 2064 frames in 137600 ms make 15.0 a second, and 13760 ms of
// blitting make 10.0 %. Two tests start from it, so a change here reaches both.
PlaybackSummary Summary() {
  PlaybackSummary s{};
  s.width = 640;
  s.height = 480;
  s.totalTime = 137600;
  s.movieRateNumerator = 15;
  s.movieRateDenominator = 1;
  s.playRateNumerator = 15;
  s.playRateDenominator = 1;
  s.openTime = 1;
  s.frameCount = 2064;
  s.framesPlayed = 2064;
  s.skippedCopies = 3;
  s.soundSkips = 1;
  s.blitTime = 13760;
  s.readTime = 1376;
  s.videoTime = 41280;
  s.audioTime = 6880;
  // 137 of 137600 ms is 0.0996 %, which must be cut to 0.0 instead of rounded to 0.1.
  s.idleReadTime = 137;
  s.backgroundReadTime = 14;
  s.deviceSpeed = 93216000;
  s.slowestTime = 80;
  s.slowestFrame = 1;
  s.secondSlowestTime = 0;
  s.secondSlowestFrame = 2;
  s.averageDataRate = 31069;
  s.averageFrameSize = 2071;
  s.memoryUsed = 82592;
  s.inputMemory = 36864;
  s.highestInputMemory = 36000;
  s.peakRate = 34156;
  s.peakFrame = 24;
  return s;
}

TEST(PlayerStatusText, SummaryText) {
  char text[kSummaryCapacity];
  FormatSummary(Summary(), {"DIB Section", 1280, 1024, 32}, text);
  EXPECT_STREQ(text,
               "Video: 640 x 480 at 15.0 frames/sec\nTotal frames: 2064\n\nTotal frames played: 2064\n"
               "Frame rate played: 15.0 frames/sec\nFrame rate obtained: 15.0 frames/sec\nSkipped frames: 0\n"
               "Skipped blits: 3\nSound skips: 1\n\nPercentage spent decompressing video: 30.0\n"
               "Percentage spent decompressing audio: 5.0\nPercentage spent blitting: 10.0\n"
               "Percentage spent reading: 1.0\nPercentage spent reading while idle: 0.0\n"
               "Percentage spent reading in background: 0.0\nSpeed of playback device: 93216000 bytes/sec\n\n"
               "Total playback time: 2 minutes 17 seconds\nTotal open time: 1 millisecond\n"
               "Slowest frame: 1 (12.5 frames/sec)\nSecond slowest frame: 2 (1000.0 frames/sec)\n\n"
               "Average data rate: 31069\nAverage frame size: 2071\nPeak data rate: 34156 bytes/sec (frame: 24)\n\n"
               "Total memory used: 82592\nTotal input memory: 36864\nHighest input memory used: 36000\n\n"
               "Blitting style: DIB Section\nVideo mode: 1280 x 1024 at 32 bits\n");
}

TEST(PlayerStatusText, SummaryEdgeCases) {
  char text[kSummaryCapacity];
  PlaybackSummary s = Summary();
  // As fast as possible; one frame played leaves an empty line for the second slowest.
  s.playRateNumerator = s.playRateDenominator = 0;
  s.framesPlayed = 1;
  s.totalTime = 1000;
  FormatSummary(s, {}, text);
  std::string t = text;
  EXPECT_NE(t.find("\nFrame rate played: As fast as possible\n"), std::string::npos);
  EXPECT_NE(t.find("\nFrame rate obtained: 1.0 frames/sec\n"), std::string::npos);
  EXPECT_NE(t.find("\nTotal playback time: 1 second\n"), std::string::npos);
  // This text would also match after a second slowest line, so only the next check proves that
  // line is gone.
  EXPECT_NE(t.find("frames/sec)\n\nAverage data rate"), std::string::npos);
  EXPECT_EQ(t.find("Second slowest"), std::string::npos);
  EXPECT_NE(t.find("\nBlitting style: \nVideo mode: 0 x 0 at 0 bits\n"), std::string::npos);

  // A 29.97 rate and a run shorter than a millisecond: the zero time divides by one.
  s.movieRateNumerator = 2997;
  // 2997 / 100 and 30000 / 1001 both come to 29.97, which is cut to 29.9.
  s.movieRateDenominator = 100;
  s.playRateNumerator = 30000;
  s.playRateDenominator = 1001;
  // framesPlayed is still 1, so one frame over the assumed 1 ms gives 1000.0; the duration line
  // keeps the true 0.
  s.totalTime = 0;
  s.slowestTime = 0;
  FormatSummary(s, {}, text);
  t = text;
  EXPECT_NE(t.find("Video: 640 x 480 at 29.9 frames/sec\n"), std::string::npos);
  EXPECT_NE(t.find("\nFrame rate played: 29.9 frames/sec\n"), std::string::npos);
  EXPECT_NE(t.find("\nFrame rate obtained: 1000.0 frames/sec\n"), std::string::npos);
  EXPECT_NE(t.find("\nSlowest frame: 1 (1000.0 frames/sec)\n"), std::string::npos);
  EXPECT_NE(t.find("\nTotal playback time: 0 milliseconds\n"), std::string::npos);
}

}  // namespace
}  // namespace zarn::player
