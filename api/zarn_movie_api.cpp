// The public calls that describe a movie, move it through its frames and show its
// newest picture.
#include "api/public_movie.h"
#include "api/pull_sound.h"
#include "base/open_flags.h"
#include "core/frame_schedule.h"
#include "core/movie.h"
#include "format/format.h"
#include "video/plane_set.h"
#include "zarn/zarn.h"

namespace zarn::api {

namespace {

// The public open flags a movie's working flags hold.
constexpr std::uint32_t kPublicFlags =
    ZARN_PRELOAD | ZARN_GRAYSCALE | ZARN_NEVER_SKIP | ZARN_HAS_ALPHA | ZARN_NO_PREFILL | ZARN_NO_THREADS;

// Only the bits in kPublicFlags pass straight through, so the scaling mode and the library's
// internal bits stay hidden. The as-fast-as-possible flag has no bit of its own among the working
// flags: PrepareOpen turns it into a frame rate of 0, and it is read back here from the schedule's
// numerator.
std::uint32_t PublicFlags(const Movie* m) {
  std::uint32_t flags = m->openFlags & kPublicFlags;
  if (m->schedule.rateNumerator == 0) flags |= ZARN_AS_FAST_AS_POSSIBLE;
  return flags;
}

ZarnResult Invalid() { return Fail(ZARN_ERROR_INVALID_ARGUMENT); }

}  // namespace

}  // namespace zarn::api

using namespace zarn::api;

