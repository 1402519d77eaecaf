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
  SoundOutput* sound = &movie->audio.sound;
  const std::uint64_t queued = sound->playOut.Unplayed ? sound->playOut.Unplayed(sound) : 0;
  const std::uint64_t lead = queued * (movie->audio.eightBitOutput ? 2 : 1) + movie->audio.soundRingFilled;
  return lead < 0xFFFFFFFFu ? static_cast<std::uint32_t>(lead) : 0xFFFFFFFFu;
}

void ForgetSoundLead(MovieAudio& audio) {
  audio.leadTarget = 0;
  audio.leadAverage = 0;
  audio.leadFrames = 0;
}

void FollowSoundDevice(Movie* movie, std::uint32_t lead) {
  MovieAudio& audio = movie->audio;
  MovieSchedule& schedule = movie->schedule;
  // Only with an output that tells what it holds, while the clock times the frames and
  // the movie's sound runs on (in the closing frames the lead runs out by itself).
  if (!audio.soundOn || !audio.sound.playOut.Unplayed || audio.soundBytesPerSecond == 0) return;
  if (schedule.rateNumerator == 0 || schedule.clock.now) return;
  if (LoadCurrentFrame(schedule) > schedule.closingFrame) return;
  // A second for the output to start and fill, a second to learn where the lead sits.
  const std::uint32_t settle = movie->accounts.roundedFps > 0 ? movie->accounts.roundedFps : 1;
  if (audio.leadTarget == 0) {
    const std::uint32_t frames = ++audio.leadFrames;
    if (frames <= settle) return;
    audio.leadAverage += lead;
    if (frames < 2 * settle) return;
    const std::uint64_t target = audio.leadAverage / settle;
    audio.leadTarget = target > 0 ? ToU32(target) : 1;
    audio.leadAverage = std::uint64_t{audio.leadTarget} << kLeadShift;
    return;
  }
  // The lead over about a second of frames, against where it settled.
  audio.leadAverage = audio.leadAverage - audio.leadAverage / settle + (std::uint64_t{lead} << kLeadShift) / settle;
  const std::uint64_t target = std::uint64_t{audio.leadTarget} << kLeadShift;
  const bool shrinking = audio.leadAverage < target;
  const std::uint64_t drift = shrinking ? target - audio.leadAverage : audio.leadAverage - target;
  const std::uint64_t driftMs = (drift >> kLeadShift) * 1000 / audio.soundBytesPerSecond;
  if (driftMs <= kLeadBand || !schedule.clockAnchored) return;
  // An eighth of the drift at each frame, at least a millisecond and at most a
  // sixteenth of a frame's time.
  const std::uint64_t period = std::uint64_t{1000} * schedule.rateDenominator / schedule.rateNumerator;
  const std::uint64_t most = period / 16 > 1 ? period / 16 : 1;
  std::uint64_t step = driftMs / 8;
  if (step < 1) step = 1;
  if (step > most) step = most;
  // The device plays faster than the pictures come (the lead shrinks): the frames fall
  // due sooner; slower: later.
  const auto s = static_cast<std::uint32_t>(step);
  schedule.clockBase = shrinking ? schedule.clockBase - s : schedule.clockBase + s;
}

}  // namespace zarn::movie_detail
