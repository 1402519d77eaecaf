// Playback accounting: where the time goes, which frames were slowest, how much data
// flowed and how much memory was used, as a summary of the whole run and as figures
// over the last second of frames; and the short list of rectangles of each picture
// that changed, so that only those are presented.
#pragma once
#include <cstdint>

#include "core/movie.h"

namespace zarn {

// The whole run so far. Times in milliseconds.
struct PlaybackSummary {
  std::uint32_t width;
  std::uint32_t height;
  std::uint32_t totalTime;  // since the first decode
  std::uint32_t movieRateNumerator;
  std::uint32_t movieRateDenominator;
  std::uint32_t playRateNumerator;  // 0/0 = as fast as possible
  std::uint32_t playRateDenominator;
  std::uint32_t openTime;
  std::uint32_t frameCount;
  std::uint32_t framesPlayed;
  std::uint32_t skippedFrames;  // always 0: frames are never skipped, only conversions
  std::uint32_t skippedCopies;
  std::uint32_t soundSkips;
  std::uint32_t blitTime;
  std::uint32_t readTime;  // inside frame reads (the playing thread)
  std::uint32_t videoTime;
  std::uint32_t audioTime;
  std::uint32_t idleReadTime;        // background fills while the playing thread was idle
  std::uint32_t backgroundReadTime;  // background fills while it was busy
  std::uint32_t deviceSpeed;         // bytes per second
  std::uint32_t slowestTime;
  std::uint32_t secondSlowestTime;
  std::uint32_t slowestFrame;
  std::uint32_t secondSlowestFrame;
  std::uint32_t averageDataRate;  // bytes per second
  std::uint32_t averageFrameSize;
  std::uint32_t memoryUsed;
  std::uint32_t inputMemory;         // the read-ahead ring's size
  std::uint32_t highestInputMemory;  // the most it ever held
  std::uint32_t peakRate;            // bytes in the busiest second
  std::uint32_t peakFrame;           // 1-based frame where that second starts
};

// Figures over the last `window` frames. Times are differences over the window.
struct RealtimeStats {
  std::uint32_t frame;
  std::uint32_t playRateNumerator;
  std::uint32_t playRateDenominator;
  std::uint32_t window;   // frames measured
  std::uint32_t elapsed;  // milliseconds over the window, at least 1
  std::uint32_t videoTime;
  std::uint32_t audioTime;
  std::uint32_t readTime;
  std::uint32_t idleReadTime;
  std::uint32_t backgroundReadTime;
  std::uint32_t blitTime;
  std::uint32_t fillTarget;  // the reader's values now
  std::uint32_t buffered;
  std::uint32_t dataRate;  // bytes per second over the window
};


// Fills the summary (settling the open measurements first). Null arguments do nothing.
void GetSummary(Movie* movie, PlaybackSummary* summary);
// Fills the figures over the last `window` frames (0 = the default: one second).
void GetRealtimeStats(Movie* movie, RealtimeStats* stats, std::uint32_t window);
// Works out (once per picture) the rectangles that changed, into movie->changedRects,
// and answers their number; 0 for displays that draw in place and after a skipped
// conversion (unless NeverSkip).
std::uint32_t GetChangedRects(Movie* movie, std::uint32_t displayFlags);

// The ChangedMap as the rectangle search sees it.
struct ChangedMapView {
  const std::uint8_t* cells;  // one byte per 16 x 16 cell, row-major
  std::uint32_t stride;       // cells per row
  std::uint32_t rows;         // cell rows
};
// Shrinks a rectangle (pixels, multiples of 16, inside the map) to the rows and
// columns that hold changed cells; false when it holds none.
bool ShrinkToChanged(const ChangedMapView& map, ChangedRect* rect);
// The split of a rectangle into two shrunk halves that saves the most area; the saving
// (0 when the rectangle is narrower and lower than 32 pixels).
std::uint32_t BestSplit(const ChangedMapView& map, const ChangedRect& rect, ChangedRect* first,
                        ChangedRect* second);

}  // namespace zarn
