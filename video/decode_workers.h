// Threads that decode the planes of a large picture side by side.
//
// The planes of a frame are read in tasks, each on a thread of its own: the luma plane;
// the two chroma planes one after the other (the second starts where the first ended);
// the alpha plane. Reading records each band of 16 rows (band_records.h) into a small
// ring, and every thread, the caller's among them, draws the bands read so far, a band
// at a time. The pictures and the ChangedMap come out byte for byte as decoding the
// planes one after the other gives them.
//
// A set is made for one picture size when a movie opens, with all its memory and
// threads, and serves one frame decode at a time.
#pragma once
#include <cstdint>

#include "video/decode_plane.h"
#include "video/value_stream_buffers.h"

namespace zarn {

struct DecodeWorkers;

// A set for pictures of lumaPitch x lumaRows luma samples: threads in all, the caller's
// included (2 to 16); withAlpha: room for reading an alpha plane too. Null when memory
// or a thread cannot be had.
DecodeWorkers* CreateDecodeWorkers(std::uint32_t threads, std::uint32_t lumaPitch, std::uint32_t lumaRows,
                                   bool withAlpha);
// Ends the threads and gives back the memory; null does nothing.
void DestroyDecodeWorkers(DecodeWorkers* workers);
std::uint32_t DecodeWorkerThreads(const DecodeWorkers* workers);
// Whether the set was made with room for an alpha plane.
bool DecodeWorkersTakeAlpha(const DecodeWorkers* workers);

// One plane of a frame: its target (with a separate reference), and where its bits
// start in the frame's data, or `follows`: where the previous plane of its task ended.
struct PlaneJob {
  PlaneTarget target;
  std::uint32_t start;
  bool follows;
};

// A task: planes read one after the other on one thread. The first task reads with
// the caller's value-stream buffers, the others with the set's own; the third (the
// alpha plane's) needs a set made with alpha.
struct PlaneTask {
  PlaneJob planes[3];
  std::uint32_t count;
  // Where the task's reading ended: the reader's word pointer after its last plane (a
  // following plane not read, because it would start at or past the data's end, ends
  // nothing). Set by DecodePlanesOnWorkers.
  std::uint32_t end;
};

// Decodes the tasks (at most three) of one frame. Each task stops at the first plane
// that would start at or past videoBytes, as the plane-by-plane decoding does.
void DecodePlanesOnWorkers(DecodeWorkers* workers, const std::uint8_t* videoData, std::uint32_t videoBytes,
                           PlaneTask* tasks, std::uint32_t taskCount, const ValueStreamBuffers& callerBuffers,
                           bool earlyRevision);

}  // namespace zarn
