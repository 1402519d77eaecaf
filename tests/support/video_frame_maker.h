// Test-side maker of whole, well-formed video frames with a chosen mix of block types,
// built on the plane builder: for decoder tests, damaged-input tests and benchmarks.
#pragma once
#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "tests/support/video_plane_builder.h"

namespace zarn::test {

// Relative weights of the block types 0..9 (type 1, Doubled, picks a sub-type of its
// own), and how rich the transform blocks are.
struct BlockMix {
  std::array<unsigned, 10> weights{};
  unsigned maxLevels = 7;        // level count of transform blocks, 0..15
  unsigned coefficientCount = 8; // average nonzero AC coefficients per transform block
  // Chance that a block repeats the type (and motion) of the block before it: pictures
  // come in areas of alike blocks.
  double coherence = 0.0;
};

// Mostly copies and motion; a typical mix of every type (about 28 KB for a 640 x 480
// frame); intra frames of transform blocks (about 80 KB).
BlockMix CopyAndMotionMix();
BlockMix TypicalMix();
BlockMix IntraTransformMix();
// The typical mix without Doubled blocks, some of which leave their area as the older
// picture had it: every picture then rests on the one before it alone (as all our
// encoder writes), so a seek from a key frame rebuilds it exactly.
BlockMix PreviousPictureMix();

// The blocks of one plane of width x height pixels (multiples of 8) in buffers of
// pitch x rows: well formed (motion sources inside the buffer, Doubled pairs on even
// rows, RunFills covering exactly 64 pixels).
std::vector<std::vector<VideoBlock>> MakePlaneRows(std::uint32_t width, std::uint32_t height, std::uint32_t pitch,
                                                   std::uint32_t rows, const BlockMix& mix, bool earlyRevision,
                                                   std::mt19937& random);

// A whole frame's picture data for a picture of width x height: the alpha plane when
// alpha, the luma length word unless earlyRevision, luma, and both chroma planes
// unless grayscale.
std::vector<std::uint8_t> MakeVideoFrame(std::uint32_t width, std::uint32_t height, const BlockMix& mix,
                                         bool earlyRevision, bool alpha, bool grayscale, std::mt19937& random);

}  // namespace zarn::test
