// The sound side of scheduling: the pump that moves the sound ring into the output,
// switching the output on and off, and pausing.
#include <cstring>

#include "audio/audio_decoder.h"
#include "core/frame_schedule.h"
#include "core/movie.h"
#include "core/movie_internal.h"
#include "io/service.h"

namespace zarn {

namespace {

// Copies n ring bytes from the read position into the region, wrapping at the ring's
// end; at 8 bits each 16-bit sample becomes its high byte plus 128.
void CopyFromRing(Movie* m, std::uint8_t* region, std::uint32_t n) {
  std::uint8_t* read = m->soundRingRead;
  if (!m->eightBitOutput) {
    const auto toEnd = static_cast<std::uint32_t>(m->soundRingEnd - read);
    const std::uint32_t first = n < toEnd ? n : toEnd;
    std::memcpy(region, read, first);
    std::memcpy(region + first, m->soundRingStart, n - first);
    read = first < toEnd ? read + first : m->soundRingStart + (n - first);
  } else {
    // A sample may straddle the ring's end when an odd byte count was decoded, so each
    // sample's high byte is found with its own wrap.
    const std::uint32_t size = m->soundRingSize;
    auto at = static_cast<std::uint32_t>(read - m->soundRingStart);
    for (std::uint32_t i = 0; i < n / 2; ++i) {
      const std::uint32_t high = at + 1 < size ? at + 1 : at + 1 - size;
      *region++ = static_cast<std::uint8_t>(m->soundRingStart[high] + 128);
      at = at + 2 < size ? at + 2 : at + 2 - size;
    }
    // An odd last byte is consumed with no sample of its own.
    if (n & 1) at = at + 1 < size ? at + 1 : at + 1 - size;
    read = m->soundRingStart + at;
  }
  m->soundRingRead = read;
}

bool CanPump(const SoundOutput* sound) { return sound->ops.Ready && sound->ops.GetWriteRegion && sound->ops.Commit; }

// Moves ring bytes into the output while it is ready, a chunk at a time, or whatever is
// left in the closing frames (or when `everything`). The sound lock is held.
void MoveRing(Movie* movie, bool everything) {
  SoundOutput* sound = &movie->sound;
  while (sound->ops.Ready(sound)) {
    const std::uint32_t filled = movie->soundRingFilled;
    const bool closing = everything || movie_detail::LoadCurrentFrame(movie) > movie->closingFrame;
    if (!(filled > sound->coreChunkBytes || (closing && filled != 0))) break;
    void* region = nullptr;
    std::uint32_t length = 0;
    if (!sound->ops.GetWriteRegion(sound, &region, &length) || !region) break;
    std::uint64_t wanted = movie->eightBitOutput ? 2 * std::uint64_t{length} : length;
    const std::uint32_t n = wanted < filled ? static_cast<std::uint32_t>(wanted) : filled;
    if (n == 0) break;  // an empty region: nothing can move this turn
    movie->soundRingFilled -= n;
    CopyFromRing(movie, static_cast<std::uint8_t*>(region), n);
    sound->ops.Commit(sound, movie->eightBitOutput ? n / 2 : n);
  }
}

}  // namespace

void movie_detail::MoveRingToOutput(Movie* movie) {
  if (CanPump(&movie->sound)) MoveRing(movie, false);
}

void PumpSound(Movie* movie) {
  if (!movie || !CanPump(&movie->sound)) return;
  if (!TryLockSound(movie)) return;
  MoveRing(movie, false);
  UnlockSound(movie);
}

std::uint32_t PlaySoundOut(Movie* movie) {
  if (!movie || !HasSoundTrack(movie) || !movie->soundOn || movie->rateNumerator == 0) return 0;
  SoundOutput* sound = &movie->sound;
  if (!CanPump(sound) || !sound->playOut.Unplayed || !sound->playOut.PlayOut) return 0;
  LockSound(movie);
  MoveRing(movie, true);
  sound->playOut.PlayOut(sound);
  MoveRing(movie, true);  // a device that started now takes more
  const std::uint64_t unplayed = std::uint64_t{sound->playOut.Unplayed(sound)} * (movie->eightBitOutput ? 2 : 1) +
                                 movie->soundRingFilled;
  UnlockSound(movie);
  const std::uint64_t perSecond = movie->soundBytesPerSecond;
  if (unplayed == 0 || perSecond == 0) return 0;
  const std::uint64_t ms = (unplayed * 1000 + perSecond - 1) / perSecond;
  return ms < 0xFFFFFFFFu ? static_cast<std::uint32_t>(ms) : 0xFFFFFFFFu;
}

std::uint32_t SetSoundOn(Movie* movie, std::uint32_t on) {
  if (!movie || !HasSoundTrack(movie)) return 0;
  std::uint32_t answer = on ? 1u : 0u;
  if (movie->sound.ops.Enable) {
    // The core serialises Enable with the pump, which may be running on the sound
    // service thread; the drivers have no locks of their own.
    LockSound(movie);
    answer = movie->sound.ops.Enable(&movie->sound, on);
    UnlockSound(movie);
  }
  // Asked on and refused, the output is lost: the movie goes on by the clock (ShouldWait)
  // rather than wait for sound that does not come. Switched off on purpose, it holds.
  movie->soundLost = on != 0 && answer == 0 ? 1u : 0u;
  if (answer == 0) {
    if (movie->soundOn) {
      LockSound(movie);
      movie->soundRingWrite = movie->soundRingRead = movie->soundRingStart;
      movie->soundRingFilled = 0;
      movie->soundOn = 0;
      UnlockSound(movie);
    }
    return 0;
  }
  if (!movie->soundOn) {
    LockSound(movie);
    // The sound starts afresh from here: nothing of the blocks decoded before is
    // overlapped into it, and its lead over the pictures is learnt again.
    RestartAudioDecoder(movie->audioDecoder);
    movie_detail::ForgetSoundLead(movie);
    const std::uint32_t frame = movie_detail::LoadCurrentFrame(movie);
    if (frame != 1 && frame != movie->indexedFrames) {
      // Start with silence so the output has time to get going.
      std::memset(movie->soundRingStart, 0, movie->prebufferBytes);
      movie->soundRingFilled = movie->prebufferBytes;
      movie->soundRingRead = movie->soundRingStart;
      movie->soundRingWrite = movie->soundRingStart + movie->prebufferBytes;
      if (movie->soundRingWrite >= movie->soundRingEnd) movie->soundRingWrite = movie->soundRingStart;
    }
    movie->soundOn = 1;
    movie_detail::RestartClock(movie);
    UnlockSound(movie);
  }
  return answer;
}

std::uint32_t SetPaused(Movie* movie, std::uint32_t pause) {
  if (!movie) return 0;
  movie_detail::SettleStatistics(movie, ReadMilliseconds());
  const std::uint32_t p = pause ? 1u : 0u;
  if (p == 0 && movie->paused) {
    // The clock restarts from the next decode or wait: no catch-up after a pause.
    movie_detail::RestartClock(movie);
  }
  movie->paused = p;
  if (HasSoundTrack(movie) && movie->sound.ops.Pause) {
    LockSound(movie);
    movie->sound.ops.Pause(&movie->sound, p);
    UnlockSound(movie);
  }
  movie->copySkipped = 0;
  if (movie->framesDecoded && HasSoundTrack(movie)) PumpSound(movie);
  return movie->paused;
}

namespace movie_detail {

void SoundWork(ServiceClient* client, std::uint32_t tick) {
  auto* movie = static_cast<Movie*>(client->context);
  if (HasSoundTrack(movie)) PumpSound(movie);
  client->lastTick = tick;
}

}  // namespace movie_detail
}  // namespace zarn
