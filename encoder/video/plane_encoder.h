// One plane of a frame: the block decisions, row pair by row pair (the pairs are
// independent and may be decided on different threads), then the plane's bit stream.
//
// A pair of block rows is decided together so that Doubled blocks, which span both,
// can be weighed against the four 8x8 blocks they replace: each 8x8 block gets its own
// best choice, each 16x16 area its best Doubled choice where that may pay, and a pass
// along the pair picks the cheapest mix. The chosen blocks' pixels go into the plane's
// reconstruction, which is what the decoder will draw.
#pragma once
#include <cstdint>
#include <vector>

#include "encoder/video/block_decider.h"
#include "encoder/video/plane_writer.h"

namespace zarn::encoder {

struct PlaneStats {
  std::uint32_t types[kBlockTypeCount] = {};  // entries of each type (Doubled: both rows)
  std::uint32_t doubledSubTypes[16] = {};     // Doubled areas by sub-type
  CostSums costs;
};

// Scratch memory of one worker for one row pair.
struct PairScratch {
  explicit PairScratch(std::uint32_t maxColumns)
      : singles(2 * std::size_t{maxColumns}), intra(2 * std::size_t{maxColumns}), trial(maxColumns), doubled(maxColumns), hasDoubled(maxColumns), path(maxColumns + 1),
        step(maxColumns + 1), order(maxColumns), rise(maxColumns) {}
  std::vector<Candidate> singles;  // [row in pair][column]
  std::vector<IntraMemo> intra;    // [row in pair][column]: the intra choices weighed
  std::vector<Candidate> trial;    // [column]: a row decided again
  std::vector<Candidate> doubled;  // [column]
  std::vector<std::uint8_t> hasDoubled;
  std::vector<float> path;
  std::vector<std::uint8_t> step;
  std::vector<std::uint32_t> order;  // [column]: blocks of an over-full row, by cost rise
  std::vector<float> rise;           // [column]: what deciding a block again costs per value saved
};

class PlaneEncoder {
 public:
  // maxParts: the parts the plane's bit stream may be written in at once.
  PlaneEncoder(std::uint32_t maxColumns, std::uint32_t maxRows, std::uint32_t maxParts = 1);

  // Starts a frame: the plane's input (source, reference or null, shape), its
  // reconstruction buffer (same pitch) and the settings and costs of the decisions.
  void Begin(const PlaneInput& input, std::uint8_t* recon, const DecisionSettings& settings, const PlaneCosts& costs);
  std::uint32_t PairCount() const { return (input_.shape.Rows() + 1) / 2; }
  // Decides the blocks of row pair `pair` (safe to call for different pairs at once).
  void DecidePair(std::uint32_t pair, PairScratch& scratch);
  // The decided plane's bit stream in the steps of the plane writer (see
  // PlaneWriter::Prepare): the choice of its trees stream by stream (the streams may be
  // chosen at once; trees: those judged by, and the chosen ones), then its writing.
  void PrepareTrees() { writer_.Prepare(input_.shape, choices_.data()); }
  void ChooseStream(int stream, PlaneTrees& trees) { writer_.ChooseStream(stream, trees); }
  bool Write(const PlaneTrees& trees, BitWriter& out) { return writer_.Emit(trees, out); }
  // The same in parts (see PlaneWriter::PlanParts): the parts of the memory `words`.
  std::uint32_t PlanParts(const PlaneTrees& trees, std::uint32_t* words, std::uint32_t capacity) {
    return writer_.PlanParts(trees, words, capacity);
  }
  void WritePart(std::uint32_t part, const PlaneTrees& trees) { writer_.EmitPart(part, trees); }
  bool JoinParts(const PlaneTrees& trees, BitWriter& out) { return writer_.JoinParts(trees, out); }
  // Statistics of the decided plane (sums over the pairs).
  PlaneStats Stats() const;
  // Ends the frame: this frame's motion becomes the next frame's prediction.
  void End();

  const BlockChoice* Choices() const { return choices_.data(); }
  const PlaneBits& WrittenBits() const { return writer_.Bits(); }

 private:
  void Store(std::uint32_t column, std::uint32_t row, const Candidate& candidate, bool doubled);
  void UniformMotion(std::uint32_t row, BlockDecider& decider, Candidate* singles, IntraMemo* intra,
                     std::vector<Candidate>& trial);
  void KeepRowsWithinChunks(std::uint32_t top, std::uint32_t pairRows, PairScratch& scratch);
  void Unstore(std::uint32_t column, std::uint32_t row);

  PlaneInput input_{};
  std::uint8_t* recon_ = nullptr;
  const DecisionSettings* settings_ = nullptr;
  const PlaneCosts* costs_ = nullptr;
  std::vector<BlockChoice> choices_;
  std::vector<MotionVector> motion_, previousMotion_;
  std::vector<PlaneStats> pairStats_;
  PlaneWriter writer_;
};

}  // namespace zarn::encoder
