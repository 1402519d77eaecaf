// The video decoder's checking mode: a count of every time one of its guards fires.
//
// The decoder is safe on damaged input through guards that quietly end a plane, clamp
// a position or skip a section (see decode_frame.h and decode_plane.cpp). A well-formed
// frame never needs any of them, so a writer's or encoder's tests can decode their own
// output with a VideoChecks record and assert that every count is 0:
//
//   VideoChecks checks{};
//   DecodeVideoFrame(current, reference, ..., workingFlags, headerFlags, &checks);
//   EXPECT_EQ(checks.Total(), 0u);
//
// The record is optional everywhere (null by default) and costs nothing when absent:
// the counts are only touched on the guards' own paths. One record may collect the
// counts of many frames; the decoder only ever adds to it. A count is one per event
// (per chunk, block, tree, plane or section as stated), not per pixel.
#pragma once
#include <cstdint>

namespace zarn {

struct VideoChecks {
  // Value streams (each ends the plane's decoding):
  std::uint32_t chunkOverCapacity;  // a chunk longer than its stream's buffer (or no usable buffer)
  std::uint32_t typeRunPastChunk;   // a BlockTypes / SubBlockTypes run symbol passing its chunk's length
  std::uint32_t streamExhausted;    // a block took a value from an empty or stopped stream
  // Blocks (the block is drawn as far as it safely can be, and decoding goes on):
  std::uint32_t motionClamped;      // a motion source outside the reference plane, clamped into it
  std::uint32_t runFillPast64;      // a RunFill run passing the block's 64th pixel, stopped there
  std::uint32_t doubledPastEdge;    // a Doubled entry whose 16x16 area passes the plane's right or bottom edge
  // Code trees:
  std::uint32_t repeatedSymbol;     // an explicit symbol order listing a symbol it listed before
  // Frame layout (counted by DecodeVideoFrame only):
  std::uint32_t readPastEnd;        // a plane whose bits ran past the end of its data or its section
  std::uint32_t badSection;         // an alpha count or luma length word outside the data: the rest skipped
  std::uint32_t planeOutsideData;   // a plane starting at or past the end of the data: it and the rest skipped

  std::uint32_t Total() const {
    return chunkOverCapacity + typeRunPastChunk + streamExhausted + motionClamped + runFillPast64 +
           doubledPastEdge + repeatedSymbol + readPastEnd + badSection + planeOutsideData;
  }
};

// Adds one to a count of the record, if there is a record.
inline void CountCheck(VideoChecks* checks, std::uint32_t VideoChecks::*count) {
  if (checks != nullptr) ++(checks->*count);
}

}  // namespace zarn
