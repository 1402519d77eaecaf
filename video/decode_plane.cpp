// The block loop of a plane and the reconstruction of every block type.
//
// Block types: 0 CopyPrevious, 1 Doubled (a 16x16 area drawn at half resolution by a
// sub-type), 2 MotionCopy, 3 RunFill, 4 MotionResidue, 5 IntraTransform, 6 SolidFill,
// 7 InterTransform, 8 TwoColourPattern, 9 RawPixels; 10 to 15 draw nothing. Types 2 to
// 9 and every Doubled entry mark their ChangedMap cells.
//
// The loop reads each block's values and hands them to a sink that draws them: at once
// (DirectDrawing), or later from the records a BandRecorder keeps (band_records.h).
// With a separate reference plane, neighbouring CopyPrevious blocks go to the sink as
// one move.
//
// Damaged planes: a block that needs more values than its streams hold, or a refill
// that finds a malformed chunk, ends the plane. A motion source outside the reference
// plane is clamped into it, a RunFill stops at the block's 64th pixel (one cut short by
// its streams keeps the pixels it drew), and a Doubled block that would pass the
// plane's right or bottom edge reads its values but draws nothing.
#include "video/decode_plane.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>

#include "video/band_records.h"
#include "video/block_drawing.h"
#include "video/coefficient_placement.h"
#include "video/coefficients.h"
#include "video/fill_scans.h"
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

// How many of the next entries of the block types, up to limit, are CopyPrevious;
// those are taken. Eight entries are looked at a time.
inline std::uint32_t FollowingCopies(const std::uint8_t* next, std::uint32_t limit) {
  std::uint32_t n = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; n + 8 <= limit; n += 8) {
      std::uint64_t eight;
      std::memcpy(&eight, next + n, 8);
      if (eight != 0) return n + static_cast<std::uint32_t>(std::countr_zero(eight)) / 8;
    }
  }
  while (n < limit && next[n] == 0) ++n;
  return n;
}

// The cells are marked by the reading of two planes at once when a frame's planes are
// read on threads of their own; both only ever store 1.
inline void Mark(std::uint8_t& cell) { std::atomic_ref<std::uint8_t>(cell).store(1, std::memory_order_relaxed); }

// Draws every block as soon as it is read.
class DirectDrawing {
 public:
  explicit DirectDrawing(const PlaneTarget& plane)
      : current_(plane.current), pitch_(plane.pitch), copyBlocks_(CopyBlocksRoutineOf(VideoBlockRoutines())) {}

  void StartRow(std::uint32_t) {}
  void Copy(std::uint32_t x, std::uint32_t y, const std::uint8_t* src, std::uint32_t count) {
    if (count == 1) CopyBlock(src, pitch_, At(x, y), pitch_);
    else copyBlocks_(src, At(x, y), pitch_, count);
  }
  void Fill(std::uint32_t x, std::uint32_t y, std::uint8_t colour) { FillBlock(At(x, y), pitch_, colour); }
  void Pattern(std::uint32_t x, std::uint32_t y, std::uint8_t c0, std::uint8_t c1, const std::uint8_t bits[8]) {
    DrawPattern(At(x, y), pitch_, c0, c1, bits);
  }
  void Block(std::uint32_t x, std::uint32_t y, const std::uint8_t block[64]) { CopyBlock(block, 8, At(x, y), pitch_); }
  void Partial(std::uint32_t x, std::uint32_t y, const std::uint8_t block[64], std::uint64_t written) {
    DrawPartial(At(x, y), pitch_, block, written);
  }
  void Intra(std::uint32_t x, std::uint32_t y, const std::int16_t coef[64], std::uint32_t q, std::uint32_t nonzero) {
    DrawIntra(At(x, y), pitch_, coef, kIntraQuantTable[q].data(), nonzero);
  }
  void Inter(std::uint32_t x, std::uint32_t y, const std::uint8_t* src, const std::int16_t coef[64], std::uint32_t q,
             std::uint32_t nonzero) {
    DrawInter(At(x, y), pitch_, src, coef, kInterQuantTable[q].data(), nonzero);
  }
  void Residue(std::uint32_t x, std::uint32_t y, const std::uint8_t* src, const std::int8_t residue[64]) {
    DrawResidue(At(x, y), pitch_, src, residue);
  }
  void Doubled(std::uint32_t x, std::uint32_t y, const std::uint8_t block[64]) { StoreDoubled(block, At(x, y), pitch_); }
  void DoubledIntra(std::uint32_t x, std::uint32_t y, const std::int16_t coef[64], std::uint32_t q,
                    std::uint32_t nonzero) {
    DrawDoubledIntra(At(x, y), pitch_, coef, kIntraQuantTable[q].data(), nonzero);
  }

