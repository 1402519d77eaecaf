// CloseMovie: the sound is paused and drained, the services are left, the output and
// decoder closed, the reader closed and all memory given back.
#include <cstring>

#include "audio/audio_decoder.h"
#include "core/frame_schedule.h"
#include "base/memory.h"
#include "core/movie.h"
#include "core/movie_internal.h"
#include "io/service.h"
#include "video/decode_workers.h"

namespace zarn {

void CloseMovie(Movie* movie) {
  if (!movie) return;
  movie_detail::SettleStatistics(movie, ReadMilliseconds());
  movie->schedule.paused = 1;
  if (HasSoundTrack(movie) && movie->audio.sound.ops.Pause) {
    LockSound(movie);
    movie->audio.sound.ops.Pause(&movie->audio.sound, 1);
    UnlockSound(movie);
  }
  movie->picture.copySkipped = 0;
  if (movie->schedule.framesDecoded && HasSoundTrack(movie)) PumpSound(movie);

  // From here on no service thread sees the movie.
  LeaveSharedServices(movie->reading.usesReadingService ? &movie->reading.ioClient : nullptr,
                      movie->audio.usesSoundService ? &movie->audio.soundClient : nullptr);
  movie->reading.usesReadingService = 0;
  movie->audio.usesSoundService = 0;

  if (HasSoundTrack(movie)) {
    if (movie->audio.sound.ops.Close) movie->audio.sound.ops.Close(&movie->audio.sound);
    CloseAudioDecoder(movie->audio.audioDecoder);
    movie->audio.audioDecoder = nullptr;
  }
  DestroyDecodeWorkers(movie->picture.decodeWorkers);
  movie->picture.decodeWorkers = nullptr;
  const bool ownsReader = movie->reading.memoryData == nullptr;
  if (ownsReader && movie->reading.reader.CloseReader) movie->reading.reader.CloseReader(&movie->reading.reader);
  // The read-ahead ring with the packet buffer, or the preloaded data; a memory
  // image is the caller's and readMemory is null then.
  Free(movie->reading.readMemory);
  Free(movie->audio.soundRingMemory);
  Free(movie->picture.pictureMemory);
  *movie = Movie{};
  Free(movie);
}

}  // namespace zarn
