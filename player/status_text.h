// The player's two reports made from the core's accounting: the status line drawn
// above the picture after every frame (/Q) and the summary shown at the end (/S).
#pragma once
#include <cstdint>

#include "core/accounting.h"

namespace zarn::player {

// The text the status band is measured with, once per movie (all 100 characters).
inline constexpr const char kStatusSampleText[] =
    "Fre: 2000, FPS: 100.0, Buf: 100%, Vid: 55%, Aud: 55%, Blit: 55%, Read: 55%, Back: 55%, Rate: 1000000";
inline constexpr std::uint32_t kStatusSampleLength = 100;

inline constexpr std::uint32_t kStatusLineCapacity = 256;
inline constexpr std::uint32_t kSummaryCapacity = 2048;
inline constexpr std::uint32_t kDurationCapacity = 48;

// Milliseconds as "1 millisecond", "5 seconds", "1 minute 5 seconds", "1 hour 2 minutes".
void FormatDuration(std::uint32_t milliseconds, char (&text)[kDurationCapacity]);

// "Fr: ..., FPS: ..., Buf: ...%, ..." from the figures over the last second.
void FormatStatusLine(const RealtimeStats& stats, char (&text)[kStatusLineCapacity]);

// What the summary reports about the display besides the movie's figures.
struct SummaryDisplay {
  const char* blitStyleName = "";
  std::uint32_t screenWidth = 0;
  std::uint32_t screenHeight = 0;
  std::uint32_t screenBits = 0;
};

// The summary text, line by line as the summary box shows it.
void FormatSummary(const PlaybackSummary& summary, const SummaryDisplay& display, char (&text)[kSummaryCapacity]);

}  // namespace zarn::player
