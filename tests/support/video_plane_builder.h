// Test-side plane builder: turns "a plane of these blocks" into the bit stream the
// video decoder reads, and assembles planes into a frame's picture data.
//
// A VideoBlock says what one block takes from each value stream and which fields it
// reads from the bit stream itself; the block constructors below build them for every
// block type. BuildVideoPlane transmits the code trees, then for each row of blocks
// the chunks of the streams that have run dry (as the decoder refills them) followed
// by the blocks' own fields.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "tests/support/video_bit_writer.h"
#include "video/value_stream_buffers.h"

namespace zarn::test {

struct VideoBlock {
  std::uint8_t type = 0;
  std::uint32_t width = 8;  // 16 for Doubled
  // Values taken from each stream (indexed by ValueStreamKind), in order. Colours are
  // the stored bytes; motion and DC values are signed.
  std::array<std::vector<std::int32_t>, ValueStreamCount> values;
  BitFields bits;  // fields read from the bit stream inside the block

  std::vector<std::int32_t>& operator[](ValueStreamKind kind) { return values[static_cast<int>(kind)]; }
};

VideoBlock CopyPreviousBlock();
VideoBlock MotionCopyBlock(int dx, int dy);
VideoBlock SolidFillBlock(std::uint8_t colour);
// Pattern byte per row, bit k selects c1 for column k.
VideoBlock PatternBlock(std::uint8_t c0, std::uint8_t c1, const std::array<std::uint8_t, 8>& rows);
VideoBlock RawPixelsBlock(const std::array<std::uint8_t, 64>& pixels);

// One run of a RunFill block: fill writes colours[0] count times, otherwise colours
// holds the run's count colours.
struct FillRun {
  bool fill;
  std::uint32_t count;  // 1..16
  std::vector<std::uint8_t> colours;
};
// The runs are written as given; when they add up to 63, lastColour (0..255) is the
// colour of the 64th position.
VideoBlock RunFillBlock(unsigned scan, const std::vector<FillRun>& runs, int lastColour = -1);

// Coefficients in coded order (index 0 unused), levels the 4-bit level count (every
// nonzero |c| below 2^levels), q the quantizer.
using CodedCoefficients = std::array<std::int16_t, 64>;
VideoBlock IntraTransformBlock(std::int16_t dc, const CodedCoefficients& coded, unsigned levels, unsigned q);
VideoBlock InterTransformBlock(int dx, int dy, std::int16_t dc, const CodedCoefficients& coded, unsigned levels,
                               unsigned q);
// Residue in coded order; c (0..6) with every |r| below 2^(c+1); limit the event limit.
using Residue = std::array<std::int8_t, 64>;
VideoBlock MotionResidueBlock(int dx, int dy, unsigned limit, unsigned c, const Residue& residue);

// The upper entry of a Doubled block drawing sub (built as a block of type subType;
// any type other than 3, 5, 6, 8, 9 takes nothing), and the entry of the row below.
VideoBlock DoubledBlock(const VideoBlock& sub);
VideoBlock DoubledBlock(std::uint8_t subType);
VideoBlock DoubledLowerBlock();
// A block of type 10..15 (or any type with nothing else), taking nothing.
VideoBlock BareBlock(std::uint8_t type);

// The bit-stream fields of the coefficient and residue readers.
BitFields TransformCoefficientBits(const CodedCoefficients& coded, unsigned levels);
BitFields ResidueBits(const Residue& residue, unsigned c, unsigned limit);

struct VideoPlaneOptions {
  std::uint32_t width = 0;   // the plane's decoded width, a multiple of 8
  std::uint32_t w16 = 0;     // the luma pitch the buffers are sized for (0: width rounded up to 16)
  bool earlyRevision = false;
  // Trees: BlockTypes, SubBlockTypes, Colours, Patterns, MotionX, MotionY, Runs (the
  // DC entries are unused), plus the sixteen colour context trees.
  std::array<VideoCodeTree, ValueStreamCount> trees{};
  std::array<VideoCodeTree, 16> colourContextTrees{};
  // Chunks: true reads one chunk per row that needs values; false lets a chunk carry
  // as many whole rows as fit.
  bool chunkPerRow = true;
  // Use the fill forms for chunks of equal values, and the run symbols for types.
  bool fillForms = true;
  bool typeRuns = true;
};

// The plane's bit stream, whole words. rows[r] are the blocks of block row r, left to
// right. Throws std::invalid_argument for values the formats cannot carry.
std::vector<std::uint8_t> BuildVideoPlane(const VideoPlaneOptions& options,
                                          const std::vector<std::vector<VideoBlock>>& rows);

// A plane of the given size in blocks where every block is the same.
std::vector<std::vector<VideoBlock>> UniformRows(std::uint32_t columns, std::uint32_t rows, const VideoBlock& block);

// A frame's picture data: the alpha section (when alpha is not empty), the luma length
// word (when lumaLengthWord), the luma plane, then the chroma planes (when not empty).
std::vector<std::uint8_t> BuildVideoFrame(const std::vector<std::uint8_t>& alpha, bool lumaLengthWord,
                                          const std::vector<std::uint8_t>& luma, const std::vector<std::uint8_t>& cr,
                                          const std::vector<std::uint8_t>& cb);

}  // namespace zarn::test
