/*
 * Packs the drawing calls for a plane's blocks into byte records and later replays them.
 * BandRecorder opens a band in StartRow, appends one record for each call through Head, and hands
 * the band to the sink in Finish; DrawBand walks the same bytes and calls the matching block
 * routine. The two sides share only the layout, so the size and field offsets a recorder method
 * uses must match its case in DrawBand. Source pointers are kept as offsets from the reference
 * plane, so replay needs a reference with the same layout and pitch.
 */
#include "video/band_records.h"

#include <cstring>

#include "video/block_drawing.h"
#include "video/quant_tables.h"

namespace zarn {

namespace {

enum RecordKind : std::uint8_t {
  RecordCopy,          // source offset, count
  RecordFill,          // colour
  RecordPattern,       // two colours, eight pattern bytes
  RecordBlock,         // 64 pixels
  RecordPartial,       // written mask, 64 pixels
  RecordIntra,         // quantizer, nonzero flags, 64 coefficients
  RecordInter,         // source offset, quantizer, nonzero flags, 64 coefficients
  RecordResidue,       // source offset, 64 residue values
  RecordDoubled,       // 64 pixels
  RecordDoubledIntra,  // as RecordIntra
};

constexpr std::uint32_t kHead = 4;
constexpr std::uint32_t kTransformBytes = kHead + 8 + 128;  // quantizer and flags, coefficients
constexpr std::uint32_t kInterBytes = kHead + 12 + 128;     // source, quantizer and flags, coefficients
static_assert(kInterBytes <= kMaxRecordBytes && kTransformBytes <= kMaxRecordBytes);

// Records are plain bytes aligned to 4 at best, so values go through memcpy rather than a pointer
// cast; the 64-bit mask of RecordPartial, for one, starts 4 bytes into its record.
template <class T>
T ReadAt(const std::uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The number of bytes written follows from the argument's type, so passing a wider or narrower
// integer would shift the layout that DrawBand reads.
template <class T>
void WriteAt(std::uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

}  // namespace

void BandRecorder::StartRow(std::uint32_t y) {
  // The second block row of a band (y = 8, 24, ...) goes on filling the band already open. Blocks
  // may be recorded only after the StartRow that opened their band.
  if (y % 16 != 0) return;
  Finish();
  number_ = y / 16;
  band_ = sink_.BeginBand(number_);
  used_ = 0;
}

void BandRecorder::Finish() {
  // Makes the call harmless before the first band and when repeated. No later StartRow closes the
  // last band, so the caller has to call Finish after the last row.
  if (band_ == nullptr) return;
  sink_.EndBand(number_, used_);
  band_ = nullptr;
}

// Reserves a whole record, with bytes counting the head too, and returns where its values go.
// Nothing checks the space left: it suffices because each block takes at most one record of at
// most kMaxRecordBytes. A block at x = 24, y = 40 lies in band 2 and gets block row 1 and column
// 3, which DrawBand turns back into 16 * 2 + 8 * 1 = 40 and 8 * 3 = 24.
std::uint8_t* BandRecorder::Head(std::uint8_t kind, std::uint32_t x, std::uint32_t y, std::uint32_t bytes) {
  std::uint8_t* at = band_ + used_;
  used_ += bytes;
  at[0] = kind;
  at[1] = static_cast<std::uint8_t>((y / 8) & 1);
  WriteAt<std::uint16_t>(at + 2, static_cast<std::uint16_t>(x / 8));
  return at + kHead;
}

void BandRecorder::Copy(std::uint32_t x, std::uint32_t y, const std::uint8_t* src, std::uint32_t count) {
  // A run of count blocks side by side takes a single record, placed by its first block.
  std::uint8_t* at = Head(RecordCopy, x, y, kHead + 8);
  WriteAt(at, Offset(src));
  WriteAt(at + 4, count);
}

void BandRecorder::Fill(std::uint32_t x, std::uint32_t y, std::uint8_t colour) {
  Head(RecordFill, x, y, kHead + 4)[0] = colour;
}

void BandRecorder::Pattern(std::uint32_t x, std::uint32_t y, std::uint8_t c0, std::uint8_t c1,
                           const std::uint8_t bits[8]) {
  std::uint8_t* at = Head(RecordPattern, x, y, kHead + 12);
  at[0] = c0;
  at[1] = c1;
  // The pattern starts at 4, not 2, which keeps the record's size a multiple of 4; the two bytes
  // between are not read.
  std::memcpy(at + 4, bits, 8);
}

void BandRecorder::Block(std::uint32_t x, std::uint32_t y, const std::uint8_t block[64]) {
  std::memcpy(Head(RecordBlock, x, y, kHead + 64), block, 64);
}

void BandRecorder::Partial(std::uint32_t x, std::uint32_t y, const std::uint8_t block[64], std::uint64_t written) {
  std::uint8_t* at = Head(RecordPartial, x, y, kHead + 72);
  WriteAt(at, written);
  std::memcpy(at + 8, block, 64);
}

void BandRecorder::Transform(std::uint8_t kind, std::uint32_t x, std::uint32_t y, const std::int16_t coef[64],
                             std::uint32_t q, std::uint32_t nonzero) {
  std::uint8_t* at = Head(kind, x, y, kTransformBytes);
  WriteAt(at, q);
  WriteAt(at + 4, nonzero);
  std::memcpy(at + 8, coef, 128);
}

void BandRecorder::Intra(std::uint32_t x, std::uint32_t y, const std::int16_t coef[64], std::uint32_t q,
                         std::uint32_t nonzero) {
  Transform(RecordIntra, x, y, coef, q, nonzero);
}

void BandRecorder::Inter(std::uint32_t x, std::uint32_t y, const std::uint8_t* src, const std::int16_t coef[64],
                         std::uint32_t q, std::uint32_t nonzero) {
  std::uint8_t* at = Head(RecordInter, x, y, kInterBytes);
  WriteAt(at, Offset(src));
  WriteAt(at + 4, q);
  WriteAt(at + 8, nonzero);
  std::memcpy(at + 12, coef, 128);
}

void BandRecorder::Residue(std::uint32_t x, std::uint32_t y, const std::uint8_t* src, const std::int8_t residue[64]) {
  std::uint8_t* at = Head(RecordResidue, x, y, kHead + 68);
  WriteAt(at, Offset(src));
  std::memcpy(at + 4, residue, 64);
}

void BandRecorder::Doubled(std::uint32_t x, std::uint32_t y, const std::uint8_t block[64]) {
  std::memcpy(Head(RecordDoubled, x, y, kHead + 64), block, 64);
}

void BandRecorder::DoubledIntra(std::uint32_t x, std::uint32_t y, const std::int16_t coef[64], std::uint32_t q,
                                std::uint32_t nonzero) {
  Transform(RecordDoubledIntra, x, y, coef, q, nonzero);
}

void DrawBand(const std::uint8_t* records, std::uint32_t bytes, const PlaneTarget& plane, std::uint32_t band) {
  const std::uint32_t pitch = plane.pitch;
  const std::uint8_t* end = records + bytes;
  std::int16_t coef[64];
  // Records have no length field: each case must move at past exactly the bytes its recorder
  // method reserved, or the next head is read from the middle of a record.
  for (const std::uint8_t* at = records; at < end;) {
    const std::uint8_t kind = at[0];
    const std::uint32_t y = 16 * band + 8 * at[1], x = 8 * std::uint32_t{ReadAt<std::uint16_t>(at + 2)};
    std::uint8_t* dst = plane.current + y * pitch + x;
    const std::uint8_t* v = at + kHead;
    switch (kind) {
      case RecordCopy:
        CopyBlocks(plane.reference + ReadAt<std::uint32_t>(v), dst, pitch, ReadAt<std::uint32_t>(v + 4));
        at = v + 8;
        break;
      case RecordFill:
        FillBlock(dst, pitch, v[0]);
        at = v + 4;
        break;
      case RecordPattern:
        DrawPattern(dst, pitch, v[0], v[1], v + 4);
        at = v + 12;
        break;
      case RecordBlock:
        CopyBlock(v, 8, dst, pitch);
        at = v + 64;
        break;
      case RecordPartial:
        DrawPartial(dst, pitch, v + 8, ReadAt<std::uint64_t>(v));
        at = v + 72;
        break;
      case RecordIntra:
      case RecordDoubledIntra: {
        // The copy gives the transform a properly aligned int16_t array. The record's values are 8
        // bytes of quantizer and flags plus 128 of coefficients, hence the step of 136.
        std::memcpy(coef, v + 8, 128);
        const std::int32_t* q = kIntraQuantTable[ReadAt<std::uint32_t>(v) & 15].data();
        if (kind == RecordIntra) DrawIntra(dst, pitch, coef, q, ReadAt<std::uint32_t>(v + 4));
        else DrawDoubledIntra(dst, pitch, coef, q, ReadAt<std::uint32_t>(v + 4));
        at = v + 136;
        break;
      }
      case RecordInter:
        std::memcpy(coef, v + 12, 128);
        DrawInter(dst, pitch, plane.reference + ReadAt<std::uint32_t>(v), coef,
                  kInterQuantTable[ReadAt<std::uint32_t>(v + 4) & 15].data(), ReadAt<std::uint32_t>(v + 8));
        at = v + 140;
        break;
      case RecordResidue:
        DrawResidue(dst, pitch, plane.reference + ReadAt<std::uint32_t>(v),
                    reinterpret_cast<const std::int8_t*>(v + 4));
        at = v + 68;
        break;
      // A new record kind needs a case of its own above, or it would be drawn as a doubled block.
      default:  // RecordDoubled
        StoreDoubled(v, dst, pitch);
        at = v + 64;
        break;
    }
  }
}

}  // namespace zarn
