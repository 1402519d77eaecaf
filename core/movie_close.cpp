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
  movie->paused = 1;
  if (HasSoundTrack(movie) && movie->sound.ops.Pause) {
    LockSound(movie);
    movie->sound.ops.Pause(&movie->sound, 1);
    UnlockSound(movie);
  }
  movie->copySkipped = 0;
  if (movie->framesDecoded && HasSoundTrack(movie)) PumpSound(movie);

  // From here on no service thread sees the movie.
  LeaveSharedServices(movie->usesReadingService ? &movie->ioClient : nullptr,
                      movie->usesSoundService ? &movie->soundClient : nullptr);
  movie->usesReadingService = 0;
  movie->usesSoundService = 0;

  if (HasSoundTrack(movie)) {
    if (movie->sound.ops.Close) movie->sound.ops.Close(&movie->sound);
    CloseAudioDecoder(movie->audioDecoder);
    movie->audioDecoder = nullptr;
  }
  DestroyDecodeWorkers(movie->decodeWorkers);
  movie->decodeWorkers = nullptr;
  const bool ownsReader = movie->memoryData == nullptr;
  if (ownsReader && movie->reader.CloseReader) movie->reader.CloseReader(&movie->reader);
  // The read-ahead ring with the packet buffer, or the preloaded data; a memory
  // image is the caller's and readMemory is null then.
  Free(movie->readMemory);
  Free(movie->soundRingMemory);
  Free(movie->pictureMemory);
  *movie = Movie{};
  Free(movie);
}

}  // namespace zarn
