// What the encoder decided for one 8x8 block of a plane: its type and everything the
// block takes from the value streams or writes into the bit stream. The plane writer
// turns a plane of these into the plane's bit stream; the decisions fill them.
#pragma once
#include <cstdint>

namespace zarn::encoder {

enum BlockType : std::uint8_t {
  kCopyPrevious = 0,
  kDoubled = 1,
  kMotionCopy = 2,
  kRunFill = 3,
  kMotionResidue = 4,
  kIntraTransform = 5,
  kSolidFill = 6,
  kInterTransform = 7,
  kTwoColourPattern = 8,
  kRawPixels = 9,
};
inline constexpr int kBlockTypeCount = 10;

// The sub-type of the entry of a Doubled block's lower row, and the mark of a position
// that a Doubled entry to its left already covers (no entry of its own).
inline constexpr std::uint8_t kDoubledLower = 0xFE;
inline constexpr std::uint8_t kCovered = 0xFF;

// Block types that read the reference picture.
inline constexpr bool ReadsReference(std::uint8_t type) {
  return type == kCopyPrevious || type == kMotionCopy || type == kMotionResidue || type == kInterTransform;
}
inline constexpr bool HasMotion(std::uint8_t type) {
  return type == kMotionCopy || type == kMotionResidue || type == kInterTransform;
}

struct BlockChoice {
  std::uint8_t type = kCopyPrevious;  // BlockType, or kCovered
  std::uint8_t sub = 0;               // Doubled: the drawing type of the upper entry, or kDoubledLower
  std::int8_t dx = 0, dy = 0;         // motion, -15..15
  std::int16_t dc = 0;                // transform blocks: the DC value
  std::uint8_t q = 0;                 // transform blocks: the quantizer
  std::uint8_t levels = 0;            // transform blocks: the level count
  std::uint8_t scan = 0;              // RunFill: the fill scan
  std::uint8_t runCount = 0;          // RunFill: runs
  std::uint8_t colourCount = 0;       // values taken from Colours
  std::uint8_t residueC = 0;          // MotionResidue: top level
  std::uint8_t residueLimit = 0;      // MotionResidue: event limit
  std::uint64_t runFillBits = 0;      // RunFill: bit k set when run k is a fill
  std::uint8_t patterns[8] = {};      // TwoColourPattern rows
  std::uint8_t runs[64] = {};         // RunFill: run lengths less one
  std::uint8_t colours[64] = {};      // stored colour bytes
  std::int16_t coded[64] = {};        // transform: AC in coded order; residue: target values

  // The type whose data this entry carries (the sub-type for a Doubled upper entry).
  std::uint8_t DrawingType() const { return type == kDoubled ? sub : type; }
  bool IsDoubledUpper() const { return type == kDoubled && sub != kDoubledLower; }
};

}  // namespace zarn::encoder