 private:
  std::uint8_t* At(std::uint32_t x, std::uint32_t y) const { return current_ + y * pitch_ + x; }
  std::uint8_t* current_;
  std::uint32_t pitch_;
  CopyBlocksRoutine copyBlocks_;
};

// kChecked: the checking mode's build of the block loop, counting every guard that fires
// in checks_; the other build has no trace of the counting.
template <bool kChecked, class Sink>
class PlaneDecoder {
 public:
  PlaneDecoder(VideoBitReader& reader, const PlaneTarget& plane, VideoChecks* checks, Sink& sink)
      : reader_(reader), plane_(plane), checks_(checks), sink_(sink) {}

  void Run(const ValueStreamBuffers& buffers, bool earlyRevision);

 private:
  bool RunFill(std::uint8_t block[64], std::uint64_t& written);
  bool IntraValues(std::int16_t coef[64], std::uint32_t& q, std::uint32_t& nonzero);
  bool MotionSource(std::uint32_t x, std::uint32_t y, const std::uint8_t*& source);
  bool InterTransform(std::uint32_t x, std::uint32_t y);
  bool MotionResidue(std::uint32_t x, std::uint32_t y);
  bool Doubled(std::uint32_t x, std::uint32_t y);

  void Count(std::uint32_t VideoChecks::*count) {
    if constexpr (kChecked) ++(checks_->*count);
  }

  VideoBitReader& reader_;
  const PlaneTarget& plane_;
  VideoChecks* checks_;
  Sink& sink_;
  PlaneStreams streams_;
};

// Fills block (rows of 8) along a scan; written gets a bit for every pixel filled, all
// 64 when it returns true.
template <bool kChecked, class Sink>
bool PlaneDecoder<kChecked, Sink>::RunFill(std::uint8_t block[64], std::uint64_t& written) {
  const std::uint8_t* scan = kFillScans[reader_.Read(4)];
  ValueStream& colours = streams_[Kind::Colours];
  ValueStream& runs = streams_[Kind::Runs];
  std::uint32_t i = 0;
  auto filled = [&] {
    written = 0;
    for (std::uint32_t k = 0; k < i; ++k) written |= std::uint64_t{1} << scan[k];
    return false;
  };
  while (i < 63) {
    const bool fill = reader_.ReadBit() != 0;
    const std::uint8_t* run = Take(runs, 1);
    if (run == nullptr) return filled();
    const std::uint32_t count = std::uint32_t{*run} + 1;
    const std::uint8_t* values = Take(colours, fill ? 1 : count);
    if (values == nullptr) return filled();
    // A run that would pass the block's last pixel stops there.
    if (kChecked && i + count > 64) Count(&VideoChecks::runFillPast64);
    const std::uint32_t stop = i + count < 64 ? i + count : 64;
    if (fill) {
      for (; i < stop; ++i) block[scan[i]] = values[0];
    } else {
      for (std::uint32_t k = 0; i < stop; ++i, ++k) block[scan[i]] = values[k];
    }
  }
  if (i == 63) {
    const std::uint8_t* last = Take(colours, 1);
    if (last == nullptr) return filled();
    block[scan[63]] = *last;
  }
  written = ~std::uint64_t{0};
  return true;
}

template <bool kChecked, class Sink>
bool PlaneDecoder<kChecked, Sink>::IntraValues(std::int16_t coef[64], std::uint32_t& q, std::uint32_t& nonzero) {
  if (!TakeDc(streams_[Kind::IntraDc], coef[0])) return false;
  nonzero = ReadTransformCoefficients(reader_, coef);
  q = reader_.Read(4);
  return true;
}

