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
  // Work memory for planes up to maxColumns x maxRows blocks, written in up to
  // maxParts parts.
  PlaneWriter(std::uint32_t maxColumns, std::uint32_t maxRows, std::uint32_t maxParts = 1);

  // A plane (choices: Rows() x Columns(), row-major) is written in three steps:
  //  - Prepare takes its values;
  //  - ChooseStream, for each of the kStreams value streams, plans its chunks and
  //    chooses its trees: `trees` holds the trees its fill forms are first judged by and
  //    receives the chosen ones. The streams may be chosen at once on several threads:
  //    each has trees of its own in `trees` and work memory of its own;
  //  - Emit writes the trees and the plane and pads it to whole words; false when the
  //    output ran out of room or a row gives a stream more values than one chunk holds
  //    (MaxChunk).
  // Emit may also be done in parts of whole rows, on several threads, for the same bits:
  //  - PlanParts(trees, words, capacity) plans up to the writer's parts in the memory
  //    the output will be written to, and returns how many (1 when the plane is too
  //    small to share or the memory too tight);
  //  - EmitPart(part, trees) writes a part into its own stretch of that memory (the
  //    parts may be written at once);
  //  - JoinParts(trees, out), out writing to the same memory from its start, writes the
  //    trees and moves the parts' bits up behind them; it returns what Emit would.
  // The choices must stay as they are until Emit (or JoinParts) has returned.
  static constexpr int kStreams = 9;
  void Prepare(const PlaneShape& shape, const BlockChoice* choices);
  void ChooseStream(int stream, PlaneTrees& trees);
  bool Emit(const PlaneTrees& trees, BitWriter& out);
  std::uint32_t PlanParts(const PlaneTrees& trees, std::uint32_t* words, std::uint32_t capacity);
  void EmitPart(std::uint32_t part, const PlaneTrees& trees);
  bool JoinParts(const PlaneTrees& trees, BitWriter& out);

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

  // What one row gives a stream: how many values, whether they are all one value, and
  // the bits they take in the per-value form.
  struct RowSummary {
    std::uint32_t count = 0;
    bool equal = true;
    std::int32_t value = 0;
    float bits = 0;
  };
  // Work memory of the type run decomposition (EmitTypes), for chunks of up to its
  // size less one values.
  struct RunScratch {
    std::vector<std::uint32_t> cost;
    std::vector<std::uint8_t> pick;
    void Resize(std::size_t n) {
      cost.resize(n);
      pick.resize(n);
    }
  };
  // One stream's work memory.
  struct Lane {
    std::vector<RowSummary> summary;  // per row, for the chunk plan
    std::vector<float> cost;          // per row: bits from there on
    std::vector<std::uint32_t> end;   // per row: the end of the chunk starting there
    RunScratch runs;                  // the type streams'
  };
  // A stretch of rows written apart (PlanParts).
  struct Part {
    std::uint32_t first = 0, end = 0;        // rows
    std::uint32_t context = 0;               // the colour context at its first row
    std::uint32_t offset = 0, capacity = 0;  // its words in the output's memory
    std::uint64_t bits = 0;                  // what it wrote
    bool overflowed = false;
    PlaneBits written;                       // stream and field bits only
    RunScratch runs;
  };

  void PlanStream(int stream, const PlaneTrees& trees);
  // The values of a stream from a row on: at most `values` of them, *n how many.
  const std::int16_t* Values(int stream, std::uint32_t firstRow, std::uint32_t values, std::uint32_t* n) const;
  bool DecideForms(int stream, const PlaneTrees& trees);
  template <typename Emitter>
  void EmitChunk(Emitter& emitter, int stream, const Chunk& chunk, std::uint32_t row, std::uint32_t& colourContext,
                 RunScratch& runs);
  template <typename Emitter>
  void EmitTypes(Emitter& emitter, int tree, const std::int16_t* v, std::uint32_t n, RunScratch& runs);
  // Rows [first, end): their chunks and their blocks' fields, from colour context
  // `context`; their bits added to `bits`.
  void EmitRows(const PlaneTrees& trees, std::uint32_t first, std::uint32_t end, std::uint32_t context,
                BitWriter& out, PlaneBits& bits, RunScratch& runs);

  PlaneShape shape_;
  const BlockChoice* choices_ = nullptr;
  std::uint32_t maxRows_;
  std::vector<std::uint32_t> counts_;  // values per row per stream
  std::vector<Chunk> chunks_;          // per row per stream
  std::vector<std::int16_t> flat_[kStreams];  // each stream's values over the plane
  std::vector<std::uint32_t> rowStart_;       // per row per stream: where its values begin
  Lane lanes_[kStreams];
  std::vector<Part> parts_;
  std::uint32_t partCount_ = 0;
  std::uint32_t* partWords_ = nullptr;
  bool rowsFit_ = true;  // every row's values fit one chunk of each stream
  PlaneBits bits_;
};

}  // namespace zarn::encoder
