// The playing clock following the sound device's own. Frames are timed by the
// MilliTimer, the sound by the device's clock, and the two never run at quite the same
// rate: a device a hundredth fast plays six seconds more sound in ten minutes than the
// pictures show, and would run dry again and again; one a hundredth slow would fall
// behind the pictures and fill the ring until its sound is dropped. So the lead the
// sound holds over the pictures (what the ring and the output hold, measured as each
// frame's sound goes in) is kept where it settled: when it has drifted from there the
// clock's anchor is moved a little at each frame, and the pictures follow the sound.
// The steps are small beside a frame's time, so that nothing shows; the sound itself
// is never touched.
#include "core/movie.h"
#include "core/movie_internal.h"

namespace zarn::movie_detail {

namespace {

// Drift within this many milliseconds is left alone.
constexpr std::uint64_t kLeadBand = 15;

}  // namespace

std::uint32_t SoundLead(Movie* movie) {
  SoundOutput* sound = &movie->sound;
  const std::uint64_t queued = sound->playOut.Unplayed ? sound->playOut.Unplayed(sound) : 0;
  const std::uint64_t lead = queued * (movie->eightBitOutput ? 2 : 1) + movie->soundRingFilled;
  return lead < 0xFFFFFFFFu ? static_cast<std::uint32_t>(lead) : 0xFFFFFFFFu;
}

void ForgetSoundLead(Movie* movie) {
  movie->leadTarget = 0;
  movie->leadAverage = 0;
  movie->leadFrames = 0;
}

void FollowSoundDevice(Movie* movie, std::uint32_t lead) {
  // Only with an output that tells what it holds, while the clock times the frames and
  // the movie's sound runs on (in the closing frames the lead runs out by itself).
  if (!movie->soundOn || !movie->sound.playOut.Unplayed || movie->rateNumerator == 0 || movie->clock.now) return;
  if (movie_detail::LoadCurrentFrame(movie) > movie->closingFrame) return;
  const std::uint32_t perSecond = movie->soundBytesPerSecond;
  if (perSecond == 0) return;
  // A second for the output to start and fill, a second to learn where the lead sits.
  const std::uint32_t settle = movie->roundedFps > 0 ? movie->roundedFps : 1;
  const std::uint32_t frames = ++movie->leadFrames;
  if (frames <= settle) return;
  if (frames <= 2 * settle) {
    movie->leadAverage += lead;
    if (frames == 2 * settle) {
      const std::uint64_t target = movie->leadAverage / settle;
      movie->leadTarget = target > 0 ? static_cast<std::uint32_t>(target < 0xFFFFFFFFu ? target : 0xFFFFFFFFu) : 1;
      movie->leadAverage = std::uint64_t{movie->leadTarget} << kLeadShift;
    }
    return;
  }
  if (movie->leadFrames == 0xFFFFFFFFu) movie->leadFrames = 2 * settle;
  // The lead over about a second of frames, against where it settled.
  const std::uint64_t sample = std::uint64_t{lead} << kLeadShift;
  movie->leadAverage = movie->leadAverage + sample / settle - movie->leadAverage / settle;
  const std::uint64_t target = std::uint64_t{movie->leadTarget} << kLeadShift;
  const bool shrinking = movie->leadAverage < target;
  const std::uint64_t drift = shrinking ? target - movie->leadAverage : movie->leadAverage - target;
  const std::uint64_t driftMs = (drift >> kLeadShift) * 1000 / perSecond;
  if (driftMs <= kLeadBand || !movie->clockAnchored) return;
  // An eighth of the drift at each frame, at least a millisecond and at most a
  // sixteenth of a frame's time.
  const std::uint64_t period = std::uint64_t{1000} * movie->rateDenominator / movie->rateNumerator;
  const std::uint64_t most = period / 16 > 1 ? period / 16 : 1;
  std::uint64_t step = driftMs / 8;
  if (step < 1) step = 1;
  if (step > most) step = most;
  // The device plays faster than the pictures come (the lead shrinks): the frames fall
  // due sooner; slower: later.
  const auto s = static_cast<std::uint32_t>(step);
  movie->clockBase = shrinking ? movie->clockBase - s : movie->clockBase + s;
}

}  // namespace zarn::movie_detail
