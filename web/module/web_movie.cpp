// Opening, describing and closing a movie of the page.
#include <cstdio>
#include <cstring>
#include <new>

#include "base/memory.h"
#include "web/module/web_movie.h"

namespace {

using zarn::web::kMaxStepSound;

// A null or empty text gets the general message; one too long for the buffer is cut and still
// terminated.
void SetError(ZarnWebMovie* m, const char* text) {
  std::snprintf(m->error, sizeof m->error, "%s", text && text[0] ? text : "The movie cannot be opened.");
}

// The sound buffer for the chosen track's largest part (at least 4 KiB, at most
// kMaxStepSound), the track's decoder and its stream positions; none for -1.
bool ChooseTrack(ZarnWebMovie* m, std::int32_t index) {
  // The old track is cleared before anything can fail, so each false return leaves no decoder and
  // track -1.
  ZarnCloseTrackDecoder(m->decoder);
  m->decoder = nullptr;
  m->info.track = -1;
  m->info.sampleRate = 0;
  m->info.channels = 0;
  // trackCount is no valid index, so every entry of the sound table becomes 0.
  if (index < 0) return m->map.MapSound(m->info.trackCount, 0);
  const auto t = static_cast<std::uint32_t>(index);
  ZarnWebTrackInfo& track = m->tracks[t];
  if (!track.playable) return false;
  std::uint32_t capacity = m->map.trackBufferSize(t);
  if (capacity < 4096) capacity = 4096;
  if (capacity > kMaxStepSound) capacity = kMaxStepSound;
  // Rounds up to a multiple of four bytes, two channels of 16 bits: 4097 becomes 4100.
  capacity = (capacity + 3) & ~3u;  // whole stereo samples
  // The buffer grows but does not shrink, and the old one is freed only when the new one has been
  // had.
  if (capacity > m->pcmCapacity) {
    auto* pcm = static_cast<std::int16_t*>(zarn::Allocate(capacity));
    if (!pcm) return false;
    zarn::Free(m->pcm);
    m->pcm = pcm;
    m->pcmCapacity = capacity;
  }
  // The map is held to pcmCapacity, not capacity: the buffer may be larger from an earlier track,
  // and the step's sink cuts a part at that same size.
  if (ZarnOpenTrackDecoder(m->movie, t, &m->decoder) != ZARN_OK || !m->map.MapSound(t, m->pcmCapacity)) {
    ZarnCloseTrackDecoder(m->decoder);
    m->decoder = nullptr;
    return false;
  }
  m->info.track = index;
  m->info.sampleRate = track.sampleRate;
  m->info.channels = track.channels;
  return true;
}

// The track with the id, or the first one; -1 when it is not playable.
std::int32_t TrackToPlay(const ZarnWebMovie* m, std::uint32_t trackId) {
  for (std::uint32_t i = 0; i < m->info.trackCount; ++i) {
    if (trackId != ZARN_WEB_FIRST_TRACK && m->tracks[i].id != trackId) continue;
    // The first match decides: an unplayable one gives silence, not a search for another track.
    return m->tracks[i].playable ? static_cast<std::int32_t>(i) : -1;
  }
  return -1;
}

}  // namespace

