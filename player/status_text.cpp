/*
 * Turns the playback counters into fixed-size text with integer arithmetic only. Rates and
 * percentages are first scaled to whole tenths, then split into the part before and after the
 * decimal point, so they are cut off and not rounded. Times are in milliseconds, which is why
 * frame rates carry a factor of 1000, and 10000 in tenths. The functions share no state, and
 * snprintf bounds each write by the size of the caller's array.
 */
#include "player/status_text.h"

#include <cstdio>

namespace zarn::player {

namespace {

// Divisions by a zero count or time (a damaged header's rate, a run shorter than one
// millisecond) divide by 1 instead.
std::uint64_t NonZero(std::uint32_t value) { return value != 0 ? value : 1; }

// x / 10 and x modulo 10 as "%i.%01i", x taken as a signed 32-bit number.
template <std::size_t N>
void FormatTenths(std::uint64_t x, char (&text)[N]) {
  // 125 gives "12.5". Only the low 32 bits of x are kept, so a larger quotient wraps.
  const auto tenths = static_cast<std::int32_t>(static_cast<std::uint32_t>(x));
  std::snprintf(text, N, "%i.%01i", tenths / 10, tenths % 10);
}

// numerator / denominator with one decimal.
template <std::size_t N>
void FormatRate(std::uint32_t numerator, std::uint32_t denominator, char (&text)[N]) {
  // The product is taken in 64 bits so that large numerators keep their value: 30000 / 1001 gives
  // 300000 / 1001 = 299, shown as "29.9".
  FormatTenths(std::uint64_t{numerator} * 10 / NonZero(denominator), text);
}

// part as a percentage of total with one decimal.
template <std::size_t N>
void FormatPercentage(std::uint32_t part, std::uint32_t total, char (&text)[N]) {
  // The factor 1000 is 100 for percent times 10 for the decimal: 250 of 2000 gives 125, shown as
  // "12.5".
  FormatTenths(std::uint64_t{part} * 1000 / NonZero(total), text);
}

// Zero takes the plural too, as in "0 seconds".
const char* Plural(std::uint32_t n) { return n == 1 ? "" : "s"; }

}  // namespace

// Shows at most the two largest units and drops the remainder: 1999 is "1 second", 65000 is "1
// minute 5 seconds", and 3725000 is "1 hour 2 minutes" with its 5 seconds left out.
void FormatDuration(std::uint32_t t, char (&text)[kDurationCapacity]) {
  if (t < 1000) {
    std::snprintf(text, sizeof text, "%u millisecond%s", t, Plural(t));
  } else if (t < 60000) {
    const std::uint32_t s = t / 1000;
    std::snprintf(text, sizeof text, "%u second%s", s, Plural(s));
  } else if (t < 3600000) {
    // The operators run left to right: 65000 % 60000 is 5000, and 5000 / 1000 is 5 seconds.
    const std::uint32_t m = t / 60000, s = t % 60000 / 1000;
    std::snprintf(text, sizeof text, "%u minute%s %u second%s", m, m == 1 ? "" : "s", s, Plural(s));
  } else {
    const std::uint32_t h = t / 3600000, m = t % 3600000 / 60000;
    std::snprintf(text, sizeof text, "%u hour%s %u minute%s", h, h == 1 ? "" : "s", m, Plural(m));
  }
}

void FormatStatusLine(const RealtimeStats& r, char (&text)[kStatusLineCapacity]) {
  // Widened to 64 bits, so the divisions below are 64-bit; a zero interval counts as one
  // millisecond.
  const std::uint64_t elapsed = NonZero(r.elapsed);
  // Tenths of a frame per second: 15 in 1000 ms gives 150, printed as "15.0".
  const auto f = static_cast<std::uint32_t>(std::uint64_t{r.window} * 10000 / elapsed);
  // Rounded to the nearest percent by way of tenths. The added ones keep a zero target from
  // dividing by zero, and then an empty buffer reads 100%. With 1 buffered of 2: 2000 / 3 = 666,
  // plus 5, divided by 10, is 67.
  const auto b = static_cast<std::uint32_t>(
      ((std::uint64_t{r.buffered} + 1) * 1000 / (std::uint64_t{r.fillTarget} + 1) + 5) / 10);
  // The shares multiply in 32 bits, as the line always has.
  const auto share = [&](std::uint32_t value) { return static_cast<std::uint32_t>(value * 100u / elapsed); };
  const std::uint32_t video = share(r.videoTime), audio = share(r.audioTime), blit = share(r.blitTime);
  // Reading while idle is counted into "Read"; background reading has its own figure.
  const std::uint32_t read = share(r.readTime + r.idleReadTime), background = share(r.backgroundReadTime);
  std::snprintf(text, sizeof text,
                "Fr: %i, FPS: %i.%0i, Buf: %i%%, Vid: %i%%, Aud: %i%%, Blit: %i%%, Read: %i%%, Back: %i%%, Rate: %i",
                static_cast<int>(r.frame), static_cast<int>(f / 10), static_cast<int>(f % 10), static_cast<int>(b),
                static_cast<int>(video), static_cast<int>(audio), static_cast<int>(blit), static_cast<int>(read),
                static_cast<int>(background), static_cast<int>(r.dataRate));
}

void FormatSummary(const PlaybackSummary& s, const SummaryDisplay& display, char (&text)[kSummaryCapacity]) {
  // Stays as it is when either half of the play rate is zero, which means that no rate was set.
  char played[40] = "As fast as possible";
  if (s.playRateNumerator != 0 && s.playRateDenominator != 0) {
    char rate[24];
    FormatRate(s.playRateNumerator, s.playRateDenominator, rate);
    std::snprintf(played, sizeof played, "%s frames/sec", rate);
  }
  char movieRate[24], obtained[24];
  FormatRate(s.movieRateNumerator, s.movieRateDenominator, movieRate);
  // 300 frames in 10000 ms give 3000000 / 10000 = 300, shown as "30.0".
  FormatTenths(std::uint64_t{s.framesPlayed} * 10000 / NonZero(s.totalTime), obtained);

  char video[24], audio[24], blitting[24], reading[24], idle[24], background[24];
  FormatPercentage(s.videoTime, s.totalTime, video);
  FormatPercentage(s.audioTime, s.totalTime, audio);
  FormatPercentage(s.blitTime, s.totalTime, blitting);
  FormatPercentage(s.readTime, s.totalTime, reading);
  FormatPercentage(s.idleReadTime, s.totalTime, idle);
  FormatPercentage(s.backgroundReadTime, s.totalTime, background);

  char playback[kDurationCapacity], open[kDurationCapacity];
  FormatDuration(s.totalTime, playback);
  FormatDuration(s.openTime, open);

  char slowest[24];
  // A frame's time turned into a rate: 40 ms gives 10000 / 40 = 250, shown as "25.0".
  FormatTenths(10000 / NonZero(s.slowestTime), slowest);
  char secondLine[96] = "";
  // There is a second slowest frame only from two frames on. The line brings its own newline and
  // the format adds another, so without it just the blank separator remains.
  if (s.framesPlayed > 1) {
    char second[24];
    FormatTenths(10000 / NonZero(s.secondSlowestTime), second);
    std::snprintf(secondLine, sizeof secondLine, "Second slowest frame: %i (%s frames/sec)\n",
                  static_cast<int>(s.secondSlowestFrame), second);
  }

  const char* style = display.blitStyleName != nullptr ? display.blitStyleName : "";
  // The format uses %i throughout, so each unsigned figure is passed as an int. The arguments must
  // stay in the order of the format's fields.
  const auto i = [](std::uint32_t v) { return static_cast<int>(v); };
  std::snprintf(text, sizeof text,
                "Video: %i x %i at %s frames/sec\nTotal frames: %i\n\nTotal frames played: %i\n"
                "Frame rate played: %s\nFrame rate obtained: %s frames/sec\nSkipped frames: %i\n"
                "Skipped blits: %i\nSound skips: %i\n\nPercentage spent decompressing video: %s\n"
                "Percentage spent decompressing audio: %s\nPercentage spent blitting: %s\n"
                "Percentage spent reading: %s\nPercentage spent reading while idle: %s\n"
                "Percentage spent reading in background: %s\nSpeed of playback device: %i bytes/sec\n\n"
                "Total playback time: %s\nTotal open time: %s\nSlowest frame: %i (%s frames/sec)\n%s\n"
                "Average data rate: %i\nAverage frame size: %i\nPeak data rate: %i bytes/sec (frame: %i)\n\n"
                "Total memory used: %i\nTotal input memory: %i\nHighest input memory used: %i\n\n"
                "Blitting style: %s\nVideo mode: %i x %i at %i bits\n",
                i(s.width), i(s.height), movieRate, i(s.frameCount), i(s.framesPlayed), played, obtained,
                i(s.skippedFrames), i(s.skippedCopies), i(s.soundSkips), video, audio, blitting, reading, idle,
                background, i(s.deviceSpeed), playback, open, i(s.slowestFrame), slowest, secondLine,
                i(s.averageDataRate), i(s.averageFrameSize), i(s.peakRate), i(s.peakFrame), i(s.memoryUsed),
                i(s.inputMemory), i(s.highestInputMemory), style, i(display.screenWidth), i(display.screenHeight),
                i(display.screenBits));
}

}  // namespace zarn::player
