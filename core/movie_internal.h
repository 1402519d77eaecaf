// What the movie's own operations share among themselves; not for callers.
#pragma once
#include <atomic>
#include <cstdint>

#include "base/milli_timer.h"
#include "core/movie.h"

namespace zarn::movie_detail {

// The one-shot settings an open's flags name, taken (and forgotten); the registered
// reader factory is taken by every open.
OpenSettings TakeOneShotSettings(OpenFlags flags);

// Decodes the loaded frame's picture alone (no sound, no statistics) into the next
// plane set, as DecodeFrame does.
void DecodeLoadedPicture(Movie* movie);

// A 64-bit count as 32 bits, saturated.
inline std::uint32_t ToU32(std::uint64_t v) { return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(v); }

// The sound of an open (movie_open_sound.cpp). ChooseTrack picks the track: track 0, or
// with UseTrack the first whose id is the given one (-1: none). OpenSound opens its
// output, ring and decoder; on any failure the movie plays silently (soundTrack -1) and
// nothing of the sound is kept.
std::int32_t ChooseTrack(const MovieFile& file, OpenFlags flags, std::uint32_t id);
void OpenSound(Movie* movie, std::int32_t track, const OpenSettings& settings);

// Settles the open measurements at time now: the caller's time since the last decode
// goes to blitTime, the time since the decode started is recorded as a frame time.
void SettleStatistics(Movie* movie, std::uint32_t now);

// The service work of the sound client: one pump.
void SoundWork(ServiceClient* client, std::uint32_t tick);

// currentFrame is read by the sound service thread.
inline std::uint32_t LoadCurrentFrame(const MovieSchedule& schedule) {
  return std::atomic_ref<std::uint32_t>(const_cast<std::uint32_t&>(schedule.currentFrame))
      .load(std::memory_order_relaxed);
}
inline void StoreCurrentFrame(MovieSchedule& schedule, std::uint32_t frame) {
  std::atomic_ref<std::uint32_t>(schedule.currentFrame).store(frame, std::memory_order_relaxed);
}

// The movie's playing clock now.
inline std::uint32_t PlayingTime(const MovieSchedule& schedule) {
  return schedule.clock.now ? schedule.clock.now(schedule.clock.context) : ReadMilliseconds();
}

// Anchors the playback clock at now (a time of the playing clock).
inline void AnchorClock(MovieSchedule& schedule, std::uint32_t now) {
  schedule.clockBase = now;
  schedule.clockBaseFrame = schedule.framesDecoded - 1;
}

// When the newest decoded frame is due, in milliseconds after the clock's anchor: its
// frame periods since the anchor, scaled by the sound output's speed factor (16.16).
inline std::uint32_t DueTime(const MovieSchedule& schedule, std::uint32_t speedFactor) {
  const std::uint64_t frames = schedule.framesDecoded - schedule.clockBaseFrame;
  const auto period = static_cast<std::uint32_t>(frames * 1000 * schedule.rateDenominator / schedule.rateNumerator);
  return static_cast<std::uint32_t>(std::uint64_t{period} * speedFactor / 65536);
}

// One servicing turn of the reader while the playing thread is in the movie anyway
// (the decode and the copy give it): when frames come through the ring, no fill is
// under way and the ring is below 75 % full, a fill step if the reading lock is free
// at once, else a yield of the processor (unless the movie never sleeps).
void ReaderTurn(Movie* movie);

}  // namespace zarn::movie_detail
