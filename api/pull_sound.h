// The sound a program takes itself (ZARN_PULL_SOUND): a queue between the movie's
// sound pump, which fills it as it would fill a device, and the program's mixer, which
// empties it with ZarnReadSound on a thread of its own. The samples the mixer takes
// are the movie's clock.
#pragma once
#include <cstdint>

#include "core/movie.h"

namespace zarn {
struct Allocator;
}

namespace zarn::api {

struct PullQueue;

// A queue whose memory comes from the allocator (null: the system's); null when there
// is no memory for it. Its buffer is taken when the movie's sound output opens.
PullQueue* CreatePullQueue(const Allocator* allocator);
void DestroyPullQueue(PullQueue* queue);

// What the open takes to play the movie's track into the queue, and to time the
// movie by the sound taken from it.
OpenSettings::OwnSoundOutput PullOutput(PullQueue* queue);
MovieClock PullClock(PullQueue* queue);

// Whether the movie's sound output opened into the queue.
bool PullQueueOpened(const PullQueue* queue);

// Fills bytes at buffer with the queue's sound, silence where it has none; the bytes of
// sound given.
std::uint32_t TakeSound(PullQueue* queue, void* buffer, std::uint32_t bytes);

}  // namespace zarn::api
