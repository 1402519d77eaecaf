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

std::uint32_t ShouldWait(Movie* movie) {
  if (!movie) return 0;
  if (movie->schedule.framesDecoded == 0 && !movie->schedule.paused) return 0;
  if (movie->reading.readFailed) return 0;
  if (movie->schedule.clockBase == 0) movie_detail::AnchorClock(movie->schedule, movie_detail::PlayingTime(movie->schedule));
  if (HasSoundTrack(movie)) PumpSound(movie);
  const std::uint32_t measured = ReadMilliseconds();
  movie_detail::SettleStatistics(movie, measured);
  const std::uint32_t t = movie->schedule.clock.now ? movie_detail::PlayingTime(movie->schedule) : measured;

  // A movie whose sound output was lost (it could not be switched on again) is timed by
  // the clock alone, as one without sound; otherwise it would wait for ever. Sound
  // switched off on purpose holds the clock.
  const bool sounding = HasSoundTrack(movie) && movie->audio.soundOn;
  if (!movie->schedule.paused && (!HasSoundTrack(movie) || movie->audio.soundOn || movie->audio.soundLost)) {
    if (movie->schedule.rateNumerator == 0) return 0;  // as fast as possible
    const std::uint32_t due = movie_detail::DueTime(movie->schedule, movie->audio.sound.speedFactor);
    const auto elapsed = static_cast<std::int32_t>(t - movie->schedule.clockSkew - movie->schedule.clockBase);
    if (elapsed >= 0 && static_cast<std::uint32_t>(elapsed) >= due) {
      const std::uint32_t late = static_cast<std::uint32_t>(elapsed) - due;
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

}  // namespace zarn
