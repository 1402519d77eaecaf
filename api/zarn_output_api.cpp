// The public calls that turn a movie into pixels, rectangles and figures, and the
// program's own sound driver.
#include <cstddef>
#include <cstring>
#include <mutex>

#include "api/public_movie.h"
#include "convert/surface_format.h"
#include "core/accounting.h"
#include "core/copy_to_surface.h"
#include "core/movie.h"
#include "sound/sound_driver.h"
#include "sound/sound_output.h"
#include "zarn/zarn.h"

static_assert(ZARN_COPY_WHOLE_FRAME == zarn::CopyWholeFrame && ZARN_NEVER_SKIP == zarn::CopyNeverSkip &&
              ZARN_GRAYSCALE == zarn::CopyGrayscale);
static_assert(ZARN_BGR24 == zarn::Bgr24 && ZARN_RGBA32 == zarn::Rgba32 && ZARN_RGB466 == zarn::Rgb466 &&
              ZARN_YV12 == zarn::Yv12);
static_assert(ZARN_PRESENT_STRETCHES == zarn::PresentStretches);
static_assert(ZARN_MAX_CHANGED_RECTS == zarn::kMaxChangedRects);

// The public sound output is the library's record, field for field.
#define ZARN_SAME_FIELD(field) \
  static_assert(offsetof(ZarnSoundOutput, field) == offsetof(zarn::SoundOutput, field), #field)
ZARN_SAME_FIELD(size);
#define ZARN_SAME_OPERATION(field) \
  static_assert(offsetof(ZarnSoundOutput, field) == offsetof(zarn::SoundOutput, ops.field), #field)
ZARN_SAME_OPERATION(Ready);
ZARN_SAME_OPERATION(GetWriteRegion);
ZARN_SAME_OPERATION(Commit);
ZARN_SAME_OPERATION(SetVolume);
ZARN_SAME_OPERATION(SetPan);
ZARN_SAME_OPERATION(Pause);
ZARN_SAME_OPERATION(Enable);
ZARN_SAME_OPERATION(Close);
ZARN_SAME_OPERATION(Refresh);
#undef ZARN_SAME_OPERATION
ZARN_SAME_FIELD(coreChunkBytes);
ZARN_SAME_FIELD(underrunFlag);
ZARN_SAME_FIELD(enabled);
ZARN_SAME_FIELD(soundLatency);
ZARN_SAME_FIELD(speedFactor);
ZARN_SAME_FIELD(driverState);
#undef ZARN_SAME_FIELD
static_assert(sizeof(ZarnSoundOutput) == sizeof(zarn::SoundOutput));

namespace zarn::api {

namespace {

ZarnResult Invalid() { return Fail(ZARN_ERROR_INVALID_ARGUMENT); }

// Bytes per pixel of each format (0: a planar one, YV12, whose luma takes one).
constexpr std::uint32_t kPixelBytes[16] = {0, 3, 3, 4, 4, 4, 4, 2, 2, 2, 2, 2, 2, 2, 2, 1};

// Whether the picture, at its size after the scaling mode, fits the destination at
// (x, y): inside its rows and inside |pitch| bytes of each row. The packed 4:2:2
// formats write whole pairs of pixels, so their width counts rounded up to even.
bool FitsDestination(const Movie* m, std::ptrdiff_t pitch, std::uint32_t rows, std::uint32_t x, std::uint32_t y,
                     std::uint32_t format) {
  const std::uint64_t rowBytes = pitch < 0 ? static_cast<std::uint64_t>(-(pitch + 1)) + 1 : static_cast<std::uint64_t>(pitch);
  std::uint64_t width = m->picture.width;
  if (format == ZARN_YUY2 || format == ZARN_UYVY) width = (width + (x & 1) + 1) & ~std::uint64_t{1};
  const std::uint64_t left = format == ZARN_YUY2 || format == ZARN_UYVY ? x & ~1u : x;
  return std::uint64_t{y} + m->picture.height <= rows && (left + width) * kPixelBytes[format] <= rowBytes;
}

// The one public sound driver, reached through the library's own open type. Movies may
// be opened on several threads, so the installation goes under a lock.
struct PublicDriver {
  std::mutex lock;
  ZarnOpenSoundOutput open = nullptr;
  ZarnSoundDriverInstaller installer = nullptr;
  bool answered = false;  // the last installer called gave an open function
};

PublicDriver& Driver() {
  static PublicDriver driver;
  return driver;
}

std::uint32_t OpenThroughPublicDriver(SoundOutput* sound, std::uint32_t rate, std::uint32_t bits,
                                      std::uint32_t channels, std::uint32_t movieFlags, std::uint32_t totalBytes) {
  ZarnOpenSoundOutput open = nullptr;
  {
    const std::lock_guard<std::mutex> hold(Driver().lock);
    open = Driver().open;
  }
  if (!open) return 0;
  sound->size = sizeof(SoundOutput);
  return open(reinterpret_cast<ZarnSoundOutput*>(sound), rate, bits, channels, movieFlags, totalBytes);
}

// The library's installer for the public one (called with the lock held).
OpenSoundOutputFn InstallPublicDriver(void* argument) {
  PublicDriver& d = Driver();
  const ZarnOpenSoundOutput open = d.installer ? d.installer(argument) : nullptr;
  if (!open) return nullptr;
  d.open = open;
  d.answered = true;
  return OpenThroughPublicDriver;
}

}  // namespace

}  // namespace zarn::api

using namespace zarn::api;

extern "C" {

ZarnResult ZarnCopyToSurface(ZarnMovie* movie, void* destination, ptrdiff_t pitch, uint32_t destinationRows,
                             uint32_t x, uint32_t y, uint32_t flags) {
  zarn::Movie* m = Inside(movie);
  const std::uint32_t format = flags & 15u;
  if (!m || !destination || format == 0) return Invalid();
  if (!FitsDestination(m, pitch, destinationRows, x, y, format)) {
    return Fail(ZARN_ERROR_INVALID_ARGUMENT, "The picture does not fit the destination there.");
  }
  const int late = zarn::CopyToSurface(m, destination, pitch, destinationRows, x, y, flags);
  if (!late) return ZARN_OK;
  return m->picture.copySkipped ? ZARN_SKIPPED : ZARN_LATE;
}

uint32_t ZarnGetChangedRects(ZarnMovie* movie, uint32_t displayFlags, ZarnRect* rects) {
  zarn::Movie* m = Inside(movie);
  if (!m) return 0;
  const std::uint32_t count = zarn::GetChangedRects(m, displayFlags & zarn::PresentStretches);
  if (rects) {
    for (std::uint32_t i = 0; i < count && i < zarn::kMaxChangedRects; ++i) {
      rects[i] = {m->picture.changedRects[i].x, m->picture.changedRects[i].y, m->picture.changedRects[i].width,
                  m->picture.changedRects[i].height};
    }
  }
  return count;
}

ZarnResult ZarnGetSummary(ZarnMovie* movie, ZarnPlaybackSummary* summary) {
  zarn::Movie* m = Inside(movie);
  if (!m || !RecordIsWhole(summary)) return Invalid();
  zarn::PlaybackSummary s{};
  zarn::GetSummary(m, &s);
  const ZarnPlaybackSummary out = {
      sizeof(ZarnPlaybackSummary), s.width, s.height, s.totalTime, s.movieRateNumerator, s.movieRateDenominator,
      s.playRateNumerator, s.playRateDenominator, s.openTime, s.frameCount, s.framesPlayed, s.skippedFrames,
      s.skippedCopies, s.soundSkips, s.blitTime, s.readTime, s.videoTime, s.audioTime, s.idleReadTime,
      s.backgroundReadTime, s.deviceSpeed, s.slowestTime, s.secondSlowestTime, s.slowestFrame,
      s.secondSlowestFrame, s.averageDataRate, s.averageFrameSize, s.memoryUsed, s.inputMemory,
      s.highestInputMemory, s.peakRate, s.peakFrame};
  WriteRecord(summary, out);
  return ZARN_OK;
}

ZarnResult ZarnGetRealtimeStats(ZarnMovie* movie, ZarnRealtimeStats* stats, uint32_t window) {
  zarn::Movie* m = Inside(movie);
  if (!m || !RecordIsWhole(stats)) return Invalid();
  zarn::RealtimeStats r{};
  zarn::GetRealtimeStats(m, &r, window);
  const ZarnRealtimeStats out = {sizeof(ZarnRealtimeStats), r.frame, r.playRateNumerator, r.playRateDenominator,
                                 r.window, r.elapsed, r.videoTime, r.audioTime, r.readTime, r.idleReadTime,
                                 r.backgroundReadTime, r.blitTime, r.fillTarget, r.buffered, r.dataRate};
  WriteRecord(stats, out);
  return ZARN_OK;
}

ZarnResult ZarnInstallSoundDriver(ZarnSoundDriverInstaller installer, void* argument) {
  if (!installer) return Invalid();
  PublicDriver& d = Driver();
  const std::lock_guard<std::mutex> hold(d.lock);
  // The library sees one installer for every public driver; the replacement rule for
  // a different public installer is applied here, with the library's count of outputs.
  if (d.installer && installer != d.installer && zarn::OpenedSoundOutputCount() > 0) {
    return Fail(ZARN_ERROR_REFUSED, "A sound output was opened already: the driver cannot change.");
  }
  const ZarnSoundDriverInstaller previous = d.installer;
  d.installer = installer;
  d.answered = false;
  const std::uint32_t installed = zarn::InstallSoundDriver(InstallPublicDriver, argument);
  if (!d.answered) d.installer = previous;
  if (!d.answered) return Fail(ZARN_ERROR_REFUSED, "The sound driver cannot work.");
  return installed != 0 && zarn::InstalledSoundOutput() == OpenThroughPublicDriver
             ? ZARN_OK
             : Fail(ZARN_ERROR_REFUSED, "Another sound driver is installed.");
}

void ZarnRaiseUnderrun(ZarnSoundOutput* sound) {
  if (sound) zarn::RaiseUnderrun(reinterpret_cast<zarn::SoundOutput*>(sound));
}

}  // extern "C"
