// The public calls of include/zarn/zarn.h that open, describe and play a movie.
#include <cstring>

#include "base/memory.h"
#include "base/open_flags.h"
#include "core/frame_schedule.h"
#include "core/movie.h"
#include "format/format.h"
#include "platform/file.h"
#include "video/plane_set.h"
#include "zarn/zarn.h"

// The public open flags are the library's own bits.
static_assert(ZARN_PRELOAD == zarn::Preload && ZARN_GRAYSCALE == zarn::Grayscale &&
              ZARN_NEVER_SKIP == zarn::NeverSkip && ZARN_HAS_ALPHA == zarn::HasAlpha &&
              ZARN_NO_PREFILL == zarn::NoPrefill && ZARN_NO_THREADS == zarn::NoThreads);
static_assert(ZARN_NOT_SET == zarn::kNotSet);

namespace {

constexpr zarn::OpenFlags kPublicFlags =
    ZARN_PRELOAD | ZARN_GRAYSCALE | ZARN_NEVER_SKIP | ZARN_HAS_ALPHA | ZARN_NO_PREFILL | ZARN_NO_THREADS;

zarn::Movie* Inside(ZarnMovie* movie) { return reinterpret_cast<zarn::Movie*>(movie); }
const zarn::Movie* Inside(const ZarnMovie* movie) { return reinterpret_cast<const zarn::Movie*>(movie); }
ZarnMovie* Outside(zarn::Movie* movie) { return reinterpret_cast<ZarnMovie*>(movie); }

// The open flags of the settings, with their one-shot values handed over.
zarn::OpenFlags PrepareOpen(const ZarnOpenSettings* given) {
  ZarnOpenSettings settings;
  ZarnDefaultOpenSettings(&settings);
  if (given) settings = *given;
  zarn::OpenFlags flags = settings.flags & kPublicFlags;
  flags |= (settings.scalingMode & 7u) << zarn::ScalingModeShift;
  if (settings.frameRateNumerator != ZARN_NOT_SET) {
    zarn::SetPlaybackFrameRate(settings.frameRateNumerator, settings.frameRateDenominator);
    flags |= zarn::UseFrameRate;
  }
  if (settings.trackId != ZARN_NOT_SET) {
    zarn::SetSoundTrackId(settings.trackId);
    flags |= zarn::UseTrack;
  }
  if (settings.readBufferSize != ZARN_NOT_SET) {
    zarn::SetReadBufferSize(settings.readBufferSize);
    flags |= zarn::UseBufferSize;
  }
  if (settings.simulatedReadSpeed != 0) {
    zarn::SetSimulatedReadSpeed(settings.simulatedReadSpeed);
    flags |= zarn::UseReadSpeed;
  }
  return flags;
}

}  // namespace

