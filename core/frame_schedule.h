// Moving a Movie through time: loading a frame's packet, decoding it (audio into the
// sound ring, picture into the next plane set), telling whether the next frame is due,
// stepping on, pausing, and keeping the sound output fed.
//
// The caller's order for each frame: ShouldWait until it answers 0, then DecodeFrame,
// convert and present the picture, then NextFrame. OpenMovie has already gone to frame
// 1. Every operation accepts a null movie and then does nothing. All of them run on the
// playing thread; PumpSound also runs on the sound service thread.
#pragma once
#include <cstdint>

#include "base/milli_timer.h"
#include "core/movie.h"

namespace zarn {

// Loads the packet of frame n (1-based; 0 is taken as 1, numbers past the last frame
// as the last frame). Going to frame 1 restarts the sound ring and the clock.
void GoToFrame(Movie* movie, std::uint32_t n);
// Decodes the loaded frame: its sound into the sound ring, its picture into the next
// plane set. 0 when done or nothing to do (the frame was decoded already), 1 once the
// stream has ended (nothing is decoded then).
std::uint32_t DecodeFrame(Movie* movie);
// 1 while the next frame is not due yet, 0 when it is to be decoded now.
std::uint32_t ShouldWait(Movie* movie);
// After ShouldWait answered 1: the milliseconds the playing thread may wait before it
// asks again, until the next frame is due by the clock as it runs now (no longer than
// the sound output and the read-ahead ring can go unfed when no service thread feeds
// them); 0 when it should ask at once, kWaitForMessages when only the viewer can move
// the movie on (paused, sound switched off). Asking earlier does no harm.
inline constexpr std::uint32_t kWaitForMessages = 0xFFFFFFFFu;
std::uint32_t MillisecondsToWait(const Movie* movie);
// Steps to the next frame (after the last, back to frame 1), re-priming the sound
// after an underrun.
void NextFrame(Movie* movie);
// 1 pauses, 0 resumes (the clock starts afresh); answers the new pause state.
std::uint32_t SetPaused(Movie* movie, std::uint32_t pause);
// 1 switches the sound output on, 0 off; answers the output's answer (0 = off).
std::uint32_t SetSoundOn(Movie* movie, std::uint32_t on);
// Moves sound from the ring into the output while it is ready; skips the turn when
// the sound lock is busy.
void PumpSound(Movie* movie);

// Puts the movie exactly on frame n (1-based; 0 is taken as 1, numbers past the last
// frame as the last frame): the pictures from the key frame at or before n are decoded
// on to n (from the picture shown now instead, when that lies between them), frame n is
// loaded and decoded as DecodeFrame does, and its whole picture counts as changed for
// the next conversion and GetChangedRects. The sound ring starts afresh with frame n's
// sound (after the usual lead of silence when sound plays), decoded as a stream's
// first, and the clock restarts, so
// frame n + 1 is due one frame period after the seek. The picture is the one playing
// shows for every movie whose pictures rest on the one before them (all that our
// encoder writes); blocks that leave the older picture's area in place rest on the
// picture two frames back, and are rebuilt from the pictures decoded on the way. False,
// and nothing changed, for a null movie or one whose reader has ended.
bool SeekToFrame(Movie* movie, std::uint32_t n);
// The frame shown at `milliseconds` of the movie's own time (at its own rate; frame 1
// starts at 0), as SeekToFrame puts it.
std::uint32_t FrameAtTime(const Movie* movie, std::uint64_t milliseconds);
// The time frame n (1-based) starts at, in milliseconds of the movie's own time: the
// first millisecond FrameAtTime puts on it. 0 for a null movie or one without a rate.
std::uint64_t FrameStartTime(const Movie* movie, std::uint32_t n);
// The movie's length at its own rate, in milliseconds (at most 2^32 - 1).
std::uint32_t MovieDuration(const Movie* movie);

}  // namespace zarn
