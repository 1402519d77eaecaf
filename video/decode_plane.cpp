// The block loop of a plane and the reconstruction of every block type.
//
// Block types: 0 CopyPrevious, 1 Doubled (a 16x16 area drawn at half resolution by a
// sub-type), 2 MotionCopy, 3 RunFill, 4 MotionResidue, 5 IntraTransform, 6 SolidFill,
// 7 InterTransform, 8 TwoColourPattern, 9 RawPixels; 10 to 15 draw nothing. Types 2 to
// 9 and every Doubled entry mark their ChangedMap cells.
//
// Damaged planes: a block that needs more values than its streams hold, or a refill
// that finds a malformed chunk, ends the plane. A motion source outside the reference
// plane is clamped into it, a RunFill stops at the block's 64th pixel, and a Doubled
// block that would pass the plane's right or bottom edge reads its values but draws
// nothing.
#include "video/decode_plane.h"

#include "video/block_pixels.h"
#include "video/coefficient_placement.h"
#include "video/coefficients.h"
#include "video/fill_scans.h"
#include "video/inverse_transform.h"
#include "video/quant_tables.h"
#include "video/value_streams.h"

namespace zarn {

namespace {

using Kind = ValueStreamKind;

// The next count values of a byte stream, or null when the chunk holds fewer.
inline const std::uint8_t* Take(ValueStream& s, std::uint32_t count) {
  if (s.end - s.read < count) return nullptr;
  const std::uint8_t* values = s.bytes + s.read;
  s.read += count;
  return values;
}

inline bool TakeDc(ValueStream& s, std::int16_t& dc) {
  if (s.read == s.end) return false;
  dc = s.Values16()[s.read++];
  return true;
}

inline std::uint8_t* PixelAt(std::uint8_t* dst, std::uint32_t pitch, std::uint32_t position) {
  return dst + (position >> 3) * pitch + (position & 7);
}

// kChecked: the checking mode's build of the block loop, counting every guard that fires
// in checks_; the other build has no trace of the counting.
template <bool kChecked>
class PlaneDecoder {
 public:
  PlaneDecoder(VideoBitReader& reader, const PlaneTarget& plane, VideoChecks* checks)
      : reader_(reader), plane_(plane), checks_(checks) {}

  void Run(const ValueStreamBuffers& buffers, bool earlyRevision);

 private:
  bool RunFill(std::uint8_t* dst, std::uint32_t pitch);
  bool SolidFill(std::uint8_t* dst, std::uint32_t pitch);
  bool TwoColourPattern(std::uint8_t* dst, std::uint32_t pitch);
  bool RawPixels(std::uint8_t* dst, std::uint32_t pitch);
  bool IntraTransform(std::uint8_t* dst, std::uint32_t pitch);
  bool MotionSource(std::uint32_t x, std::uint32_t y, const std::uint8_t*& source);
  bool InterTransform(std::uint32_t x, std::uint32_t y, std::uint8_t* dst);
  bool MotionResidue(std::uint32_t x, std::uint32_t y, std::uint8_t* dst);
  bool Doubled(std::uint32_t x, std::uint32_t y, std::uint8_t* dst);

  VideoBitReader& reader_;
  const PlaneTarget& plane_;
  void Count(std::uint32_t VideoChecks::*count) {
    if constexpr (kChecked) ++(checks_->*count);
  }

