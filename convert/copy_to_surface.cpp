/*
 * Converts the movie's current decoded picture into a caller's pixel buffer, unless playback is
 * late enough to drop it. CopyToSurface prepares the colour tables, applies the lateness rule,
 * gives the stream reader a turn, then picks a converter family and either its whole-rectangle or
 * its changed-cell entry. The clock base and the late count live in the movie, so the outcome of
 * one call depends on the calls before it. The reader's ownerBusy flag is raised before the
 * lateness check, and both later returns have to lower it.
 */
#include "convert/copy_to_surface.h"

#include <cstring>

#include "convert/colour_tables.h"
#include "convert/conversion_context.h"
#include "convert/converter_family.h"
#include "convert/cursor_moves.h"
#include "base/milli_timer.h"
#include "core/movie.h"
#include "io/service.h"
#include "io/stream_reader.h"
#include "platform/threads.h"

namespace zarn {

namespace {

// The family of each RGB or packed format, without and with the movie's alpha planes.
struct FormatFamilies {
  FamilyIndex plain;
  FamilyIndex withAlpha;
};

// Indexed by format - 1. Only formats 5 to 8 change family when the movie has alpha planes.
// Formats 7 to 12 share Family16 in the plain column, so the family alone does not tell them
// apart; CopyToSurface also hands the format to PrepareColourTables.
constexpr FormatFamilies kDispatch[15] = {
    {Family24, Family24},                           // 1 Bgr24
    {Family24Reversed, Family24Reversed},           // 2 Rgb24
    {Family32, Family32},                           // 3 Bgrx32
    {Family32Reversed, Family32Reversed},           // 4 Rgbx32
    {Family32, Family32Alpha},                      // 5 Bgra32
    {Family32Reversed, Family32ReversedAlpha},      // 6 Rgba32
    {Family16, FamilyArgb4444},                     // 7 Argb4444
    {Family16, FamilyArgb1555},                     // 8 Argb1555
    {Family16, Family16},                           // 9 Rgb555
    {Family16, Family16},                           // 10 Rgb565
    {Family16, Family16},                           // 11 Rgb556
    {Family16, Family16},                           // 12 Rgb466
    {FamilyYuy2, FamilyYuy2},                       // 13 Yuy2
    {FamilyUyvy, FamilyUyvy},                       // 14 Uyvy
    {Family16, Family16},                           // 15 Yv12 has its own converter
};

constexpr std::uint32_t kMovieCopyBits = 0x70030000u;  // scaling mode, gray, chroma exchange

// The lateness rule; true when the conversion is to be skipped. *late is the result.
bool SkipAsLate(Movie* m, CopyFlags flags, int* late) {
  *late = 0;
  if (!HasSoundTrack(m) || m->rateNumerator == 0 || m->paused) {
    m->copySkipped = 0;
    return false;
  }
  const std::uint32_t now = ReadMilliseconds();
  // Starting the clock one frame back makes the first due time one frame long instead of zero: 40
  // ms at 25 frames a second and unscaled speed.
  if (m->clockBase == 0) {
    m->clockBase = now;
    m->clockBaseFrame = m->framesDecoded - 1;
  }
  // Due time in milliseconds: 50 frames at a rate of 25/1 give 50000 * 1 / 25 = 2000, and a
  // speedFactor of 32768 (65536 leaves the time unscaled) halves that to 1000.
  const std::uint32_t frames = (m->framesDecoded - m->clockBaseFrame) * 1000u;
  const std::uint32_t plain = static_cast<std::uint32_t>(std::uint64_t{frames} * m->rateDenominator / m->rateNumerator);
  const std::uint32_t due = static_cast<std::uint32_t>(std::uint64_t{plain} * m->sound.speedFactor / 65536);
  const std::uint32_t elapsed = now - m->clockSkew - m->clockBase;
  // An early picture is converted without clearing lateCopies, unlike one that is late but within
  // the tolerance.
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
  // The fourth late picture is converted and reported as on time, because *late is still 0 here.
  if (m->lateCopies > 3) {  // never more than three skipped in a row
    m->lateCopies = 0;
    return false;
  }
  *late = 1;
  // With either flag the picture is still converted, but the caller is told it was late and
  // lateCopies has counted it.
  if ((flags & CopyNeverSkip) || (m->openFlags & NeverSkip)) return false;
  m->copySkipped = 1;
  m->skippedCopies += 1;
  return true;
}

// One servicing turn of the reader while the playing thread is here anyway.
void ReaderTurn(Movie* m) {
  StreamReader& r = m->reader;
  if (!ReadsThroughRing(m) || r.busyFilling.load() != 0 || !r.FillStep) return;
  if (FillPercent(r) >= 75) return;
  // A try-lock does not wait for the I/O client. If the lock is held elsewhere, the time slice is
  // given up instead, unless the movie runs without threads.
  if (TryLockClient(&m->ioClient)) {
    r.FillStep(&r);
    UnlockClient(&m->ioClient);
  } else if ((m->openFlags & NoThreads) == 0) {
    platform::SleepMilliseconds(0);
  }
}

bool EveryCellChanged(const Movie* m) {
  if (!m->changedBlocks) return true;
  // Searches one byte past the cells, so the map needs a readable 0 there. If that byte is the
  // first zero found, every cell is marked; an unmarked cell is found sooner.
  const void* zero = std::memchr(m->changedBlocks, 0, std::size_t{m->changedBlocksCount} + 1);
  return zero == m->changedBlocks + m->changedBlocksCount;
}

}  // namespace

int CopyToSurface(Movie* movie, void* destination, std::ptrdiff_t pitch, std::uint32_t destinationRows,
                  std::uint32_t x, std::uint32_t y, CopyFlags flags) {
  if (!movie || !destination) return 0;
  Movie* m = movie;
  flags |= m->openFlags & kMovieCopyBits;
  const std::uint32_t format = flags & SurfaceFormatMask;
  ConversionContext& context = DefaultConversionContext();
  PrepareColourTables(context, format);
  m->reader.ownerBusy.store(1);

  std::uint8_t* dest = static_cast<std::uint8_t*>(destination);
  if (pitch < 0) {
    // Finds row y of a bottom-up buffer: with 480 rows, y 10 and pitch -640 this moves 469 * 640
    // bytes forward. The move already contains y, which is why y then becomes 0.
    dest = MoveBy(dest, -pitch * (static_cast<std::ptrdiff_t>(destinationRows) - static_cast<std::ptrdiff_t>(y) - 1));
    y = 0;
  }

  int late = 0;
  if (SkipAsLate(m, flags, &late)) {
    m->reader.ownerBusy.store(0);
    return 1;
  }
  ReaderTurn(m);
  m->lastCopyFlags = flags;

  const std::uint8_t* planeSet = m->planeSets[m->currentPlaneSet & 1];
  const std::uint8_t* alpha = m->alphaPlanes[0] ? m->alphaPlanes[m->currentPlaneSet & 1] : nullptr;
  // A picture that does not fit its planes (or a map too narrow for it) is not read.
  const bool fits = planeSet && m->frameWidth <= m->lumaPitch && m->frameHeight <= m->lumaRows &&
                    m->lumaPitch % 16 == 0 && m->lumaRows % 16 == 0;
  if (fits && format >= 1 && format <= 15) {
    const std::uint32_t w = m->frameWidth, h = m->frameHeight;
    if (format == Yv12) {
      ConvertFrameYv12(dest, x, y, pitch, destinationRows, planeSet, 0, 0, w, h, m->lumaPitch, m->lumaRows, flags);
    } else {
      const FamilyEntries& e = familyEntries[alpha ? kDispatch[format - 1].withAlpha : kDispatch[format - 1].plain];
      const std::uint32_t mapStride = m->lumaPitch / 16;
      // The map holds one byte per 16x16 cell: planes of 720 x 480 need a stride of 45 and at
      // least 45 * 30 = 1350 cells.
      const bool mapUsable = m->changedBlocks && m->changedBlocksStride == mapStride &&
                             m->changedBlocksCount >= mapStride * (m->lumaRows / 16);
      if ((flags & CopyWholeFrame) || !mapUsable || EveryCellChanged(m)) {
        e.convertFrame(context, dest, x, y, pitch, planeSet, 0, 0, w, h, m->lumaPitch, m->lumaRows, flags, alpha);
      } else {
        e.convertChangedBlocks(context, dest, x, y, pitch, m->changedBlocks, mapStride, planeSet, w, h, m->lumaPitch,
                               m->lumaRows, flags, alpha);
      }
    }
  }
  m->reader.ownerBusy.store(0);
  // A skipped picture returns 1 as well, so only copySkipped tells it from one converted late.
  return late;
}

}  // namespace zarn
