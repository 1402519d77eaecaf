// The reader's servicing turn that the decode and the copy give it.
#include "core/movie.h"
#include "core/movie_internal.h"
#include "io/stream_reader.h"
#include "platform/threads.h"

namespace zarn::movie_detail {

void ReaderTurn(Movie* movie) {
  StreamReader* reader = &movie->reading.reader;
  if (!ReadsThroughRing(movie) || reader->busyFilling.load() != 0 || !reader->FillStep) return;
  if (FillPercent(*reader) >= 75) return;
  if (TryLockReading(movie)) {
    reader->FillStep(reader);
    UnlockReading(movie);
  } else if ((movie->openFlags & NoThreads) == 0) {
    platform::SleepMilliseconds(0);
  }
}

}  // namespace zarn::movie_detail
