/*
 * Translates between the movie record and the small value structs a player handles. The queries
 * copy fields out of the record's picture, file, schedule and audio parts, so a returned struct is
 * a snapshot that later decoding does not update; only its pointers still lead into the movie's
 * memory. The few commands write fields directly or pass on to the sound output and GoToFrame. No
 * function here takes the movie's locks itself.
 */
#include "core/movie_face.h"

#include "core/frame_schedule.h"
#include "format/format.h"

namespace zarn {

MovieShape ShapeOf(const Movie* movie) {
  if (movie == nullptr) return {};
  return {movie->picture.width, movie->picture.height, movie->openFlags};
}

// Changes only the three figures: no plane is reallocated, and the coded size in file stays as it
// was.
void Reshape(Movie* movie, const MovieShape& shape) {
  if (movie == nullptr) return;
  movie->picture.width = shape.width;
  movie->picture.height = shape.height;
  movie->openFlags = shape.openFlags;
}

MoviePosition PositionOf(const Movie* movie) {
  if (movie == nullptr) return {};
  return {movie->file.frameCount, movie->file.indexedFrames, movie->file.frameIndex != nullptr,
          movie->schedule.currentFrame, movie->schedule.shownFrame};
}

MovieFacts FactsOf(const Movie* movie) {
  MovieFacts facts{};
  // Set before the null return, because a zeroed soundTrack would name track 0.
  facts.soundTrack = -1;
  if (movie == nullptr) return facts;
  const MovieFile& f = movie->file;
  facts.codedWidth = f.frameWidth;
  facts.codedHeight = f.frameHeight;
  // The header's own rate; schedule holds the playback rate, which UseFrameRate can replace.
  facts.rateNumerator = f.headerRateNumerator;
  facts.rateDenominator = f.headerRateDenominator;
  facts.declaredFrames = f.declaredFrames;
  facts.trackCount = f.trackCount;
  if (HasSoundTrack(movie)) {
    const std::int32_t track = movie->audio.soundTrack;
    const std::uint32_t format = f.trackFormats[track];
    facts.soundTrack = track;
    facts.soundTrackId = f.trackIds[track];
    facts.soundRate = TrackSampleRate(format);
    facts.soundChannels = TrackChannels(format);
    facts.soundBits = TrackBits(format);
  }
  return facts;
}

bool FrameIsKey(const Movie* movie, std::uint32_t frame) {
  // Frame 1 is entry 0. The lower bound keeps frame 0 from wrapping to index 0xFFFFFFFF.
  return movie != nullptr && movie->file.frameIndex != nullptr && frame >= 1 && frame <= movie->file.indexedFrames &&
         IsKeyEntry(movie->file.frameIndex[frame - 1]);
}

bool AtLastFrame(const Movie* movie) {
  return movie != nullptr && movie->schedule.currentFrame == movie->file.frameCount;
}

const ChangedRect* ChangedRectsOf(const Movie* movie) {
  return movie != nullptr ? movie->picture.changedRects : nullptr;
}

LumaView NewestLuma(const Movie* movie) {
  if (movie == nullptr) return {};
  // Both sizes are capped by the plane's rows and pitch, so a reader stays inside it.
  const std::uint32_t height =
      movie->file.frameHeight < movie->picture.lumaRows ? movie->file.frameHeight : movie->picture.lumaRows;
  const std::uint32_t width =
      movie->file.frameWidth < movie->picture.lumaPitch ? movie->file.frameWidth : movie->picture.lumaPitch;
  return {movie->picture.planeSets[movie->picture.currentPlaneSet & 1], movie->picture.lumaPitch, width, height};
}

bool SoundPlays(const Movie* movie) { return movie != nullptr && HasSoundTrack(movie) && movie->audio.soundOn != 0; }

void SetSoundVolume(Movie* movie, std::uint32_t volume) {
  if (movie == nullptr || !HasSoundTrack(movie) || movie->audio.sound.ops.SetVolume == nullptr) return;
  movie->audio.sound.ops.SetVolume(&movie->audio.sound, volume);
}

void RestartAtFrame(Movie* movie, std::uint32_t n) {
  if (movie == nullptr) return;
  // Frames count from 1, so 0 matches none; it must be cleared before the jump.
  movie->schedule.decodedFrame = 0;
  GoToFrame(movie, n);
  movie->schedule.clockBase = 0;
}

}  // namespace zarn
