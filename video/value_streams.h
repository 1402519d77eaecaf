// The nine value streams of a plane: their set-up, code trees and chunk refills.
//
// A plane's block parameters are not interleaved with the blocks: at the start of every
// row of 8x8 blocks each stream that has run dry reads its next chunk (a length, then
// that many values) from the bit stream into its buffer, and the row's blocks take
// values from the buffers in order.
#pragma once
#include <cstdint>

#include "video/bit_reader.h"
#include "video/code_tree.h"
#include "video/value_stream_buffers.h"
#include "video/video_checks.h"

namespace zarn {

struct ValueStream {
  std::uint8_t* bytes;    // the buffer (std::int16_t values for the two DC streams)
  std::uint32_t read;     // next value to hand out
  std::uint32_t end;      // end of the current chunk; read == end: empty
  std::uint32_t capacity; // values the buffer holds
  std::uint32_t lengthBits;
  bool stopped;           // a chunk of length 0 was read: no more chunks this plane
  CodeTree tree;          // none for the DC streams

  std::uint32_t Left() const { return end - read; }
  std::int16_t* Values16() const { return reinterpret_cast<std::int16_t*>(bytes); }
};

struct PlaneStreams {
  ValueStream stream[ValueStreamCount];
  CodeTree colourContextTrees[16];
  // The two motion trees with their sign bits: indexed by the tree's longest code and
  // one bit more, an entry holds the signed value (low byte) and the bits it takes.
  std::uint16_t signedMotion[2][256];
  // The same trees' groups: indexed by the next 8 bits, an entry holds the bits taken
  // (byte 0), how many values (byte 1: as many whole values as those bits hold, 1 to
  // 6) and the values (bytes 2 to 7, 0 after the last). Built for a plane at its first
  // chunk long enough to repay them.
  std::uint64_t motionGroups[2][256];
  bool motionGroupsBuilt[2];
  std::uint32_t colourContext;  // the previous colour's high nibble
  bool earlyRevision;           // colours are sign and magnitude around 128
  VideoChecks* checks;          // the checking mode's counts, or null

  ValueStream& operator[](ValueStreamKind kind) { return stream[static_cast<int>(kind)]; }
};

// Width of a chunk length field: enough bits to write 512 + (width / 8) * perBlock - 1,
// at most 15.
std::uint32_t ChunkLengthBits(std::uint32_t planeWidth, std::uint32_t perBlock);

// Empties every stream and gives it its buffer and length width for a plane of the
// given width (a multiple of 8). SubBlockTypes takes the width of half the plane. The
// streams' guards count in checks when it is not null.
void SetUpPlaneStreams(PlaneStreams& streams, const ValueStreamBuffers& buffers,
                       std::uint32_t planeWidth, bool earlyRevision, VideoChecks* checks = nullptr);

// Gives a stream its code tree (and the motion streams the tables made from it).
void SetStreamTree(PlaneStreams& streams, ValueStreamKind kind, const CodeTree& tree);

// Reads the plane's code trees in their transmitted order and resets the colour context.
void ReadPlaneTrees(PlaneStreams& streams, VideoBitReader& reader);

// The refill pass at a block-row start: every stream that is empty and not stopped
// reads one chunk. False when a chunk is malformed (longer than its buffer, or a type
// run passing its length): the plane's decoding must end.
bool RefillPlaneStreams(PlaneStreams& streams, VideoBitReader& reader);

// Reads one chunk into a stream (the refill pass calls it for each stream in turn).
bool ReadChunk(PlaneStreams& streams, ValueStreamKind kind, VideoBitReader& reader);

}  // namespace zarn