extern "C" {

// Makes room for the file's bytes; the caller fills them in through ZarnWebImage before
// ZarnWebOpen reads them.
ZarnWebMovie* ZarnWebCreate(uint32_t bytes) {
  void* memory = zarn::Allocate(sizeof(ZarnWebMovie));
  if (!memory) return nullptr;
  auto* m = new (memory) ZarnWebMovie;
  m->image = static_cast<std::uint8_t*>(zarn::Allocate(bytes ? bytes : 1));
  if (!m->image) {
    // Close also takes this half-built object.
    ZarnWebClose(m);
    return nullptr;
  }
  m->imageBytes = bytes;
  return m;
}

uint8_t* ZarnWebImage(ZarnWebMovie* movie) { return movie ? movie->image : nullptr; }

int ZarnWebOpen(ZarnWebMovie* m, uint32_t flags, uint32_t trackId, uint32_t scalingMode) {
  // An object that already holds a movie is refused.
  if (!m || m->movie) return 0;
  ZarnOpenSettings settings = ZARN_INIT(ZarnOpenSettings);
  // Frames are decoded one after the other, on the worker's own thread; the sound is
  // decoded here and played by the page.
  settings.flags = ZARN_NO_THREADS | ZARN_NO_PREFILL | ZARN_HAS_ALPHA | ZARN_NO_SOUND;
  // Only the low three bits count: 9 is taken as 1.
  settings.scalingMode = scalingMode & 7u;
  if (ZarnOpenMovieFromMemory(m->image, m->imageBytes, &settings, &m->movie) != ZARN_OK) {
    SetError(m, ZarnGetLastErrorText());
    return 0;
  }
  // The map reads the same image as the library and keeps pointers into it, so the image has to
  // live as long as the movie.
  if (!m->map.Read(m->image, m->imageBytes)) {
    SetError(m, "The file is damaged.");
    return 0;
  }
  ZarnMovieInfo movie = ZARN_INIT(ZarnMovieInfo);
  ZarnGetMovieInfo(m->movie, &movie);
  ZarnPicture picture = ZARN_INIT(ZarnPicture);
  ZarnGetPicture(m->movie, &picture);
  ZarnWebInfo& info = m->info;
  // Track, sample rate and channels start as -1, 0 and 0; ChooseTrack fills them in below.
  info = ZarnWebInfo{movie.width,         movie.height,          movie.codedWidth,   movie.codedHeight,
                     movie.scalingMode,   movie.frameCount,      movie.movieRateNumerator,
                     movie.movieRateDenominator, movie.hasAlpha, movie.grayscale,    m->map.KeyFrameCount(),
                     movie.trackCount,    -1,                    0,                  0,
                     picture.lumaPitch,   picture.chromaPitch,   picture.chromaWidth, picture.chromaHeight};
  if (info.trackCount) {
    m->tracks = static_cast<ZarnWebTrackInfo*>(zarn::Allocate(info.trackCount * sizeof(ZarnWebTrackInfo)));
    if (!m->tracks) {
      SetError(m, "Out of memory.");
      return 0;
    }
    for (std::uint32_t i = 0; i < info.trackCount; ++i) {
      ZarnTrackInfo t = ZARN_INIT(ZarnTrackInfo);
      ZarnGetTrackInfo(m->movie, i, &t);
      m->tracks[i] = {t.id, t.sampleRate, t.channels, t.bits, t.playable};
    }
  }
  // A track that cannot be decoded leaves the movie silent.
  if (!ChooseTrack(m, TrackToPlay(m, trackId))) ChooseTrack(m, -1);
  m->keepsPixels = (flags & ZARN_WEB_RGBA) != 0;
  m->checksums = (flags & ZARN_WEB_CHECKSUMS) != 0;
  // Taken after ChooseTrack, which may have allocated the buffer.
  m->frame.pcm = m->pcm;
  // Comes last because the seek needs the frame rate, the decoder and the sound map. It sets the
  // cursor so that the first step gives frame 1.
  ZarnWebSeek(m, 1);
  return 1;
}

const char* ZarnWebErrorText(const ZarnWebMovie* movie) { return movie ? movie->error : ""; }

// Releases in order of dependence: the decoder was opened on the movie and the movie on the image,
// so the image goes after both. The destructor is called by hand because the object was built in
// allocated memory; it also frees the map's sound table.
void ZarnWebClose(ZarnWebMovie* m) {
  if (!m) return;
  ZarnCloseTrackDecoder(m->decoder);
  ZarnCloseMovie(m->movie);
  zarn::Free(m->pixels.rgba);
  zarn::Free(m->pcm);
  zarn::Free(m->tracks);
  zarn::Free(m->image);
  m->~ZarnWebMovie();
  zarn::Free(m);
}

const ZarnWebInfo* ZarnWebGetInfo(const ZarnWebMovie* movie) { return movie && movie->movie ? &movie->info : nullptr; }

const ZarnWebTrackInfo* ZarnWebTrack(ZarnWebMovie* movie, uint32_t index) {
  return movie && index < movie->info.trackCount ? &movie->tracks[index] : nullptr;
}

// Frames count from 1 here and from 0 in the map, so frame 1 asks for IsKey(0) and frame 0 is no
// frame.
int ZarnWebIsKeyFrame(const ZarnWebMovie* movie, uint32_t frame) {
  return movie && movie->movie && frame > 0 && movie->map.IsKey(frame - 1) ? 1 : 0;
}

// The same record is returned each time, and the next step overwrites it.
const ZarnWebFrame* ZarnWebGetFrame(const ZarnWebMovie* movie) { return movie ? &movie->frame : nullptr; }

// Any negative index means silence. The cursor does not move, and its sound start and skip
// position remain those of the last seek; ZarnWebSeek works them out for the new track.
int ZarnWebSetTrack(ZarnWebMovie* m, int32_t index) {
  // The count is cast to signed so that a negative index passes this test.
  if (!m || !m->movie || index >= static_cast<std::int32_t>(m->info.trackCount)) return 0;
  if (!ChooseTrack(m, index < 0 ? -1 : index)) {
    ChooseTrack(m, -1);
    return 0;
  }
  m->frame.pcm = m->pcm;
  return 1;
}

}  // extern "C"
