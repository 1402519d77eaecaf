// The movie as the player sees it: the few facts and moves it needs beside the frame
// operations (frame_schedule.h), the accounting (accounting.h) and the copy
// (copy_to_surface.h), so that it never reads the record's fields. Every function
// accepts a null movie and then answers nothing (zero, null, false).
#pragma once
#include <cstdint>

#include "base/open_flags.h"
#include "core/movie.h"

namespace zarn {

// The picture size after the scaling mode and the working flags.
struct MovieShape {
  std::uint32_t width, height;
  OpenFlags openFlags;
};
MovieShape ShapeOf(const Movie* movie);
// Gives the movie another shape to convert at: a doubling of its picture made by the
// converters, with its scaling mode in the working flags.
void Reshape(Movie* movie, const MovieShape& shape);

// Where the movie is: its frames by the header and by the index (indexed: it has its
// index), the frame whose packet is loaded and the frame shown.
struct MoviePosition {
  std::uint32_t frameCount;
  std::uint32_t indexedFrames;
  bool indexed;
  std::uint32_t currentFrame;
  std::uint32_t shownFrame;
};
MoviePosition PositionOf(const Movie* movie);
// What the viewer is told of the movie: its coded picture and its own rate, the frames
// its header declares (more than the position's frameCount for a file cut short that
// was salvaged), its tracks and the one that plays (soundTrack -1: none; then the
// sound's figures are 0).
struct MovieFacts {
  std::uint32_t codedWidth, codedHeight;
  std::uint32_t rateNumerator, rateDenominator;
  std::uint32_t declaredFrames;
  std::uint32_t trackCount;
  std::int32_t soundTrack;
  std::uint32_t soundTrackId, soundRate, soundChannels, soundBits;
};
MovieFacts FactsOf(const Movie* movie);

// Whether frame (1-based, listed by the index) is a key frame.
bool FrameIsKey(const Movie* movie, std::uint32_t frame);
// Whether the loaded frame is the movie's last (by its header's count).
bool AtLastFrame(const Movie* movie);

// The rectangles GetChangedRects worked out for the current picture.
const ChangedRect* ChangedRectsOf(const Movie* movie);

// The luma plane of the newest picture: its first byte, bytes a row, and the coded
// picture's size in it.
struct LumaView {
  const std::uint8_t* luma;
  std::uint32_t pitch;
  std::uint32_t width, height;
};
LumaView NewestLuma(const Movie* movie);

// Whether the movie plays a sound track and its output is on now.
bool SoundPlays(const Movie* movie);
// Sets the sound output's volume (0 to 65535) where the movie has one that takes it.
void SetSoundVolume(Movie* movie, std::uint32_t volume);

// Goes to frame n (as GoToFrame) so that it is decoded anew even when it is the frame
// decoded last, and the clock starts afresh from it.
void RestartAtFrame(Movie* movie, std::uint32_t n);

}  // namespace zarn
