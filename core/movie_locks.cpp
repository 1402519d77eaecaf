// The movie's two locks: the sound lock (its sound service client's lock) guards the
// sound ring between the decode and the pump; the reading lock (its reading service
// client's lock) guards device reads and the ring's pointers. Both are recursive; a
// movie without the service has no lock and every try succeeds.
#include "core/movie.h"
#include "io/service.h"

namespace zarn {

void LockSound(Movie* movie) { LockClient(&movie->audio.soundClient); }
bool TryLockSound(Movie* movie) { return TryLockClient(&movie->audio.soundClient); }
void UnlockSound(Movie* movie) { UnlockClient(&movie->audio.soundClient); }
void LockReading(Movie* movie) { LockClient(&movie->reading.ioClient); }
bool TryLockReading(Movie* movie) { return TryLockClient(&movie->reading.ioClient); }
void UnlockReading(Movie* movie) { UnlockClient(&movie->reading.ioClient); }

}  // namespace zarn
