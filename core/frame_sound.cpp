// The sound side of scheduling: the pump that moves the sound ring into the output,
// switching the output on and off, and pausing.
#include <cstring>

#include "core/frame_schedule.h"
#include "core/movie.h"
#include "core/movie_internal.h"
#include "io/service.h"

namespace zarn {

namespace {

// Copies n ring bytes from the read position into the region, wrapping at the ring's
// end; at 8 bits each 16-bit sample becomes its high byte plus 128.
void CopyFromRing(MovieAudio& audio, std::uint8_t* region, std::uint32_t n) {
  std::uint8_t* read = audio.soundRingRead;
  if (!audio.eightBitOutput) {
    const auto toEnd = static_cast<std::uint32_t>(audio.soundRingEnd - read);
    const std::uint32_t first = n < toEnd ? n : toEnd;
    std::memcpy(region, read, first);
    std::memcpy(region + first, audio.soundRingStart, n - first);
    read = first < toEnd ? read + first : audio.soundRingStart + (n - first);
  } else {
    // A sample may straddle the ring's end when an odd byte count was decoded, so each
    // sample's high byte is found with its own wrap.
    const std::uint32_t size = audio.soundRingSize;
    auto at = static_cast<std::uint32_t>(read - audio.soundRingStart);
    for (std::uint32_t i = 0; i < n / 2; ++i) {
      const std::uint32_t high = at + 1 < size ? at + 1 : at + 1 - size;
      *region++ = static_cast<std::uint8_t>(audio.soundRingStart[high] + 128);
      at = at + 2 < size ? at + 2 : at + 2 - size;
    }
    // An odd last byte is consumed with no sample of its own.
    if (n & 1) at = at + 1 < size ? at + 1 : at + 1 - size;
    read = audio.soundRingStart + at;
  }
  audio.soundRingRead = read;
}

}  // namespace

void PumpSound(Movie* movie) {
  if (!movie) return;
  SoundOutput* sound = &movie->audio.sound;
  if (!sound->ops.Ready || !sound->ops.GetWriteRegion || !sound->ops.Commit) return;
  if (!TryLockSound(movie)) return;
  while (sound->ops.Ready(sound)) {
    const std::uint32_t filled = movie->audio.soundRingFilled;
    const bool closing = movie_detail::LoadCurrentFrame(movie->schedule) > movie->schedule.closingFrame;
    if (!(filled > sound->coreChunkBytes || (closing && filled != 0))) break;
    void* region = nullptr;
    std::uint32_t length = 0;
    if (!sound->ops.GetWriteRegion(sound, &region, &length) || !region) break;
    std::uint64_t wanted = movie->audio.eightBitOutput ? 2 * std::uint64_t{length} : length;
    const std::uint32_t n = wanted < filled ? static_cast<std::uint32_t>(wanted) : filled;
    if (n == 0) break;  // an empty region: nothing can move this turn
    movie->audio.soundRingFilled -= n;
    CopyFromRing(movie->audio, static_cast<std::uint8_t*>(region), n);
    sound->ops.Commit(sound, movie->audio.eightBitOutput ? n / 2 : n);
  }
  UnlockSound(movie);
}

std::uint32_t SetSoundOn(Movie* movie, std::uint32_t on) {
  if (!movie || !HasSoundTrack(movie)) return 0;
  std::uint32_t answer = on ? 1u : 0u;
  if (movie->audio.sound.ops.Enable) {
    // The core serialises Enable with the pump, which may be running on the sound
    // service thread; the drivers have no locks of their own.
    LockSound(movie);
    answer = movie->audio.sound.ops.Enable(&movie->audio.sound, on);
    UnlockSound(movie);
  }
  // Asked on and refused, the output is lost: the movie goes on by the clock (ShouldWait)
  // rather than wait for sound that does not come. Switched off on purpose, it holds.
  movie->audio.soundLost = on != 0 && answer == 0 ? 1u : 0u;
  if (answer == 0) {
    if (movie->audio.soundOn) {
      LockSound(movie);
      movie->audio.soundRingWrite = movie->audio.soundRingRead = movie->audio.soundRingStart;
      movie->audio.soundRingFilled = 0;
      movie->audio.soundOn = 0;
      UnlockSound(movie);
    }
    return 0;
  }
  if (!movie->audio.soundOn) {
    LockSound(movie);
    const std::uint32_t frame = movie_detail::LoadCurrentFrame(movie->schedule);
    if (frame != 1 && frame != movie->file.indexedFrames) {
      // Start with silence so the output has time to get going.
      std::memset(movie->audio.soundRingStart, 0, movie->audio.prebufferBytes);
      movie->audio.soundRingFilled = movie->audio.prebufferBytes;
      movie->audio.soundRingRead = movie->audio.soundRingStart;
      movie->audio.soundRingWrite = movie->audio.soundRingStart + movie->audio.prebufferBytes;
      if (movie->audio.soundRingWrite >= movie->audio.soundRingEnd)
        movie->audio.soundRingWrite = movie->audio.soundRingStart;
    }
    movie->audio.soundOn = 1;
    movie->schedule.clockBase = 0;
    movie->schedule.clockSkew = 0;
    UnlockSound(movie);
  }
  return answer;
}

std::uint32_t SetPaused(Movie* movie, std::uint32_t pause) {
  if (!movie) return 0;
  movie_detail::SettleStatistics(movie, ReadMilliseconds());
  const std::uint32_t p = pause ? 1u : 0u;
  if (p == 0 && movie->schedule.paused) {
    // The clock restarts from the next decode or wait: no catch-up after a pause.
    movie->schedule.clockBase = 0;
    movie->schedule.clockSkew = 0;
  }
  movie->schedule.paused = p;
  if (HasSoundTrack(movie) && movie->audio.sound.ops.Pause) {
    LockSound(movie);
    movie->audio.sound.ops.Pause(&movie->audio.sound, p);
    UnlockSound(movie);
  }
  movie->picture.copySkipped = 0;
  if (movie->schedule.framesDecoded && HasSoundTrack(movie)) PumpSound(movie);
  return movie->schedule.paused;
}

namespace movie_detail {

void SoundWork(ServiceClient* client, std::uint32_t tick) {
  auto* movie = static_cast<Movie*>(client->context);
  if (HasSoundTrack(movie)) PumpSound(movie);
  client->lastTick = tick;
}

}  // namespace movie_detail
}  // namespace zarn
