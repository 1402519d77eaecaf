// DecodePlane: rebuilds one plane of a frame, block by block, from its bit stream.
#pragma once
#include <cstdint>

#include "video/bit_reader.h"
#include "video/value_stream_buffers.h"
#include "video/video_checks.h"

namespace zarn {

struct PlaneTarget {
  std::uint8_t* current;          // the plane being written
  const std::uint8_t* reference;  // the same plane of the previous frame
  std::uint32_t pitch;            // bytes per row of both
  std::uint32_t rows;             // rows of both buffers; motion sources stay inside pitch x rows
  std::uint32_t width;            // decoded area, multiples of 8, inside pitch x rows
  std::uint32_t height;
  std::uint32_t scale;            // 1 for luma and alpha, 2 for chroma (ChangedMap cells)
  std::uint8_t* changedMap;       // cells of 16x16 luma pixels
  std::uint32_t changedMapStride; // cells per map row
  // The reference plane is not the current one: neighbouring blocks that copy from it
  // alike may be moved as one, and the blocks may be drawn in any order.
  bool separateReference;
};

class BandSink;

// Sets up the plane's value streams, reads its code trees and decodes its blocks,
// leaving the reader after the last word looked at. A malformed stream ends the plane
// early; what was drawn until then stays. Every guard that fires counts in checks
// (video_checks.h) when it is not null; reads past the end are the caller's to judge.
void DecodePlane(VideoBitReader& reader, const PlaneTarget& plane, const ValueStreamBuffers& buffers,
                 bool earlyRevision, VideoChecks* checks = nullptr);

// The same reading, the blocks kept as records band by band in sink instead of drawn
// (band_records.h); the plane must have a separate reference. The ChangedMap is marked
// as DecodePlane marks it, and may be marked by another plane's reading at the same
// time.
void RecordPlaneBands(VideoBitReader& reader, const PlaneTarget& plane, const ValueStreamBuffers& buffers,
                      bool earlyRevision, BandSink& sink);

}  // namespace zarn
