// Loading a frame's packet, and stepping from one frame to the next.
#include <cstring>

#include "format/format.h"
#include "core/frame_schedule.h"
#include "core/movie.h"
#include "core/movie_internal.h"
#include "io/service.h"
#include "io/stream_reader.h"

namespace zarn {

void GoToFrame(Movie* movie, std::uint32_t n) {
  if (!movie) return;
  if (n == 0) n = 1;
  // Only the frames the index was checked for can be loaded.
  if (n > movie->frameCount) n = movie->frameCount;
  const std::uint32_t k = n - 1;
  if (HasSoundTrack(movie)) PumpSound(movie);
  movie->shownFrame = movie->currentFrame;
  if (k == 0) {
    // The first frame, also when looping: the sound ring starts afresh.
    if (movie->soundOn) {
      SetSoundOn(movie, 0);
      SetSoundOn(movie, 1);
    }
    movie->clockBase = 0;
    movie->clockSkew = 0;
  }
  const std::uint32_t offset = EntryOffset(movie->frameIndex[k]);
  const std::uint32_t size = EntryOffset(movie->frameIndex[k + 1]) - offset;
  if (!movie->memoryData) {
    StreamReader* reader = &movie->reader;
    // A short read ends the stream; the decode then stops.
    reader->ReadFrame(reader, k, offset, const_cast<std::uint8_t*>(movie->packet), size);
  } else {
    movie->packet = movie->memoryData + (offset - EntryOffset(movie->frameIndex[0]));
  }
  movie->packetSize = size;
  if (HasSoundTrack(movie)) PumpSound(movie);
  movie_detail::StoreCurrentFrame(movie, n);
}

namespace {

// After an underrun: the output goes off, the read-ahead ring is topped up, the sound
// ring gets at least prebufferBytes, and the output comes on again with the clock
// restarted. Both locks are held so that neither service runs meanwhile.
void Reprime(Movie* movie) {
  LockClients(&movie->soundClient, &movie->ioClient);
  SetSoundOn(movie, 0);
  if (!movie->memoryData) {
    StreamReader* reader = &movie->reader;
    while (FillPercent(*reader) < 90) {
      if (reader->FillStep(reader) == 0) break;
    }
  }
  movie->soundSkips += 1;
  if (movie->soundRingFilled < movie->prebufferBytes) {
    const std::uint32_t missing = movie->prebufferBytes - movie->soundRingFilled;
    auto at = static_cast<std::uint32_t>(movie->soundRingRead - movie->soundRingStart);
    at = at >= missing ? at - missing : at + movie->soundRingSize - missing;
    movie->soundRingRead = movie->soundRingStart + at;
    // Silence in front of what is left, wrapping at the ring's end.
    const std::uint32_t toEnd = movie->soundRingSize - at;
    const std::uint32_t first = missing < toEnd ? missing : toEnd;
    std::memset(movie->soundRingRead, 0, first);
    std::memset(movie->soundRingStart, 0, missing - first);
    movie->soundRingFilled += missing;
  }
  movie->clockBase = 0;
  movie->clockSkew = 0;
  SetSoundOn(movie, 1);
  UnlockClients(&movie->soundClient, &movie->ioClient);
}

}  // namespace

void NextFrame(Movie* movie) {
  if (!movie) return;
  if (TakeUnderrun(&movie->sound)) {
    const std::uint32_t frame = movie->currentFrame;
    // In the first frame and the closing frames the flag is only cleared.
    if (HasSoundTrack(movie) && frame > 1 && frame <= movie->closingFrame) Reprime(movie);
  }
  movie->reader.ownerBusy.store(1);
  if (HasSoundTrack(movie)) PumpSound(movie);
  if (movie->decodeEnd) {
    movie->blitTime += ReadMilliseconds() - movie->decodeEnd;
    movie->decodeEnd = 0;
  }
  GoToFrame(movie, movie->currentFrame < movie->frameCount ? movie->currentFrame + 1 : 1);
  movie->reader.ownerBusy.store(0);
}

}  // namespace zarn
