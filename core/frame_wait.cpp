// ShouldWait: whether the next frame is due, by the playback clock.
//
// The clock is anchored (clockBase) at the first decode or wait after a start, a
// resume or a re-prime; frame f after the anchor is due f frame periods later, scaled
// by speedFactor. A picture late by more than skipTolerance is caught up gradually
// when sound plays: the clock is held back by the whole lateness (clockSkew) and the
// hold is released by lateness / frames-per-second at every due frame, so pictures
// and sound come together over one second of frames. Without sound (or with its output
// lost) the clock is simply anchored afresh and the lost time dropped.
#include "core/frame_schedule.h"
#include "core/movie.h"
#include "core/movie_internal.h"
#include "io/stream_reader.h"

namespace zarn {

namespace {

// Whether the playback clock moves the frames on. A movie whose sound output was lost
// (it could not be switched on again) is timed by the clock alone, as one without
// sound; otherwise it would wait for ever. Sound switched off on purpose holds the
// clock, as pausing does.
bool ClockMovesFrames(const Movie* movie) {
  return !movie->schedule.paused && (!HasSoundTrack(movie) || movie->audio.soundOn || movie->audio.soundLost);
}

// Milliseconds of the playing clock from t until the frame after the newest decoded one
// is due; 0 or less when it is due.
std::int64_t UntilDue(const Movie* movie, std::uint32_t t) {
  const auto elapsed = static_cast<std::int32_t>(t - movie->schedule.clockSkew - movie->schedule.clockBase);
  return std::int64_t{movie_detail::DueTime(movie->schedule, movie->audio.sound.speedFactor)} - elapsed;
}

}  // namespace

std::uint32_t ShouldWait(Movie* movie) {
  if (!movie) return 0;
  if (movie->schedule.framesDecoded == 0 && !movie->schedule.paused) return 0;
  if (movie->reading.readFailed) return 0;
  if (movie->schedule.clockBase == 0) movie_detail::AnchorClock(movie->schedule, movie_detail::PlayingTime(movie->schedule));
  if (HasSoundTrack(movie)) PumpSound(movie);
  const std::uint32_t measured = ReadMilliseconds();
  movie_detail::SettleStatistics(movie, measured);
  const std::uint32_t t = movie->schedule.clock.now ? movie_detail::PlayingTime(movie->schedule) : measured;

  const bool sounding = HasSoundTrack(movie) && movie->audio.soundOn;
  if (ClockMovesFrames(movie)) {
    if (movie->schedule.rateNumerator == 0) return 0;  // as fast as possible
    const std::int64_t until = UntilDue(movie, t);
    if (until <= 0) {
      const auto late = static_cast<std::uint32_t>(-until);
      if (late > movie->schedule.skipTolerance) {
        if (!sounding) {
          movie_detail::AnchorClock(movie->schedule, t);
        } else {
          movie->schedule.clockSkew = late;
          movie->schedule.skewStep = static_cast<std::uint32_t>(std::uint64_t{late} * movie->schedule.rateDenominator /
                                                                movie->schedule.rateNumerator);
        }
      }
      if (movie->schedule.clockSkew < movie->schedule.skewStep) {
        movie->schedule.clockSkew = 0;
      } else {
        movie->schedule.clockSkew -= movie->schedule.skewStep;
      }
      return 0;
    }
  }

  // Not due yet: a fill step of the read-ahead ring while waiting.
  if (!movie->reading.memoryData && TryLockReading(movie)) {
    movie->reading.reader.FillStep(&movie->reading.reader);
    UnlockReading(movie);
  }
  return 1;
}

std::uint32_t MillisecondsToWait(const Movie* movie) {
  if (!movie) return kWaitForMessages;
  if ((movie->schedule.framesDecoded == 0 && !movie->schedule.paused) || movie->reading.readFailed) return 0;
  std::uint32_t wait = kWaitForMessages;
  if (ClockMovesFrames(movie)) {
    if (movie->schedule.rateNumerator == 0) return 0;
    const std::int64_t until = UntilDue(movie, movie_detail::PlayingTime(movie->schedule));
    if (until <= 0) return 0;
    wait = until < kWaitForMessages ? static_cast<std::uint32_t>(until) : kWaitForMessages;
  }
  // Without their service threads the sound output and the read-ahead ring are fed by
  // the playing thread's turns alone: at least as often as the services would.
  auto atMost = [&](std::uint32_t ms) { wait = wait < ms ? wait : ms; };
  if (HasSoundTrack(movie) && movie->audio.soundOn && !movie->schedule.paused && !movie->audio.usesSoundService) {
    atMost(1000 / kSoundServiceRate);
  }
  if (ReadsThroughRing(movie) && !movie->reading.usesReadingService) atMost(1000 / kReadingServiceRate);
  return wait;
}

}  // namespace zarn