extern "C" {

#define ZARN_TEXT(x) #x
#define ZARN_VERSION_TEXT(a, b, c) ZARN_TEXT(a) "." ZARN_TEXT(b) "." ZARN_TEXT(c)
const char* ZarnVersion(void) { return ZARN_VERSION_TEXT(ZARN_VERSION_MAJOR, ZARN_VERSION_MINOR, ZARN_VERSION_PATCH); }

void ZarnDefaultOpenSettings(ZarnOpenSettings* settings) {
  if (!settings) return;
  std::memset(settings, 0, sizeof *settings);
  settings->frameRateNumerator = ZARN_NOT_SET;
  settings->trackId = ZARN_NOT_SET;
  settings->readBufferSize = ZARN_NOT_SET;
}

ZarnMovie* ZarnOpenMovie(const char* name, const ZarnOpenSettings* settings) {
  if (!name) {
    zarn::SetLastErrorText("Error opening file.");
    return nullptr;
  }
  return Outside(zarn::OpenMovie(name, PrepareOpen(settings)));
}

ZarnMovie* ZarnOpenMovieAt(const char* name, uint64_t offset, const ZarnOpenSettings* settings) {
  if (!name) {
    zarn::SetLastErrorText("Error opening file.");
    return nullptr;
  }
  zarn::platform::FileHandle handle = zarn::platform::OpenFileForReading(name, zarn::platform::FileSharing::ReadOnly);
  if (handle == zarn::platform::kNoFile || !zarn::platform::SeekFile(handle, offset)) {
    if (handle != zarn::platform::kNoFile) zarn::platform::CloseFile(handle);
    zarn::SetLastErrorText("Error opening file.");
    return nullptr;
  }
  // The movie reads through the handle from where it stands, and takes it over: its
  // reader closes it with the movie.
  zarn::Movie* m = zarn::OpenMovie(&handle, PrepareOpen(settings) | zarn::OpenByHandle);
  if (!m) {
    zarn::platform::CloseFile(handle);
    return nullptr;
  }
  m->reader.handleFromCaller = 0;
  return Outside(m);
}

ZarnMovie* ZarnOpenMovieFromMemory(const void* image, size_t size, const ZarnOpenSettings* settings) {
  if (!image || size > 0xFFFFFFFFu) {
    zarn::SetLastErrorText(image ? "The file is damaged." : "Error opening file.");
    return nullptr;
  }
  const zarn::OpenFlags flags = PrepareOpen(settings) | zarn::FromMemory;
  zarn::SetMemoryImageSize(static_cast<std::uint32_t>(size));
  return Outside(zarn::OpenMovie(image, flags));
}

void ZarnCloseMovie(ZarnMovie* movie) { zarn::CloseMovie(Inside(movie)); }

const char* ZarnGetLastErrorText(void) { return zarn::GetLastErrorText(); }

int ZarnGetMovieInfo(const ZarnMovie* movie, ZarnMovieInfo* info) {
  const zarn::Movie* m = Inside(movie);
  if (!m || !info) return 0;
  std::memset(info, 0, sizeof *info);
  info->width = m->width;
  info->height = m->height;
  info->codedWidth = m->frameWidth;
  info->codedHeight = m->frameHeight;
  const std::uint32_t mode = zarn::ScalingModeOf(m->openFlags);
  info->scalingMode = mode == 0 ? ZARN_SCALE_NONE : mode;
  info->frameCount = m->frameCount;
  info->currentFrame = m->currentFrame == zarn::kNotSet ? 0 : m->currentFrame;
  info->rateNumerator = m->rateNumerator;
  info->rateDenominator = m->rateDenominator;
  info->movieRateNumerator = m->headerRateNumerator;
  info->movieRateDenominator = m->headerRateDenominator;
  info->flags = m->openFlags;
  info->hasAlpha = m->alphaPlanes[0] != nullptr;
  info->grayscale = (m->openFlags & zarn::Grayscale) != 0;
  info->trackCount = m->trackCount;
  info->soundTrack = m->soundTrack;
  info->soundOn = m->soundOn;
  info->paused = m->paused;
  info->memoryUsed = m->memoryUsed;
  return 1;
}

int ZarnGetTrackInfo(const ZarnMovie* movie, uint32_t index, ZarnTrackInfo* info) {
  const zarn::Movie* m = Inside(movie);
  if (!m || !info || index >= m->trackCount) return 0;
  const std::uint32_t format = m->trackFormats[index];
  info->id = m->trackIds[index];
  info->sampleRate = zarn::TrackSampleRate(format);
  info->channels = zarn::TrackChannels(format);
  info->bits = zarn::TrackBits(format);
  info->playable = zarn::TrackPlayable(format) ? 1 : 0;
  info->bufferSize = m->trackBufferSizes[index];
  return 1;
}

uint32_t ZarnShouldWait(ZarnMovie* movie) { return zarn::ShouldWait(Inside(movie)); }
uint32_t ZarnDecodeFrame(ZarnMovie* movie) { return zarn::DecodeFrame(Inside(movie)); }
void ZarnNextFrame(ZarnMovie* movie) { zarn::NextFrame(Inside(movie)); }
void ZarnGoToFrame(ZarnMovie* movie, uint32_t n) { zarn::GoToFrame(Inside(movie), n); }
uint32_t ZarnSetPaused(ZarnMovie* movie, uint32_t pause) { return zarn::SetPaused(Inside(movie), pause); }
uint32_t ZarnSetSoundOn(ZarnMovie* movie, uint32_t on) { return zarn::SetSoundOn(Inside(movie), on); }
void ZarnPumpSound(ZarnMovie* movie) { zarn::PumpSound(Inside(movie)); }

ZarnResult ZarnSeekToFrame(ZarnMovie* movie, uint32_t n) {
  if (!movie) return ZARN_ERROR_INVALID_ARGUMENT;
  return zarn::SeekToFrame(Inside(movie), n) ? ZARN_OK : ZARN_ERROR_READ;
}

ZarnResult ZarnSeekToTime(ZarnMovie* movie, uint64_t milliseconds) {
  if (!movie) return ZARN_ERROR_INVALID_ARGUMENT;
  return ZarnSeekToFrame(movie, zarn::FrameAtTime(Inside(movie), milliseconds));
}

int ZarnGetPicture(const ZarnMovie* movie, ZarnPicture* picture) {
  const zarn::Movie* m = Inside(movie);
  if (!m || !picture) return 0;
  std::memset(picture, 0, sizeof *picture);
  const std::uint32_t set = m->currentPlaneSet & 1;
  const zarn::PlaneSet planes = zarn::PlaneSetAt(m->planeSets[set], m->lumaPitch, m->lumaRows);
  picture->luma = planes.luma;
  if ((m->openFlags & zarn::Grayscale) == 0) {
    // The first chroma plane holds Cr and the second Cb; the early revisions that swap
    // the roles have them the other way round.
    const bool swapped = (m->openFlags & zarn::ChromaSwapped) != 0;
    picture->cr = swapped ? planes.secondChroma : planes.firstChroma;
    picture->cb = swapped ? planes.firstChroma : planes.secondChroma;
  }
  picture->alpha = m->alphaPlanes[0] ? m->alphaPlanes[set] : nullptr;
  picture->lumaPitch = m->lumaPitch;
  picture->chromaPitch = m->chromaPitch;
  picture->width = m->frameWidth;
  picture->height = m->frameHeight;
  const zarn::PlaneGeometry geometry = zarn::PlaneGeometryFor(m->frameWidth, m->frameHeight);
  picture->chromaWidth = geometry.chromaWidth;
  picture->chromaHeight = geometry.chromaHeight;
  picture->frame = m->decodedFrame == zarn::kNotSet ? 0 : m->decodedFrame;
  picture->changedCells = m->changedBlocks;
  picture->changedStride = m->changedBlocksStride;
  picture->changedRows = m->changedBlocksStride ? m->changedBlocksCount / m->changedBlocksStride : 0;
  return 1;
}

}  // extern "C"
