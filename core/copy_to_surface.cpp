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
  if (!HasSoundTrack(m) || m->rateNumerator == 0 || m->paused) {
    m->copySkipped = 0;
    return false;
  }
  const std::uint32_t now = movie_detail::PlayingTime(m);
  if (!m->clockAnchored) movie_detail::AnchorClock(m, now);
  const std::uint32_t due = movie_detail::DueTime(m);
  const std::uint32_t elapsed = now - m->clockSkew - m->clockBase;
  if (elapsed < due) {
    m->copySkipped = 0;
    return false;
  }
  if (elapsed - due <= m->skipTolerance) {
    m->lateCopies = 0;
    m->copySkipped = 0;
    return false;
  }
  m->lateCopies += 1;
  m->copySkipped = 0;
  if (m->lateCopies > 3) {  // never more than three skipped in a row
    m->lateCopies = 0;
    return false;
  }
  *late = 1;
  if ((flags & CopyNeverSkip) || (m->openFlags & NeverSkip)) return false;
  m->copySkipped = 1;
  m->skippedCopies += 1;
  return true;
}

// The movie's current picture, as the conversion reads it.
Picture CurrentPicture(const Movie* m) {
  Picture p{};
  p.planeSet = m->planeSets[m->currentPlaneSet & 1];
  p.lumaPitch = m->lumaPitch;
  p.lumaRows = m->lumaRows;
  p.width = m->frameWidth;
  p.height = m->frameHeight;
  p.alphaPlane = m->alphaPlanes[0] ? m->alphaPlanes[m->currentPlaneSet & 1] : nullptr;
  p.changedMap = m->changedBlocks;
  p.mapStride = m->changedBlocksStride;
  p.mapCount = m->changedBlocksCount;
  p.pictureFlags = m->openFlags & PictureCopyBits;
  return p;
}

}  // namespace

int CopyToSurface(Movie* movie, void* destination, std::ptrdiff_t pitch, std::uint32_t destinationRows,
                  std::uint32_t x, std::uint32_t y, CopyFlags flags) {
  if (!movie || !destination) return 0;
  Movie* m = movie;
  flags |= m->openFlags & PictureCopyBits;  // scaling mode, gray, chroma exchange
  PrepareConversion(m->conversion, flags);
  m->reader.ownerBusy.store(1);

  int late = 0;
  if (SkipAsLate(m, flags, &late)) {
    m->reader.ownerBusy.store(0);
    return 1;
  }
  movie_detail::ReaderTurn(m);
  m->lastCopyFlags = flags;
  ConvertPicture(m->conversion, CurrentPicture(m), destination, pitch, destinationRows, x, y, flags);
  m->reader.ownerBusy.store(0);
  return late;
}

}  // namespace zarn
