// The playback summary and the figures over the last second of frames.
#include <cstring>

#include "core/accounting.h"
#include "format/format.h"
#include "base/milli_timer.h"
#include "core/movie.h"
#include "core/movie_internal.h"
#include "io/stream_reader.h"

namespace zarn {

void GetSummary(Movie* movie, PlaybackSummary* summary) {
  if (!movie || !summary) return;
  const std::uint32_t now = ReadMilliseconds();
  movie_detail::SettleStatistics(movie, now);
  std::memset(summary, 0, sizeof *summary);
  const StreamReader& r = movie->reader;
  PlaybackSummary& s = *summary;
  s.width = movie->width;
  s.height = movie->height;
  s.totalTime = movie->playStarted ? now - movie->playStart : 0;
  s.movieRateNumerator = movie->headerRateNumerator;
  s.movieRateDenominator = movie->headerRateDenominator;
  s.playRateNumerator = movie->rateNumerator;
  s.playRateDenominator = movie->rateDenominator;
  s.openTime = movie->openTime;
  s.frameCount = movie->frameCount;
  s.framesPlayed = movie->framesDecoded;
  s.skippedFrames = 0;
  s.skippedCopies = movie->skippedCopies;
  s.soundSkips = movie->soundSkips;
  s.blitTime = movie->blitTime;
  s.readTime = r.foregroundTime;
  s.videoTime = movie->videoTime;
  s.audioTime = movie->audioTime;
  s.idleReadTime = r.idleFillTime.load();
  s.backgroundReadTime = r.busyFillTime.load();
  s.deviceSpeed = static_cast<std::uint32_t>(std::uint64_t{r.bytesRead.load()} * 1000 / (std::uint64_t{r.readTime.load()} + 1));
  s.slowestTime = movie->slowestTime;
  s.secondSlowestTime = movie->secondSlowestTime;
  s.slowestFrame = movie->slowestFrame;
  s.secondSlowestFrame = movie->secondSlowestFrame;
  const std::uint32_t first = movie->frameIndex[0];
  s.averageDataRate = AverageDataRate(movie->remainingSize, first, movie->frameCount, movie->headerRateNumerator,
                                      movie->headerRateDenominator);
  s.averageFrameSize = AverageFrameSize(movie->remainingSize, first, movie->frameCount);
  s.memoryUsed = movie->memoryUsed;
  s.inputMemory = r.bufferSize;
  s.highestInputMemory = r.highWater.load();
  s.peakRate = movie->peakRate;
  s.peakFrame = movie->peakFrame + 1;
}

void GetRealtimeStats(Movie* movie, RealtimeStats* stats, std::uint32_t window) {
  if (!movie || !stats) return;
  movie_detail::SettleStatistics(movie, ReadMilliseconds());
  std::memset(stats, 0, sizeof *stats);
  std::uint32_t w = window;
  if (w == 0 || w >= movie->roundedFps) w = movie->roundedFps - 1;
  const std::uint32_t frame = movie->currentFrame;
  if (frame < w) {
    w = frame - 1;
    if (w == 0) w = 1;
  }
  // The histories hold roundedFps entries: a window never reaches past the oldest.
  if (w >= movie->roundedFps) w = movie->roundedFps - 1;
  const StreamReader& r = movie->reader;
  RealtimeStats& s = *stats;
  s.frame = movie->shownFrame;
  s.playRateNumerator = movie->rateNumerator;
  s.playRateDenominator = movie->rateDenominator;
  s.fillTarget = r.fillTarget.load();
  s.buffered = r.buffered.load();
  s.window = w;
  if (w == 0) {
    // A movie of one frame per second or less has no window to measure over.
    s.elapsed = 1;
    return;
  }
  const std::uint64_t bytes = movie->frameIndex[frame] - movie->frameIndex[frame - w];
  const std::uint64_t divisor = std::uint64_t{movie->headerRateDenominator} * w;
  s.dataRate = static_cast<std::uint32_t>(bytes * movie->headerRateNumerator / divisor);
  const std::uint32_t* const* h = movie->history;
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
