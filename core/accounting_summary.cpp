// The playback summary and the figures over the last second of frames.
#include <cstring>

#include "core/accounting.h"
#include "format/format.h"
#include "base/milli_timer.h"
#include "core/movie.h"
#include "core/movie_internal.h"
#include "io/stream_reader.h"

namespace zarn {

// Fills two reports from a movie's running accounts: totals since playback began, and figures over
// a window of recent frames. Both first settle the open measurements, which changes the movie's
// accounts, then clear the caller's struct and fill it. The totals are read straight from the
// accounts and the stream reader, while the windowed figures are differences between entries of
// the histories that DecodeFrame shifts at each decode. A null movie or output pointer leaves
// everything untouched.
void GetSummary(Movie* movie, PlaybackSummary* summary) {
  if (!movie || !summary) return;
  const std::uint32_t now = ReadMilliseconds();
  // Must come before the accounts are read, so that the blit time and frame time still open are
  // included. Settling zeroes their start marks, so a second call does not count them twice.
  movie_detail::SettleStatistics(movie, now);
  std::memset(summary, 0, sizeof *summary);
  const StreamReader& r = movie->reading.reader;
  PlaybackSummary& s = *summary;
  s.width = movie->picture.width;
  s.height = movie->picture.height;
  s.totalTime = now - movie->schedule.playStart;
  s.movieRateNumerator = movie->file.headerRateNumerator;
  s.movieRateDenominator = movie->file.headerRateDenominator;
  s.playRateNumerator = movie->schedule.rateNumerator;
  s.playRateDenominator = movie->schedule.rateDenominator;
  s.openTime = movie->accounts.openTime;
  s.frameCount = movie->file.frameCount;
  s.framesPlayed = movie->schedule.framesDecoded;
  s.skippedFrames = 0;
  s.skippedCopies = movie->accounts.skippedCopies;
  s.soundSkips = movie->accounts.soundSkips;
  s.blitTime = movie->accounts.blitTime;
  s.readTime = r.foregroundTime;
  s.videoTime = movie->accounts.videoTime;
  s.audioTime = movie->accounts.audioTime;
  s.idleReadTime = r.idleFillTime.load();
  s.backgroundReadTime = r.busyFillTime.load();
  // The 64-bit product keeps bytesRead * 1000 from overflowing, and the added 1 avoids dividing by
  // zero: 500,000 bytes with a readTime of 249 give 2,000,000.
  s.deviceSpeed = static_cast<std::uint32_t>(std::uint64_t{r.bytesRead.load()} * 1000 / (std::uint64_t{r.readTime.load()} + 1));
  s.slowestTime = movie->accounts.slowestTime;
  s.secondSlowestTime = movie->accounts.secondSlowestTime;
  s.slowestFrame = movie->accounts.slowestFrame;
  s.secondSlowestFrame = movie->accounts.secondSlowestFrame;
  const std::uint32_t first = movie->file.frameIndex[0];
  s.averageDataRate = AverageDataRate(movie->file.remainingSize, first, movie->file.frameCount,
                                      movie->file.headerRateNumerator, movie->file.headerRateDenominator);
  s.averageFrameSize = AverageFrameSize(movie->file.remainingSize, first, movie->file.frameCount);
  s.memoryUsed = movie->accounts.memoryUsed;
  s.inputMemory = r.bufferSize;
  s.highestInputMemory = r.highWater.load();
  s.peakRate = movie->file.peakRate;
  // Turns the zero-based index into a frame number counted from 1.
  s.peakFrame = movie->file.peakFrame + 1;
}

void GetRealtimeStats(Movie* movie, RealtimeStats* stats, std::uint32_t window) {
  if (!movie || !stats) return;
  movie_detail::SettleStatistics(movie, ReadMilliseconds());
  std::memset(stats, 0, sizeof *stats);
  std::uint32_t w = window;
  // Entries n apart span n frames, so 30 entries allow a window of at most 29; 0 asks for that
  // longest window.
  if (w == 0 || w >= movie->accounts.roundedFps) w = movie->accounts.roundedFps - 1;
  const std::uint32_t frame = movie->schedule.currentFrame;
  // Early frames have less behind them: frame 5 with a window of 29 gets 4. Frame 1 still gets 1,
  // using the entry the first decode places one frame period back.
  if (frame < w) {
    w = frame - 1;
    if (w == 0) w = 1;
  }
  // The histories hold roundedFps entries: a window never reaches past the oldest.
  if (w >= movie->accounts.roundedFps) w = movie->accounts.roundedFps - 1;
  const StreamReader& r = movie->reading.reader;
  RealtimeStats& s = *stats;
  s.frame = movie->schedule.shownFrame;
  s.playRateNumerator = movie->schedule.rateNumerator;
  s.playRateDenominator = movie->schedule.rateDenominator;
  s.fillTarget = r.fillTarget.load();
  s.buffered = r.buffered.load();
  s.window = w;
  // Leaving here also keeps the divisor below from being zero.
  if (w == 0) {
    // A movie of one frame per second or less has no window to measure over.
    s.elapsed = 1;
    return;
  }
  const std::uint64_t bytes = movie->file.frameIndex[frame] - movie->file.frameIndex[frame - w];
  const std::uint64_t divisor = std::uint64_t{movie->file.headerRateDenominator} * w;
  // Bytes per second at the movie's own rate: 290,000 bytes over 29 frames at 30/1 give 300,000.
  s.dataRate = static_cast<std::uint32_t>(bytes * movie->file.headerRateNumerator / divisor);
  const std::uint32_t* const* h = movie->accounts.history;
  // Entry 0 is the newest, recorded as the last decode began, so time settled above shows only
  // after the next decode. Row 0 holds clock readings and the others running totals, hence the
  // subtraction.
  s.elapsed = h[0][0] - h[0][w];
  if (s.elapsed == 0) s.elapsed = 1;
  s.audioTime = h[1][0] - h[1][w];
  s.videoTime = h[2][0] - h[2][w];
  s.blitTime = h[3][0] - h[3][w];
  s.readTime = h[4][0] - h[4][w];
  s.idleReadTime = h[5][0] - h[5][w];
  s.backgroundReadTime = h[6][0] - h[6][w];
}

}  // namespace zarn
