// The blocks of a plane kept as records, band by band (a band is 16 rows: two block
// rows), so that one thread can read a plane's bit stream while others draw the bands
// already read. DrawBand gives the pixels the block loop would have drawn at once; the
// bands of a plane with a separate reference may be drawn in any order, each by one
// thread.
//
// A record is a 4-byte head (kind, block row within the band, block column) and the
// values its kind needs, 4-byte aligned.
#pragma once
#include <cstdint>

#include "video/decode_plane.h"

namespace zarn {

// The largest record: an InterTransform block with its 64 coefficients.
inline constexpr std::uint32_t kMaxRecordBytes = 144;

// The most a band of a plane this wide (a multiple of 8) can take: one record a block.
constexpr std::uint32_t BandRecordBytes(std::uint32_t planeWidth) { return 2 * (planeWidth / 8) * kMaxRecordBytes; }

// Where the recorder puts the records of each band: memory for BandRecordBytes of the
// plane's width, handed back with the bytes used once the band is complete. Bands
// come in order from 0; a plane ends with the last band it began.
class BandSink {
 public:
  virtual std::uint8_t* BeginBand(std::uint32_t band) = 0;
  virtual void EndBand(std::uint32_t band, std::uint32_t bytes) = 0;

 protected:
  ~BandSink() = default;
};

// The block loop's sink that records (see DirectDrawing in decode_plane.cpp for the
// calls).
class BandRecorder {
 public:
  BandRecorder(BandSink& sink, const PlaneTarget& plane) : sink_(sink), reference_(plane.reference) {}

  void StartRow(std::uint32_t y);
  // Ends the last band begun.
  void Finish();

  void Copy(std::uint32_t x, std::uint32_t y, const std::uint8_t* src, std::uint32_t count);
  void Fill(std::uint32_t x, std::uint32_t y, std::uint8_t colour);
  void Pattern(std::uint32_t x, std::uint32_t y, std::uint8_t c0, std::uint8_t c1, const std::uint8_t bits[8]);
  void Block(std::uint32_t x, std::uint32_t y, const std::uint8_t block[64]);
  void Partial(std::uint32_t x, std::uint32_t y, const std::uint8_t block[64], std::uint64_t written);
  void Intra(std::uint32_t x, std::uint32_t y, const std::int16_t coef[64], std::uint32_t q, std::uint32_t nonzero);
  void Inter(std::uint32_t x, std::uint32_t y, const std::uint8_t* src, const std::int16_t coef[64], std::uint32_t q,
             std::uint32_t nonzero);
  void Residue(std::uint32_t x, std::uint32_t y, const std::uint8_t* src, const std::int8_t residue[64]);
  void Doubled(std::uint32_t x, std::uint32_t y, const std::uint8_t block[64]);
  void DoubledIntra(std::uint32_t x, std::uint32_t y, const std::int16_t coef[64], std::uint32_t q,
                    std::uint32_t nonzero);

 private:
  std::uint8_t* Head(std::uint8_t kind, std::uint32_t x, std::uint32_t y, std::uint32_t bytes);
  void Transform(std::uint8_t kind, std::uint32_t x, std::uint32_t y, const std::int16_t coef[64], std::uint32_t q,
                 std::uint32_t nonzero);
  std::uint32_t Offset(const std::uint8_t* src) const { return static_cast<std::uint32_t>(src - reference_); }

  BandSink& sink_;
  const std::uint8_t* reference_;
  std::uint8_t* band_ = nullptr;  // the open band's records
  std::uint32_t used_ = 0;
  std::uint32_t number_ = 0;
};

// Draws the records (bytes of them) of band `band` of the plane.
void DrawBand(const std::uint8_t* records, std::uint32_t bytes, const PlaneTarget& plane, std::uint32_t band);

}  // namespace zarn
