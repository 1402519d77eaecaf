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
  if (n > movie->file.frameCount) n = movie->file.frameCount;
  const std::uint32_t k = n - 1;
  if (HasSoundTrack(movie)) PumpSound(movie);
  movie->schedule.shownFrame = movie->schedule.currentFrame;
  if (k == 0) {
    // The first frame, also when looping: the sound ring starts afresh.
    if (movie->audio.soundOn) {
      SetSoundOn(movie, 0);
      SetSoundOn(movie, 1);
    }
    movie->schedule.clockBase = 0;
    movie->schedule.clockSkew = 0;
  }
  const std::uint32_t offset = EntryOffset(movie->file.frameIndex[k]);
  const std::uint32_t size = EntryOffset(movie->file.frameIndex[k + 1]) - offset;
  if (!movie->reading.memoryData) {
    StreamReader* reader = &movie->reading.reader;
    // A short read ends the stream; the decode then stops.
    reader->ReadFrame(reader, k, offset, const_cast<std::uint8_t*>(movie->reading.packet), size);
  } else {
    movie->reading.packet = movie->reading.memoryData + (offset - EntryOffset(movie->file.frameIndex[0]));
  }
  movie->reading.packetSize = size;
  if (HasSoundTrack(movie)) PumpSound(movie);
  movie_detail::StoreCurrentFrame(movie->schedule, n);
}

namespace {

// After an underrun: the output goes off, the read-ahead ring is topped up, the sound
// ring gets at least prebufferBytes, and the output comes on again with the clock
// restarted. Both locks are held so that neither service runs meanwhile.
void Reprime(Movie* movie) {
  LockClients(&movie->audio.soundClient, &movie->reading.ioClient);
  SetSoundOn(movie, 0);
  if (!movie->reading.memoryData) {
    StreamReader* reader = &movie->reading.reader;
    while (FillPercent(*reader) < 90) {
      if (reader->FillStep(reader) == 0) break;
    }
  }
  movie->accounts.soundSkips += 1;
  if (movie->audio.soundRingFilled < movie->audio.prebufferBytes) {
    const std::uint32_t missing = movie->audio.prebufferBytes - movie->audio.soundRingFilled;
    auto at = static_cast<std::uint32_t>(movie->audio.soundRingRead - movie->audio.soundRingStart);
    at = at >= missing ? at - missing : at + movie->audio.soundRingSize - missing;
    movie->audio.soundRingRead = movie->audio.soundRingStart + at;
    // Silence in front of what is left, wrapping at the ring's end.
    const std::uint32_t toEnd = movie->audio.soundRingSize - at;
    const std::uint32_t first = missing < toEnd ? missing : toEnd;
    std::memset(movie->audio.soundRingRead, 0, first);
    std::memset(movie->audio.soundRingStart, 0, missing - first);
    movie->audio.soundRingFilled += missing;
  }
  movie->schedule.clockBase = 0;
  movie->schedule.clockSkew = 0;
  SetSoundOn(movie, 1);
  UnlockClients(&movie->audio.soundClient, &movie->reading.ioClient);
}

}  // namespace

void NextFrame(Movie* movie) {
  if (!movie) return;
  if (TakeUnderrun(&movie->audio.sound)) {
    const std::uint32_t frame = movie->schedule.currentFrame;
    // In the first frame and the closing frames the flag is only cleared.
    if (HasSoundTrack(movie) && frame > 1 && frame <= movie->schedule.closingFrame) Reprime(movie);
  }
  movie->reading.reader.ownerBusy.store(1);
  if (HasSoundTrack(movie)) PumpSound(movie);
  if (movie->accounts.decodeEnd) {
    movie->accounts.blitTime += ReadMilliseconds() - movie->accounts.decodeEnd;
    movie->accounts.decodeEnd = 0;
  }
  GoToFrame(movie, movie->schedule.currentFrame < movie->file.frameCount ? movie->schedule.currentFrame + 1 : 1);
  movie->reading.reader.ownerBusy.store(0);
}

}  // namespace zarn