  VideoChecks* checks_;
  PlaneStreams streams_;
};

template <bool kChecked>
bool PlaneDecoder<kChecked>::RunFill(std::uint8_t* dst, std::uint32_t pitch) {
  const std::uint8_t* scan = kFillScans[reader_.Read(4)];
  ValueStream& colours = streams_[Kind::Colours];
  ValueStream& runs = streams_[Kind::Runs];
  std::uint32_t i = 0;
  while (i < 63) {
    const bool fill = reader_.ReadBit() != 0;
    const std::uint8_t* run = Take(runs, 1);
    if (run == nullptr) return false;
    const std::uint32_t count = std::uint32_t{*run} + 1;
    const std::uint8_t* values = Take(colours, fill ? 1 : count);
    if (values == nullptr) return false;
    // A run that would pass the block's last pixel stops there.
    if (kChecked && i + count > 64) Count(&VideoChecks::runFillPast64);
    const std::uint32_t stop = i + count < 64 ? i + count : 64;
    if (fill) {
      for (; i < stop; ++i) *PixelAt(dst, pitch, scan[i]) = values[0];
    } else {
      for (std::uint32_t k = 0; i < stop; ++i, ++k) *PixelAt(dst, pitch, scan[i]) = values[k];
    }
  }
  if (i == 63) {
    const std::uint8_t* last = Take(colours, 1);
    if (last == nullptr) return false;
    *PixelAt(dst, pitch, scan[63]) = *last;
  }
  return true;
}

template <bool kChecked>
bool PlaneDecoder<kChecked>::SolidFill(std::uint8_t* dst, std::uint32_t pitch) {
  const std::uint8_t* colour = Take(streams_[Kind::Colours], 1);
  if (colour == nullptr) return false;
  FillBlock(dst, pitch, *colour);
  return true;
}

template <bool kChecked>
bool PlaneDecoder<kChecked>::TwoColourPattern(std::uint8_t* dst, std::uint32_t pitch) {
  ValueStream& patterns = streams_[Kind::Patterns];
  ValueStream& colours = streams_[Kind::Colours];
  if (colours.Left() < 2 || patterns.Left() < 8) return false;
  const std::uint8_t* c = Take(colours, 2);
  const std::uint8_t* bits = Take(patterns, 8);
  const std::uint64_t c0 = Replicate(c[0]), c1 = Replicate(c[1]);
  for (int r = 0; r < 8; ++r, dst += pitch) {
    const std::uint64_t mask = kPatternMasks[bits[r]];
    StoreRow(dst, (c1 & mask) | (c0 & ~mask));
  }
  return true;
}

template <bool kChecked>
bool PlaneDecoder<kChecked>::RawPixels(std::uint8_t* dst, std::uint32_t pitch) {
  const std::uint8_t* values = Take(streams_[Kind::Colours], 64);
  if (values == nullptr) return false;
  CopyBlock(values, 8, dst, pitch);
  return true;
}

template <bool kChecked>
bool PlaneDecoder<kChecked>::IntraTransform(std::uint8_t* dst, std::uint32_t pitch) {
  std::int16_t coef[64];
  if (!TakeDc(streams_[Kind::IntraDc], coef[0])) return false;
  const std::uint32_t nonzero = ReadTransformCoefficients(reader_, coef);
  const std::int32_t* q = kIntraQuantTable[reader_.Read(4)].data();
  if (nonzero == 0) {
    FillBlock(dst, pitch, DcOnlyPixel(coef[0], q[0]));
  } else {
    TransformIntra(coef, q, dst, pitch, nonzero);
  }
  return true;
}

template <bool kChecked>
bool PlaneDecoder<kChecked>::MotionSource(std::uint32_t x, std::uint32_t y, const std::uint8_t*& source) {
  ValueStream& mx = streams_[Kind::MotionX];
  ValueStream& my = streams_[Kind::MotionY];
  if (mx.read == mx.end || my.read == my.end) return false;
  const std::int32_t dx = static_cast<std::int8_t>(mx.bytes[mx.read++]);
  const std::int32_t dy = static_cast<std::int8_t>(my.bytes[my.read++]);
  // A source outside the reference plane is clamped into it.
  const std::int32_t maxX = static_cast<std::int32_t>(plane_.pitch - 8);
  const std::int32_t maxY = static_cast<std::int32_t>(plane_.rows - 8);
  const std::int32_t wantX = static_cast<std::int32_t>(x) + dx, wantY = static_cast<std::int32_t>(y) + dy;
  const std::int32_t sx = wantX < 0 ? 0 : (wantX > maxX ? maxX : wantX);
  const std::int32_t sy = wantY < 0 ? 0 : (wantY > maxY ? maxY : wantY);
  if (kChecked && (sx != wantX || sy != wantY)) Count(&VideoChecks::motionClamped);
  source = plane_.reference + static_cast<std::uint32_t>(sy) * plane_.pitch + static_cast<std::uint32_t>(sx);
  return true;
}

template <bool kChecked>
bool PlaneDecoder<kChecked>::InterTransform(std::uint32_t x, std::uint32_t y, std::uint8_t* dst) {
  const std::uint8_t* source;
  std::int16_t coef[64];
  if (!MotionSource(x, y, source) || !TakeDc(streams_[Kind::InterDc], coef[0])) return false;
  std::uint8_t prediction[64];
  CopyBlock(source, plane_.pitch, prediction, 8);
  const std::uint32_t nonzero = ReadTransformCoefficients(reader_, coef);
  const std::int32_t* q = kInterQuantTable[reader_.Read(4)].data();
  if (nonzero != 0) {
    TransformInterAdd(coef, q, prediction, dst, plane_.pitch, nonzero);
    return true;
  }
  // Only the DC: the same value added to every pixel, bytewise modulo 256 (the low
  // seven bits of each byte are added, then the top bits are put back by xor).
  const std::uint64_t add = Replicate(DcOnlyPixel(coef[0], q[0]));
  for (int r = 0; r < 8; ++r, dst += plane_.pitch) {
    const std::uint64_t p = LoadRow(prediction + 8 * r);
    const std::uint64_t low = (p & 0x7F7F7F7F7F7F7F7Full) + (add & 0x7F7F7F7F7F7F7F7Full);
    StoreRow(dst, low ^ ((p ^ add) & 0x8080808080808080ull));
  }
  return true;
}

template <bool kChecked>
bool PlaneDecoder<kChecked>::MotionResidue(std::uint32_t x, std::uint32_t y, std::uint8_t* dst) {
  const std::uint8_t* source;
  if (!MotionSource(x, y, source)) return false;
  std::uint8_t block[64];
  CopyBlock(source, plane_.pitch, block, 8);
  const std::uint32_t limit = reader_.Read(7);
  std::int8_t residue[64];
  ReadResidue(reader_, limit, residue);
  for (int j = 0; j < 64; ++j) {
    std::uint8_t& pixel = block[kCoefficientPlacement[j]];
    pixel = static_cast<std::uint8_t>(pixel + static_cast<std::uint8_t>(residue[j]));
  }
  CopyBlock(block, 8, dst, plane_.pitch);
  return true;
}

template <bool kChecked>
bool PlaneDecoder<kChecked>::Doubled(std::uint32_t x, std::uint32_t y, std::uint8_t* dst) {
  const std::uint8_t* subType = Take(streams_[Kind::SubBlockTypes], 1);
  if (subType == nullptr) return false;
  std::uint8_t block[64];
  bool ok = true, drawn = true;
  switch (*subType) {
    case 3: ok = RunFill(block, 8); break;
    case 5: ok = IntraTransform(block, 8); break;
    case 6: ok = SolidFill(block, 8); break;
    case 8: ok = TwoColourPattern(block, 8); break;
    case 9: ok = RawPixels(block, 8); break;
    default: drawn = false; break;
  }
  // A Doubled block passing the plane's right or bottom edge draws nothing.
  if (ok && drawn && x + 16 <= plane_.width && y + 16 <= plane_.height) StoreDoubled(block, dst, plane_.pitch);
  return ok;
}

template <bool kChecked>
void PlaneDecoder<kChecked>::Run(const ValueStreamBuffers& buffers, bool earlyRevision) {
  SetUpPlaneStreams(streams_, buffers, plane_.width, earlyRevision, kChecked ? checks_ : nullptr);
  ReadPlaneTrees(streams_, reader_);
  const std::uint32_t pitch = plane_.pitch;
  const std::uint32_t cellShift = plane_.scale == 2 ? 3 : 4;
  ValueStream& types = streams_[Kind::BlockTypes];
  for (std::uint32_t y = 0; y < plane_.height; y += 8) {
    if (!RefillPlaneStreams(streams_, reader_)) return;
    std::uint8_t* mapRow = plane_.changedMap + ((y * plane_.scale) >> 4) * plane_.changedMapStride;
    std::uint8_t* rowStart = plane_.current + y * pitch;
    const std::uint8_t* refRow = plane_.reference + y * pitch;
    const bool oddRow = ((y >> 3) & 1) != 0;
    for (std::uint32_t x = 0; x < plane_.width;) {
      if (types.read == types.end) {
        Count(&VideoChecks::streamExhausted);
        return;
      }
      const std::uint8_t type = types.bytes[types.read++];
      std::uint8_t* dst = rowStart + x;
      // Types 1 to 9 mark their cells before drawing, so a block cut short by a
      // damaged stream is still taken as changed.
      if (type == 0) {
        CopyBlock(refRow + x, pitch, dst, pitch);
        x += 8;
        continue;
      }
      if (type > 9) {
        x += 8;  // 10..15 draw nothing
        continue;
      }
      mapRow[x >> cellShift] = 1;
      bool ok = true;
      switch (type) {
        case 1:
          if (x + 16 <= plane_.width) mapRow[(x + 8) >> cellShift] = 1;
          if (x + 16 > plane_.width || (!oddRow && y + 16 > plane_.height)) {
            Count(&VideoChecks::doubledPastEdge);
          }
          // On an odd block row the area was drawn by the entry of the row above.
          if (!oddRow) ok = Doubled(x, y, dst);
          x += 8;
          break;
        case 2: {
          const std::uint8_t* source;
          ok = MotionSource(x, y, source);
          if (ok) CopyBlock(source, pitch, dst, pitch);
          break;
        }
        case 3: ok = RunFill(dst, pitch); break;
        case 4: ok = MotionResidue(x, y, dst); break;
        case 5: ok = IntraTransform(dst, pitch); break;
        case 6: ok = SolidFill(dst, pitch); break;
        case 7: ok = InterTransform(x, y, dst); break;
        case 8: ok = TwoColourPattern(dst, pitch); break;
        default: ok = RawPixels(dst, pitch); break;
      }
      if (!ok) {
        Count(&VideoChecks::streamExhausted);
        return;
      }
      x += 8;
    }
  }
}

}  // namespace

void DecodePlane(VideoBitReader& reader, const PlaneTarget& plane, const ValueStreamBuffers& buffers,
                 bool earlyRevision, VideoChecks* checks) {
  VideoBitReader local = reader;
  if (checks != nullptr) {
    PlaneDecoder<true> decoder(local, plane, checks);
    decoder.Run(buffers, earlyRevision);
  } else {
    PlaneDecoder<false> decoder(local, plane, nullptr);
    decoder.Run(buffers, earlyRevision);
  }
  reader = local;
}

}  // namespace zarn
