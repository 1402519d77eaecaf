// Seeking: putting a movie exactly on any frame. A picture other than a key frame is
// built on the pictures before it, so the way there starts at the key frame at or
// before the target and decodes every picture on to it; nothing is shown meanwhile.
#include <cstring>

#include "audio/audio_decoder.h"
#include "core/frame_schedule.h"
#include "core/movie.h"
#include "core/movie_internal.h"
#include "format/format.h"
#include "io/stream_reader.h"

namespace zarn {

namespace {

// The 0-based frame to start decoding from to reach `target` (0-based): the key frame
// at or before it, or the frame after the one shown now when that lies between the two
// (its picture is already built). Frame 0 starts the movie and is always a start.
std::uint32_t FirstFrameToDecode(const Movie* m, std::uint32_t target) {
  std::uint32_t key = target;
  while (key > 0 && !IsKeyEntry(m->file.frameIndex[key])) --key;
  const std::uint32_t shown = m->schedule.decodedFrame;  // 1-based, kNotSet before the first decode
  if (shown != kNotSet && shown != 0 && shown - 1 >= key && shown - 1 < target) return shown;
  return key;
}

}  // namespace

bool SeekToFrame(Movie* movie, std::uint32_t n) {
  if (!movie || movie->file.frameCount == 0) return false;
  if (movie->reading.readFailed || movie->reading.reader.ended.load()) return false;
  if (n == 0) n = 1;
  if (n > movie->file.frameCount) n = movie->file.frameCount;
  const std::uint32_t target = n - 1;
  const std::uint32_t first = FirstFrameToDecode(movie, target);

  // The sound of the old position goes; the ring is fed again from frame n.
  const bool sounding = movie->audio.soundOn != 0;
  if (sounding) SetSoundOn(movie, 0);

  movie->reading.reader.ownerBusy.store(1);
  for (std::uint32_t k = first; k < target; ++k) {
    GoToFrame(movie, k + 1);
    if (movie->reading.reader.ended.load()) break;
    movie_detail::DecodeLoadedPicture(movie);
  }
  movie->reading.reader.ownerBusy.store(0);
  GoToFrame(movie, n);
  movie->schedule.decodedFrame = kNotSet;  // frame n is decoded below even when it was shown before
  if (sounding) SetSoundOn(movie, 1);
  // Frame n's sound follows nothing that was decoded before it.
  RestartAudioDecoder(movie->audio.audioDecoder);

  // The conversion that follows starts from a clean slate: nothing held over from a
  // skipped copy, and the clock anchored afresh at the decode of frame n.
  movie->picture.copySkipped = 0;
  movie->picture.lateCopies = 0;
  movie->schedule.clockBase = 0;
  movie->schedule.clockSkew = 0;
  DecodeFrame(movie);
  // Whatever the caller showed before belongs to another frame: every cell changed.
  std::memset(movie->picture.changedBlocks, 1, movie->picture.changedBlocksCount);
  movie->picture.changedRectCount = -1;
  return !movie->reading.readFailed;
}

std::uint32_t FrameAtTime(const Movie* movie, std::uint64_t milliseconds) {
  if (!movie || movie->file.headerRateNumerator == 0 || movie->file.headerRateDenominator == 0) return 1;
  // frames = ms x numerator / (1000 x denominator); a product past 64 bits lies far
  // beyond any frame that exact arithmetic would tell apart.
  const std::uint64_t per = std::uint64_t{1000} * movie->file.headerRateDenominator;
  std::uint64_t product = 0;
  std::uint64_t frames = 0;
  if (!__builtin_mul_overflow(milliseconds, std::uint64_t{movie->file.headerRateNumerator}, &product)) {
    frames = product / per;
  } else {
    const double at = static_cast<double>(milliseconds) * movie->file.headerRateNumerator / static_cast<double>(per);
    if (at >= movie->file.frameCount) return movie->file.frameCount;
    frames = static_cast<std::uint64_t>(at);
  }
  if (frames >= movie->file.frameCount) return movie->file.frameCount;
  return static_cast<std::uint32_t>(frames) + 1;
}

std::uint64_t FrameStartTime(const Movie* movie, std::uint32_t n) {
  if (!movie || movie->file.headerRateNumerator == 0 || n <= 1) return 0;
  // ceil((n - 1) x 1000 x denominator / numerator); a product past 64 bits is a time no
  // movie reaches, told well enough in floating point.
  const std::uint64_t numerator = movie->file.headerRateNumerator;
  std::uint64_t scaled = 0;
  if (__builtin_mul_overflow(std::uint64_t{n - 1}, std::uint64_t{1000} * movie->file.headerRateDenominator, &scaled)) {
    return static_cast<std::uint64_t>(static_cast<double>(n - 1) * 1000.0 * movie->file.headerRateDenominator /
                                      static_cast<double>(numerator));
  }
  return scaled / numerator + (scaled % numerator != 0 ? 1 : 0);
}

std::uint32_t MovieDuration(const Movie* movie) {
  if (!movie || movie->file.headerRateNumerator == 0) return 0;
  const std::uint64_t ms =
      std::uint64_t{movie->file.frameCount} * 1000 * movie->file.headerRateDenominator / movie->file.headerRateNumerator;
  return ms > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(ms);
}

}  // namespace zarn
