#include "core/copy_to_surface.h"

#include "base/milli_timer.h"
#include "convert/convert_picture.h"
#include "core/movie.h"
#include "core/movie_internal.h"

namespace zarn {

namespace {

// The lateness rule; true when the conversion is to be skipped. *late is the result.
// It runs only while a sound track plays at a frame rate and the movie is not paused.
// A copy late by more than the skip tolerance counts; at most three in a row are
// skipped (the fourth converts and starts the count again), and none with NeverSkip.
// A skipped copy leaves copySkipped set, so that the next frame advance keeps the
// changed cells for the next conversion that runs.
bool SkipAsLate(Movie* m, CopyFlags flags, int* late) {
  *late = 0;
  if (!HasSoundTrack(m) || m->schedule.rateNumerator == 0 || m->schedule.paused) {
    m->picture.copySkipped = 0;
    return false;
  }
  const std::uint32_t now = movie_detail::PlayingTime(m->schedule);
  if (m->schedule.clockBase == 0) movie_detail::AnchorClock(m->schedule, now);
  const std::uint32_t due = movie_detail::DueTime(m->schedule, m->audio.sound.speedFactor);
  const std::uint32_t elapsed = now - m->schedule.clockSkew - m->schedule.clockBase;
  if (elapsed < due) {
    m->picture.copySkipped = 0;
    return false;
  }
  if (elapsed - due <= m->schedule.skipTolerance) {
    m->picture.lateCopies = 0;
    m->picture.copySkipped = 0;
    return false;
  }
  m->picture.lateCopies += 1;
  m->picture.copySkipped = 0;
  if (m->picture.lateCopies > 3) {  // never more than three skipped in a row
    m->picture.lateCopies = 0;
    return false;
  }
  *late = 1;
  if ((flags & CopyNeverSkip) || (m->openFlags & NeverSkip)) return false;
  m->picture.copySkipped = 1;
  m->accounts.skippedCopies += 1;
  return true;
}

// The movie's current picture, as the conversion reads it.
Picture CurrentPicture(const Movie* m) {
  Picture p{};
  p.planeSet = m->picture.planeSets[m->picture.currentPlaneSet & 1];
  p.lumaPitch = m->picture.lumaPitch;
  p.lumaRows = m->picture.lumaRows;
  p.width = m->file.frameWidth;
  p.height = m->file.frameHeight;
  p.alphaPlane = m->picture.alphaPlanes[0] ? m->picture.alphaPlanes[m->picture.currentPlaneSet & 1] : nullptr;
  p.changedMap = m->picture.changedBlocks;
  p.mapStride = m->picture.changedBlocksStride;
  p.mapCount = m->picture.changedBlocksCount;
  p.pictureFlags = m->openFlags & PictureCopyBits;
  return p;
}

}  // namespace

int CopyToSurface(Movie* movie, void* destination, std::ptrdiff_t pitch, std::uint32_t destinationRows,
                  std::uint32_t x, std::uint32_t y, CopyFlags flags) {
  if (!movie || !destination) return 0;
  Movie* m = movie;
  flags |= m->openFlags & PictureCopyBits;  // scaling mode, gray, chroma exchange
  PrepareConversion(m->picture.conversion, flags);
  m->reading.reader.ownerBusy.store(1);

  int late = 0;
  if (SkipAsLate(m, flags, &late)) {
    m->reading.reader.ownerBusy.store(0);
    return 1;
  }
  movie_detail::ReaderTurn(m);
  m->picture.lastCopyFlags = flags;
  ConvertPicture(m->picture.conversion, CurrentPicture(m), destination, pitch, destinationRows, x, y, flags);
  m->reading.reader.ownerBusy.store(0);
  return late;
}

}  // namespace zarn
