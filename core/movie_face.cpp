#include "core/movie_face.h"

#include "core/frame_schedule.h"
#include "format/format.h"

namespace zarn {

MovieShape ShapeOf(const Movie* movie) {
  if (movie == nullptr) return {};
  return {movie->width, movie->height, movie->openFlags};
}

void Reshape(Movie* movie, const MovieShape& shape) {
  if (movie == nullptr) return;
  movie->width = shape.width;
  movie->height = shape.height;
  movie->openFlags = shape.openFlags;
}

MoviePosition PositionOf(const Movie* movie) {
  if (movie == nullptr) return {};
  return {movie->frameCount, movie->indexedFrames, movie->frameIndex != nullptr, movie->currentFrame,
          movie->shownFrame};
}

bool FrameIsKey(const Movie* movie, std::uint32_t frame) {
  return movie != nullptr && movie->frameIndex != nullptr && frame >= 1 && frame <= movie->indexedFrames &&
         IsKeyEntry(movie->frameIndex[frame - 1]);
}

bool AtLastFrame(const Movie* movie) { return movie != nullptr && movie->currentFrame == movie->frameCount; }

const ChangedRect* ChangedRectsOf(const Movie* movie) { return movie != nullptr ? movie->changedRects : nullptr; }

LumaView NewestLuma(const Movie* movie) {
  if (movie == nullptr) return {};
  const std::uint32_t height = movie->frameHeight < movie->lumaRows ? movie->frameHeight : movie->lumaRows;
  const std::uint32_t width = movie->frameWidth < movie->lumaPitch ? movie->frameWidth : movie->lumaPitch;
  return {movie->planeSets[movie->currentPlaneSet & 1], movie->lumaPitch, width, height};
}

bool SoundPlays(const Movie* movie) { return movie != nullptr && HasSoundTrack(movie) && movie->soundOn != 0; }

void SetSoundVolume(Movie* movie, std::uint32_t volume) {
  if (movie == nullptr || !HasSoundTrack(movie) || movie->sound.ops.SetVolume == nullptr) return;
  movie->sound.ops.SetVolume(&movie->sound, volume);
}

void RestartAtFrame(Movie* movie, std::uint32_t n) {
  if (movie == nullptr) return;
  movie->decodedFrame = 0;
  GoToFrame(movie, n);
  movie->clockBase = 0;
}

}  // namespace zarn
