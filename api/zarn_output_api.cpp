// The public calls of include/zarn/zarn.h that turn a movie into pixels, rectangles,
// figures and sound.
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "core/copy_to_surface.h"
#include "convert/surface_format.h"
#include "core/accounting.h"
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

namespace {

zarn::Movie* Inside(ZarnMovie* movie) { return reinterpret_cast<zarn::Movie*>(movie); }

// The one public driver: its open function, reached through the library's own type.
ZarnOpenSoundOutput publicOpen = nullptr;
ZarnSoundDriverInstaller publicInstaller = nullptr;
bool publicAnswered = false;  // the last public installer gave an open function

// The movie whose output this is: the core opens every output in the movie's own record.
const zarn::Movie* MovieOfOutput(const zarn::SoundOutput* sound) {
  static_assert(std::is_standard_layout_v<zarn::Movie>);
  return reinterpret_cast<const zarn::Movie*>(reinterpret_cast<const unsigned char*>(sound) -
                                              offsetof(zarn::Movie, sound));
}

// A public driver's open is given the movie, which it may ask for its length itself.
std::uint32_t OpenThroughPublicDriver(zarn::SoundOutput* sound, std::uint32_t rate, std::uint32_t bits,
                                      std::uint32_t channels, std::uint32_t movieFlags, std::uint32_t) {
  if (!publicOpen) return 0;
  return publicOpen(reinterpret_cast<ZarnSoundOutput*>(sound), rate, bits, channels, movieFlags,
                    reinterpret_cast<const ZarnMovie*>(MovieOfOutput(sound)));
}

// The library's installer for the public one: the argument is the public installer's.
zarn::OpenSoundOutputFn InstallPublicDriver(void* argument) {
  const ZarnOpenSoundOutput open = publicInstaller ? publicInstaller(argument) : nullptr;
  if (!open) return nullptr;
  publicOpen = open;
  publicAnswered = true;
  return OpenThroughPublicDriver;
}

}  // namespace

extern "C" {

int ZarnCopyToSurface(ZarnMovie* movie, void* destination, ptrdiff_t pitch, uint32_t destinationRows, uint32_t x,
                      uint32_t y, uint32_t flags) {
  return zarn::CopyToSurface(Inside(movie), destination, pitch, destinationRows, x, y, flags);
}

uint32_t ZarnGetChangedRects(ZarnMovie* movie, uint32_t displayFlags, ZarnRect* rects) {
  zarn::Movie* m = Inside(movie);
  if (!m) return 0;
  const std::uint32_t count = zarn::GetChangedRects(m, displayFlags & zarn::PresentStretches);
  if (rects) {
    for (std::uint32_t i = 0; i < count && i < zarn::kMaxChangedRects; ++i) {
      rects[i] = {m->changedRects[i].x, m->changedRects[i].y, m->changedRects[i].width, m->changedRects[i].height};
    }
  }
  return count;
}

int ZarnGetSummary(ZarnMovie* movie, ZarnPlaybackSummary* summary) {
  if (!movie || !summary) return 0;
  zarn::PlaybackSummary s{};
  zarn::GetSummary(Inside(movie), &s);
  *summary = {s.width,         s.height,          s.totalTime,     s.movieRateNumerator,
              s.movieRateDenominator, s.playRateNumerator, s.playRateDenominator, s.openTime,
              s.frameCount,    s.framesPlayed,    s.skippedFrames, s.skippedCopies,
              s.soundSkips,    s.blitTime,        s.readTime,      s.videoTime,
              s.audioTime,     s.idleReadTime,    s.backgroundReadTime, s.deviceSpeed,
              s.slowestTime,   s.secondSlowestTime, s.slowestFrame, s.secondSlowestFrame,
              s.averageDataRate, s.averageFrameSize, s.memoryUsed, s.inputMemory,
              s.highestInputMemory, s.peakRate,   s.peakFrame};
  return 1;
}

int ZarnGetRealtimeStats(ZarnMovie* movie, ZarnRealtimeStats* stats, uint32_t window) {
  if (!movie || !stats) return 0;
  zarn::RealtimeStats r{};
  zarn::GetRealtimeStats(Inside(movie), &r, window);
  *stats = {r.frame,        r.playRateNumerator, r.playRateDenominator, r.window,
            r.elapsed,      r.videoTime,         r.audioTime,           r.readTime,
            r.idleReadTime, r.backgroundReadTime, r.blitTime,           r.fillTarget,
            r.buffered,     r.dataRate};
  return 1;
}

int ZarnInstallSoundDriver(ZarnSoundDriverInstaller installer, void* argument) {
  if (!installer) return 0;
  // The library sees one installer for every public driver; the replacement rule for
  // a different public installer is applied here, with the library's count of outputs.
  if (publicInstaller && installer != publicInstaller && zarn::OpenedSoundOutputCount() > 0) return 0;
  const ZarnSoundDriverInstaller previous = publicInstaller;
  publicInstaller = installer;
  publicAnswered = false;
  const std::uint32_t installed = zarn::InstallSoundDriver(InstallPublicDriver, argument);
  if (!publicAnswered) publicInstaller = previous;
  return installed != 0 && zarn::InstalledSoundOutput() == OpenThroughPublicDriver;
}

}  // extern "C"