extern "C" {

// Everything is gathered in a local record and copied out at the end, so a refused call leaves the
// program's record untouched.
ZarnResult ZarnGetMovieInfo(const ZarnMovie* movie, ZarnMovieInfo* info) {
  const zarn::Movie* m = Inside(movie);
  if (!m || !RecordIsWhole(info)) return Invalid();
  ZarnMovieInfo out = ZARN_INIT(ZarnMovieInfo);
  out.width = m->picture.width;
  out.height = m->picture.height;
  out.codedWidth = m->file.frameWidth;
  out.codedHeight = m->file.frameHeight;
  // The working flags hold 0 when no scaling mode was set; the program sees that as
  // ZARN_SCALE_NONE, and other modes are passed on unchanged.
  const std::uint32_t mode = zarn::ScalingModeOf(m->openFlags);
  out.scalingMode = mode == 0 ? ZARN_SCALE_NONE : mode;
  out.frameCount = m->file.frameCount;
  out.currentFrame = m->schedule.currentFrame == zarn::kNotSet ? 0 : m->schedule.currentFrame;
  out.rateNumerator = m->schedule.rateNumerator;
  out.rateDenominator = m->schedule.rateDenominator;
  out.movieRateNumerator = m->file.headerRateNumerator;
  out.movieRateDenominator = m->file.headerRateDenominator;
  out.flags = PublicFlags(m);
  out.hasAlpha = m->picture.alphaPlanes[0] != nullptr;
  out.grayscale = (m->openFlags & zarn::Grayscale) != 0;
  out.trackCount = m->file.trackCount;
  out.soundTrack = m->audio.soundTrack;
  out.soundOn = m->audio.soundOn;
  out.paused = m->schedule.paused;
  out.memoryUsed = m->accounts.memoryUsed;
  out.duration = zarn::MovieDuration(m);
  out.declaredFrames = m->file.declaredFrames;
  // soundTrack may index trackFormats only when a track plays; otherwise the three sound fields
  // keep their initial values. The rate here goes through PlaybackSoundRate, whereas
  // ZarnGetTrackInfo reports the track's own.
  if (zarn::HasSoundTrack(m)) {
    const std::uint32_t format = m->file.trackFormats[m->audio.soundTrack];
    out.soundRate = zarn::PlaybackSoundRate(*m, zarn::TrackSampleRate(format));
    out.soundChannels = zarn::TrackChannels(format);
    out.soundBits = zarn::TrackBits(format);
  }
  WriteRecord(info, out);
  return ZARN_OK;
}

ZarnResult ZarnGetTrackInfo(const ZarnMovie* movie, uint32_t index, ZarnTrackInfo* info) {
  const zarn::Movie* m = Inside(movie);
  if (!m || !RecordIsWhole(info)) return Invalid();
  // The index is a position in the track table, not a track id: with 2 tracks, 0 and 1 are
  // accepted and 2 is refused. The id handed back is what ZARN_CHOOSE_TRACK matches through the
  // settings' trackId.
  if (index >= m->file.trackCount) return Fail(ZARN_ERROR_NO_SUCH_TRACK);
  const std::uint32_t format = m->file.trackFormats[index];
  ZarnTrackInfo out = ZARN_INIT(ZarnTrackInfo);
  out.id = m->file.trackIds[index];
  out.sampleRate = zarn::TrackSampleRate(format);
  out.channels = zarn::TrackChannels(format);
  out.bits = zarn::TrackBits(format);
  out.playable = zarn::TrackPlayable(format) ? 1 : 0;
  out.bufferSize = m->file.trackBufferSizes[index];
  WriteRecord(info, out);
  return ZARN_OK;
}

int ZarnShouldWait(ZarnMovie* movie) { return zarn::ShouldWait(Inside(movie)) ? 1 : 0; }

ZarnResult ZarnDecodeFrame(ZarnMovie* movie) {
  zarn::Movie* m = Inside(movie);
  if (!m) return Invalid();
  if (zarn::DecodeFrame(m) != 0) return Fail(ZARN_ERROR_READ, "The movie's data ended before this frame.");
  return ZARN_OK;
}

ZarnResult ZarnNextFrame(ZarnMovie* movie) {
  zarn::Movie* m = Inside(movie);
  if (!m) return Invalid();
  // Checked before moving, so the current frame never steps past the last: of 100 frames, 99 still
  // advances and 100 stays put. The end is answered without Fail, which leaves the last error text
  // alone.
  if (m->schedule.currentFrame >= m->file.frameCount) return ZARN_END_OF_MOVIE;
  zarn::NextFrame(m);
  return ZARN_OK;
}

// ZARN_OK says only that there was a movie to move; unlike ZarnSeekToFrame, this call passes on no
// outcome of the move.
ZarnResult ZarnGoToFrame(ZarnMovie* movie, uint32_t n) {
  zarn::Movie* m = Inside(movie);
  if (!m) return Invalid();
  zarn::GoToFrame(m, n);
  return ZARN_OK;
}

ZarnResult ZarnSeekToFrame(ZarnMovie* movie, uint32_t n) {
  zarn::Movie* m = Inside(movie);
  if (!m) return Invalid();
  return zarn::SeekToFrame(m, n) ? ZARN_OK : Fail(ZARN_ERROR_READ);
}

ZarnResult ZarnSeekToTime(ZarnMovie* movie, uint64_t milliseconds) {
  const zarn::Movie* m = Inside(movie);
  if (!m) return Invalid();
  // Going through the public seek gives a time the same failure result as a frame number.
  return ZarnSeekToFrame(movie, zarn::FrameAtTime(m, milliseconds));
}

ZarnResult ZarnSetPaused(ZarnMovie* movie, int pause) {
  zarn::Movie* m = Inside(movie);
  if (!m) return Invalid();
  zarn::SetPaused(m, pause ? 1 : 0);
  return ZARN_OK;
}

ZarnResult ZarnSetSoundOn(ZarnMovie* movie, int on) {
  zarn::Movie* m = Inside(movie);
  if (!m) return Invalid();
  if (!zarn::HasSoundTrack(m)) return Fail(ZARN_ERROR_NO_SOUND);
  const std::uint32_t answer = zarn::SetSoundOn(m, on ? 1 : 0);
  // An answer of 0 counts as a refusal only when sound was asked for; when switching off it is
  // ignored.
  if (on && answer == 0) return Fail(ZARN_ERROR_REFUSED, "The sound output would not come on.");
  return ZARN_OK;
}

void ZarnPumpSound(ZarnMovie* movie) { zarn::PumpSound(Inside(movie)); }

// On success the result is the count of sound bytes, which may be 0 or less than asked; TakeSound
// fills the rest with silence. With 1002 bytes queued for 16-bit stereo and 4096 asked, whole
// samples of 4 bytes give 1000, and 3096 zero bytes follow.
ZarnResult ZarnReadSound(ZarnMovie* movie, void* buffer, uint32_t bytes) {
  const zarn::Movie* m = Inside(movie);
  // The count given must fit the result.
  if (!m || (!buffer && bytes != 0) || bytes > 0x7FFFFFFFu) return Invalid();
  // The queue is made before the movie is opened, so it can exist for a movie that plays no track;
  // both conditions are needed.
  if (!movie->pull || !zarn::HasSoundTrack(m)) return Fail(ZARN_ERROR_NO_SOUND);
  return static_cast<ZarnResult>(zarn::api::TakeSound(movie->pull, buffer, bytes));
}

// The record receives pointers to the movie's own planes, not copies of the pixels, so they must
// not be used after the movie is closed.
ZarnResult ZarnGetPicture(const ZarnMovie* movie, ZarnPicture* picture) {
  const zarn::Movie* m = Inside(movie);
  if (!m || !RecordIsWhole(picture)) return Invalid();
  ZarnPicture out = ZARN_INIT(ZarnPicture);
  // The low bit picks one of two plane sets, and the same index picks the alpha plane below, so
  // colour and alpha belong together.
  const std::uint32_t set = m->picture.currentPlaneSet & 1;
  const zarn::PlaneSet planes = zarn::PlaneSetAt(m->picture.planeSets[set], m->picture.lumaPitch, m->picture.lumaRows);
  out.luma = planes.luma;
  if ((m->openFlags & zarn::Grayscale) == 0) {
    // The first chroma plane holds Cr and the second Cb; the early revisions that swap
    // the roles have them the other way round.
    const bool swapped = (m->openFlags & zarn::ChromaSwapped) != 0;
    out.cr = swapped ? planes.secondChroma : planes.firstChroma;
    out.cb = swapped ? planes.firstChroma : planes.secondChroma;
  }
  out.alpha = m->picture.alphaPlanes[0] ? m->picture.alphaPlanes[set] : nullptr;
  out.lumaPitch = m->picture.lumaPitch;
  out.chromaPitch = m->picture.chromaPitch;
  // These are the coded dimensions, which describe the planes; ZarnGetMovieInfo's width and height
  // come from the picture instead and can differ under a scaling mode.
  out.width = m->file.frameWidth;
  out.height = m->file.frameHeight;
  const zarn::PlaneGeometry geometry = zarn::PlaneGeometryFor(m->file.frameWidth, m->file.frameHeight);
  out.chromaWidth = geometry.chromaWidth;
  out.chromaHeight = geometry.chromaHeight;
  // The frame the planes were decoded from, which need not be the schedule's current frame; 0
  // stands for none yet.
  out.frame = m->schedule.decodedFrame == zarn::kNotSet ? 0 : m->schedule.decodedFrame;
  out.changedCells = m->picture.changedBlocks;
  out.changedStride = m->picture.changedBlocksStride;
  // The cells are stored row after row: 1200 cells at a stride of 40 make 30 rows. A stride of 0
  // answers 0 rows rather than dividing by it.
  out.changedRows = m->picture.changedBlocksStride ? m->picture.changedBlocksCount / m->picture.changedBlocksStride : 0;
  WriteRecord(picture, out);
  return ZARN_OK;
}

}  // extern "C"
