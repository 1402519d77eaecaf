// The plane writer: turns a plane of block decisions into the plane's bit stream.
//
// The stream is the plane's code trees, then for every row of blocks the chunks of the
// value streams that run dry at its start, then the fields the row's blocks read from
// the bit stream themselves. Each chunk holds the values of whole rows (within the
// stream's buffer and length field), so every value a row takes is in the chunk that
// is current when the row starts; a stream that no later row uses is stopped with a
// chunk of length 0. Where a stream has a fill form the rows are grouped into chunks
// by least bits, so that rows of one value share a fill chunk. Chunks of equal values use the fill forms where
// these are shorter, and block types repeat with the run symbols. The trees are chosen
// for the symbols the chunks send, with the fill forms decided again for the chosen
// trees.
#pragma once
#include <cstdint>
#include <vector>

#include "encoder/video/bit_writer.h"
#include "encoder/video/block_choice.h"
#include "encoder/video/code_tree_choice.h"

namespace zarn::encoder {

// The plane's 23 trees, in the order they are sent: BlockTypes, SubBlockTypes, the 16
// colour context trees, Colours, Patterns, MotionX, MotionY, Runs.
enum TreeId : int {
  kTypeTree = 0,
  kSubTypeTree = 1,
  kContextTree0 = 2,
  kColourTree = 18,
  kPatternTree = 19,
  kMotionXTree = 20,
  kMotionYTree = 21,
  kRunTree = 22,
};
inline constexpr int kTreeCount = 23;

struct PlaneTrees {
  TreeCode tree[kTreeCount];
};

// The stored colour byte of a colour value as the early revisions code it (sign and
// magnitude around 128), and back. Stored byte 0 has no code in those revisions.
inline std::uint32_t EarlyColourCode(std::uint8_t stored) {
  return stored >= 128 ? stored - 128u : 256u - stored;
}

struct PlaneShape {
  std::uint32_t width = 0;   // decoded width, a multiple of 8
  std::uint32_t height = 0;  // decoded height, a multiple of 8
  std::uint32_t w16 = 0;     // the luma pitch the decoder's stream buffers are sized for
  bool earlyRevision = false;

  std::uint32_t Columns() const { return width / 8; }
  std::uint32_t Rows() const { return height / 8; }
};

// Where a written plane's bits went: its trees, the chunks of each value stream, and
// the fields the blocks read from the bit stream themselves.
struct PlaneBits {
  std::uint64_t trees = 0;
  std::uint64_t stream[9] = {};  // by ValueStreamKind
  std::uint64_t fields = 0;
};

// The values block b gives value stream `stream` (a ValueStreamKind), as sent.
std::uint32_t StreamValueCount(const BlockChoice& b, int stream);

class PlaneWriter {
 public:
  // Work memory for planes up to maxColumns x maxRows blocks.
  PlaneWriter(std::uint32_t maxColumns, std::uint32_t maxRows);

  // Writes the plane (choices: Rows() x Columns(), row-major) and pads it to whole
  // words. trees holds the trees the fill forms are first judged by and receives the
  // trees the plane was written with. Returns false when the output ran out of room or
  // a row gives a stream more values than one chunk holds (MaxChunk).
  bool Write(const PlaneShape& shape, const BlockChoice* choices, PlaneTrees& trees, BitWriter& out);
  // Only the choice of trees that Write makes (for a further pass of decisions).
  void ChooseTrees(const PlaneShape& shape, const BlockChoice* choices, PlaneTrees& trees);

  // The bits of the plane written last.
  const PlaneBits& Bits() const { return bits_; }

  // The width of the motion streams' chunk length field.
  static std::uint32_t MotionLengthBits(const PlaneShape& shape);
  // The largest chunk a stream of the plane may send, in values.
  static std::uint32_t MaxChunk(const PlaneShape& shape, int stream);

 private:
  struct Chunk {
    std::uint32_t values = 0;  // 0: the stream stops here
    bool fill = false;
    bool present = false;      // a chunk (or the stop) is sent at this row
  };

  void PlanChunks(const PlaneShape& shape, const BlockChoice* choices, const PlaneTrees& trees);
  std::uint32_t Gather(int stream, std::uint32_t firstRow, std::uint32_t values, const BlockChoice* choices);
  bool DecideForms(const PlaneTrees& trees, const BlockChoice* choices);
  template <typename Emitter>
  void EmitPlane(Emitter& emitter, const PlaneShape& shape, const BlockChoice* choices);
  template <typename Emitter>
  void EmitChunk(Emitter& emitter, int stream, const Chunk& chunk, std::uint32_t row, const BlockChoice* choices);
  template <typename Emitter>
  void EmitTypes(Emitter& emitter, int tree, std::uint32_t n);

  PlaneShape shape_;
  std::uint32_t maxRows_;
  std::vector<std::uint32_t> counts_;  // values per row per stream
  std::vector<Chunk> chunks_;          // per row per stream
  std::vector<std::int32_t> scratch_;  // one chunk's values
  std::vector<std::int16_t> flat_[9];   // each stream's values over the plane
  std::vector<std::uint32_t> rowStart_; // per row per stream: where its values begin
  std::vector<std::uint32_t> runCost_; // type run decomposition
  std::vector<std::uint8_t> runPick_;
  // What one row gives a stream: how many values, whether they are all one value, and
  // the bits they take in the per-value form.
  struct RowSummary {
    std::uint32_t count = 0;
    bool equal = true;
    std::int32_t value = 0;
    float bits = 0;
  };
  std::vector<RowSummary> summary_;         // per row, for the chunk plan
  std::vector<float> cost_;                 // per row: bits from there on
  std::vector<std::uint32_t> end_;          // per row: the end of the chunk starting there
  std::uint32_t colourContext_ = 0;
  bool rowsFit_ = true;  // every row's values fit one chunk of each stream
  PlaneBits bits_;
};

}  // namespace zarn::encoder