template <bool kChecked, class Sink>
bool PlaneDecoder<kChecked, Sink>::MotionSource(std::uint32_t x, std::uint32_t y, const std::uint8_t*& source) {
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

template <bool kChecked, class Sink>
bool PlaneDecoder<kChecked, Sink>::InterTransform(std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* source;
  std::int16_t coef[64];
  if (!MotionSource(x, y, source) || !TakeDc(streams_[Kind::InterDc], coef[0])) return false;
  const std::uint32_t nonzero = ReadTransformCoefficients(reader_, coef);
  sink_.Inter(x, y, source, coef, reader_.Read(4), nonzero);
  return true;
}

template <bool kChecked, class Sink>
bool PlaneDecoder<kChecked, Sink>::MotionResidue(std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* source;
  if (!MotionSource(x, y, source)) return false;
  const std::uint32_t limit = reader_.Read(7);
  std::int8_t residue[64];
  ReadResidue(reader_, limit, residue);
  sink_.Residue(x, y, source, residue);
  return true;
}

template <bool kChecked, class Sink>
bool PlaneDecoder<kChecked, Sink>::Doubled(std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* subType = Take(streams_[Kind::SubBlockTypes], 1);
  if (subType == nullptr) return false;
  // A Doubled block passing the plane's right or bottom edge draws nothing.
  const bool inside = x + 16 <= plane_.width && y + 16 <= plane_.height;
  std::uint8_t block[64];
  switch (*subType) {
    case 3: {
      std::uint64_t written;
      if (!RunFill(block, written)) return false;
      break;
    }
    case 5: {
      std::int16_t coef[64];
      std::uint32_t q, nonzero;
      if (!IntraValues(coef, q, nonzero)) return false;
      if (inside) sink_.DoubledIntra(x, y, coef, q, nonzero);
      return true;
    }
    case 6: {
      const std::uint8_t* colour = Take(streams_[Kind::Colours], 1);
      if (colour == nullptr) return false;
      FillBlock(block, 8, *colour);
      break;
    }
    case 8: {
      ValueStream& colours = streams_[Kind::Colours];
      ValueStream& patterns = streams_[Kind::Patterns];
      if (colours.Left() < 2 || patterns.Left() < 8) return false;
      const std::uint8_t* c = Take(colours, 2);
      DrawPattern(block, 8, c[0], c[1], Take(patterns, 8));
      break;
    }
    case 9: {
      const std::uint8_t* values = Take(streams_[Kind::Colours], 64);
      if (values == nullptr) return false;
      if (inside) sink_.Doubled(x, y, values);
      return true;
    }
    default: return true;  // draws nothing, reads nothing
  }
  if (inside) sink_.Doubled(x, y, block);
  return true;
}

template <bool kChecked, class Sink>
void PlaneDecoder<kChecked, Sink>::Run(const ValueStreamBuffers& buffers, bool earlyRevision) {
  SetUpPlaneStreams(streams_, buffers, plane_.width, earlyRevision, kChecked ? checks_ : nullptr);
  ReadPlaneTrees(streams_, reader_);
  const std::uint32_t pitch = plane_.pitch;
  const std::uint32_t cellShift = plane_.scale == 2 ? 3 : 4;
  const bool merge = plane_.separateReference;
  const std::uint32_t width = plane_.width, height = plane_.height;
  ValueStream& types = streams_[Kind::BlockTypes];
  for (std::uint32_t y = 0; y < height; y += 8) {
    if (!RefillPlaneStreams(streams_, reader_)) return;
    sink_.StartRow(y);
    std::uint8_t* mapRow = plane_.changedMap + ((y * plane_.scale) >> 4) * plane_.changedMapStride;
    const std::uint8_t* refRow = plane_.reference + y * pitch;
    const bool oddRow = ((y >> 3) & 1) != 0;
    // The row's block types, held here: no block's own reading touches them.
    const std::uint8_t* const typeBytes = types.bytes;
    const std::uint32_t typeEnd = types.end;
    std::uint32_t typeRead = types.read;
    for (std::uint32_t x = 0; x < width;) {
      if (typeRead == typeEnd) {
        Count(&VideoChecks::streamExhausted);
        return;
      }
      const std::uint8_t type = typeBytes[typeRead++];
      if (type == 0) {
        // With a separate reference, the CopyPrevious blocks that follow in the row
        // move with this one.
        std::uint32_t n = 1;
        if (merge) {
          const std::uint32_t limit = std::min((width - x) / 8 - 1, typeEnd - typeRead);
          const std::uint32_t more = FollowingCopies(typeBytes + typeRead, limit);
          typeRead += more;
          n += more;
        }
        sink_.Copy(x, y, refRow + x, n);
        x += 8 * n;
        continue;
      }
      if (type > 9) {
        x += 8;  // 10..15 draw nothing
        continue;
      }
      // Types 1 to 9 mark their cells before drawing, so a block cut short by a
      // damaged stream is still taken as changed.
      Mark(mapRow[x >> cellShift]);
      bool ok = true;
      switch (type) {
        case 1:
          if (x + 16 <= width) Mark(mapRow[(x + 8) >> cellShift]);
          if (x + 16 > width || (!oddRow && y + 16 > height)) {
            Count(&VideoChecks::doubledPastEdge);
          }
          // On an odd block row the area was drawn by the entry of the row above.
          if (!oddRow) ok = Doubled(x, y);
          x += 8;
          break;
        case 2: {
          const std::uint8_t* source;
          ok = MotionSource(x, y, source);
          if (ok) sink_.Copy(x, y, source, 1);
          break;
        }
        case 3: {
          std::uint8_t block[64];
          std::uint64_t written;
          ok = RunFill(block, written);
          if (ok) sink_.Block(x, y, block);
          else if (written != 0) sink_.Partial(x, y, block, written);
          break;
        }
        case 4: ok = MotionResidue(x, y); break;
        case 5: {
          std::int16_t coef[64];
          std::uint32_t q, nonzero;
          ok = IntraValues(coef, q, nonzero);
          if (ok) sink_.Intra(x, y, coef, q, nonzero);
          break;
        }
        case 6: {
          const std::uint8_t* colour = Take(streams_[Kind::Colours], 1);
          ok = colour != nullptr;
          if (ok) sink_.Fill(x, y, *colour);
          break;
        }
        case 7: ok = InterTransform(x, y); break;
        case 8: {
          ValueStream& patterns = streams_[Kind::Patterns];
          ValueStream& colours = streams_[Kind::Colours];
          ok = colours.Left() >= 2 && patterns.Left() >= 8;
          if (ok) {
            const std::uint8_t* c = Take(colours, 2);
            sink_.Pattern(x, y, c[0], c[1], Take(patterns, 8));
          }
          break;
        }
        default: {
          const std::uint8_t* values = Take(streams_[Kind::Colours], 64);
          ok = values != nullptr;
          if (ok) sink_.Block(x, y, values);
          break;
        }
      }
      if (!ok) {
        Count(&VideoChecks::streamExhausted);
        return;
      }
      x += 8;
    }
    types.read = typeRead;
  }
}

}  // namespace

void DecodePlane(VideoBitReader& reader, const PlaneTarget& plane, const ValueStreamBuffers& buffers,
                 bool earlyRevision, VideoChecks* checks) {
  VideoBitReader local = reader;
  DirectDrawing drawing(plane);
  if (checks != nullptr) {
    PlaneDecoder<true, DirectDrawing> decoder(local, plane, checks, drawing);
    decoder.Run(buffers, earlyRevision);
  } else {
    PlaneDecoder<false, DirectDrawing> decoder(local, plane, nullptr, drawing);
    decoder.Run(buffers, earlyRevision);
  }
  reader.ContinueFrom(local);
}

void RecordPlaneBands(VideoBitReader& reader, const PlaneTarget& plane, const ValueStreamBuffers& buffers,
                      bool earlyRevision, BandSink& sink) {
  VideoBitReader local = reader;
  BandRecorder recorder(sink, plane);
  PlaneDecoder<false, BandRecorder> decoder(local, plane, nullptr, recorder);
  decoder.Run(buffers, earlyRevision);
  recorder.Finish();
  reader.ContinueFrom(local);
}

}  // namespace zarn
