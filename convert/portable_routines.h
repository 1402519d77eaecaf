// The portable row, edge and group routines of every family, one pixel (or pixel pair)
// at a time with table lookups. Instantiated by family_records.cpp only.
#pragma once
#include <cstdint>
#include <cstring>

#include "convert/colour_tables.h"
#include "convert/conversion_context.h"

namespace zarn::portable {

// The order matters: family_records.cpp casts a Kind to the family index and picks vector kernels
// by it.
enum class Kind { X32, X32R, A32, A32R, B24, B24R, W16, W4444, W1555, Yuy2, Uyvy };

// How each converted pixel is written: once, twice side by side, twice one above the
// other, or four times.
enum class Mode { Normal, DoubleWidth, DoubleHeight, Double };

constexpr bool Wide(Mode m) { return m == Mode::DoubleWidth || m == Mode::Double; }
constexpr bool Tall(Mode m) { return m == Mode::DoubleHeight || m == Mode::Double; }
constexpr bool HasAlpha(Kind k) { return k == Kind::A32 || k == Kind::A32R || k == Kind::W4444 || k == Kind::W1555; }
constexpr bool Packed(Kind k) { return k == Kind::Yuy2 || k == Kind::Uyvy; }
// Bytes of one destination pixel. A packed pixel counts as 2, although it is written in pairs of 4
// bytes.
constexpr std::uint32_t BytesOf(Kind k) {
  return (k == Kind::B24 || k == Kind::B24R) ? 3 : (k == Kind::W16 || k == Kind::W4444 || k == Kind::W1555) ? 2
         : Packed(k)                           ? 2
                                               : 4;
}

// Stores byte by byte, lowest first, so d needs no alignment and the layout does not depend on the
// host's byte order. At least two bytes are written.
inline void Store(std::uint8_t* d, std::uint32_t v, std::uint32_t bytes) {
  d[0] = static_cast<std::uint8_t>(v);
  d[1] = static_cast<std::uint8_t>(v >> 8);
  if (bytes > 2) d[2] = static_cast<std::uint8_t>(v >> 16);
  if (bytes > 3) d[3] = static_cast<std::uint8_t>(v >> 24);
}

// The chroma share of a pixel, as offsets to add to the scaled luma. Both rows of a pair use the
// same one.
struct Terms {
  int b, g, r;
};

inline Terms Look(const ColourTables& t, const std::uint8_t* cb, const std::uint8_t* cr) {
  return {t.blueFromCb[*cb], t.greenFromCb[*cb] + t.greenFromCr[*cr], t.redFromCr[*cr]};
}

// The pixel of luma y with chroma terms c and alpha sample a, as the value whose low
// bytes are stored in order.
template <Kind K>
inline std::uint32_t Colour(const ColourTables& t, std::uint8_t y, Terms c, std::uint8_t a) {
  // Moves the index so that a sum of luma and chroma equal to ClampLow reads entry 0. The sums may
  // thus fall outside 0 to 255, and the tables do the clamping.
  const int base = t.lumaScale[y] - ClampLow;
  if constexpr (K == Kind::W16 || K == Kind::W4444 || K == Kind::W1555) {
    // The three table values are merged by OR, so their bits must already stand in their final
    // places.
    std::uint32_t v = t.red16[base + c.r] | t.green16[base + c.g] | t.blue16[base + c.b];
    if constexpr (K == Kind::W4444) v |= t.alphaNibble[a];
    // Keeps the top bit of the alpha sample as bit 15: 0x80 and above gives 0x8000, 0x7F and below
    // gives 0.
    if constexpr (K == Kind::W1555) v |= static_cast<std::uint32_t>(a & 0x80) << 8;
    return v;
  } else {
    const std::uint8_t* cl = t.clamp + base;
    const std::uint32_t r = cl[c.r], g = cl[c.g], b = cl[c.b];
    // Store writes the low byte first, so the reversed kinds put red first in memory and the
    // others blue.
    std::uint32_t v = (K == Kind::X32R || K == Kind::A32R || K == Kind::B24R) ? (b << 16 | g << 8 | r)
                                                                              : (r << 16 | g << 8 | b);
    if constexpr (K == Kind::A32 || K == Kind::A32R) v |= static_cast<std::uint32_t>(a) << 24;
    return v;
  }
}

// Needs luma and alpha but no chroma. The table value has no channel order, which is why GrayKind
// can map the reversed kinds to their straight twins.
template <Kind K>
inline std::uint32_t Gray(const ColourTables& t, std::uint8_t y, std::uint8_t a) {
  if constexpr (K == Kind::W16 || K == Kind::W4444 || K == Kind::W1555) {
    std::uint32_t v = t.gray16[y];
    if constexpr (K == Kind::W4444) v |= t.alphaNibble[a];
    if constexpr (K == Kind::W1555) v |= static_cast<std::uint32_t>(a & 0x80) << 8;
    return v;
  } else {
    std::uint32_t v = t.gray32[y];
    if constexpr (K == Kind::A32 || K == Kind::A32R) v |= static_cast<std::uint32_t>(a) << 24;
    return v;
  }
}

// below is the byte distance to the repeated row and matters in the tall modes alone. The wide
// copy lies one pixel to the right.
template <Kind K, Mode M>
inline void Emit(std::uint8_t* d, std::uint32_t v, std::ptrdiff_t below) {
  constexpr std::uint32_t b = BytesOf(K);
  Store(d, v, b);
  if constexpr (Wide(M)) Store(d + b, v, b);
  if constexpr (Tall(M)) {
    Store(d + below, v, b);
    if constexpr (Wide(M)) Store(d + below + b, v, b);
  }
}

// RGB families: count pixels from source column col, of one row (kRows 1) or both.
template <Kind K, Mode M, bool kGray, int kRows>
inline void RunRgb(ConversionContext& context, std::uint32_t col, std::uint32_t count) {
  // Works on local copies of the cursors and writes them back at the end, so the next routine goes
  // on where this one stopped. Of col just the parity counts: it tells when chroma moves on.
  ConversionCursors& c = context.cursors;
  const ColourTables& tables = context.tables;
  constexpr std::uint32_t step = BytesOf(K) * (Wide(M) ? 2 : 1);
  const std::ptrdiff_t below = c.basePitch;
  std::uint8_t* d0 = c.destRow0;
  std::uint8_t* d1 = c.destRow1;
  const std::uint8_t* l0 = c.lumaRow0;
  const std::uint8_t* l1 = c.lumaRow1;
  const std::uint8_t* a0 = c.alphaRow0;
  const std::uint8_t* a1 = c.alphaRow1;
  const std::uint8_t* cb = c.cb;
  const std::uint8_t* cr = c.cr;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint8_t alpha0 = 0, alpha1 = 0;
    // Alpha kinds read the plane without a null test, in gray as well, so their alpha cursors must
    // be set. For the other kinds the cursors stay put and may be null.
    if constexpr (HasAlpha(K)) {
      alpha0 = *a0++;
      if constexpr (kRows == 2) alpha1 = *a1++;
    }
    if constexpr (kGray) {
      Emit<K, M>(d0, Gray<K>(tables, *l0, alpha0), below);
      if constexpr (kRows == 2) Emit<K, M>(d1, Gray<K>(tables, *l1, alpha1), below);
    } else {
      // One chroma sample serves the upper and the lower pixel.
      const Terms t = Look(tables, cb, cr);
      Emit<K, M>(d0, Colour<K>(tables, *l0, t, alpha0), below);
      if constexpr (kRows == 2) Emit<K, M>(d1, Colour<K>(tables, *l1, t, alpha1), below);
    }
    ++l0;
    d0 += step;
    if constexpr (kRows == 2) {
      ++l1;
      d1 += step;
    }
    ++col;
    // From col 3, the first pixel uses the current sample and col becomes 4, so chroma steps;
    // columns 4 and 5 then share the next sample. Gray steps too, to keep the cursors in line for
    // FrameDriver's row advance.
    if ((col & 1) == 0) {
      ++cb;
      ++cr;
    }
  }
  c.destRow0 = d0;
  c.lumaRow0 = l0;
  c.alphaRow0 = a0;
  // A one-row run leaves the lower cursors untouched, and FrameDriver's nextRow counts on that.
  if constexpr (kRows == 2) {
    c.destRow1 = d1;
    c.lumaRow1 = l1;
    c.alphaRow1 = a1;
  }
  c.cb = cb;
  c.cr = cr;
}

// Packed 4:2:2 families: whole pixel pairs only; an odd count leaves its last pixel
// unwritten, but the cursors still pass it so that the next rows stay in place.
template <Kind K>
inline std::uint32_t Pack(std::uint32_t y0, std::uint32_t u, std::uint32_t y1, std::uint32_t v) {
  // With Store this gives the bytes y0 u y1 v for Yuy2 and u y0 v y1 for Uyvy.
  if constexpr (K == Kind::Yuy2) return y0 | u << 8 | y1 << 16 | v << 24;
  else return u | y0 << 8 | v << 16 | y1 << 24;
}

template <Kind K, Mode M, bool kGray, int kRows>
inline void RunPacked(ConversionContext& context, std::uint32_t col, std::uint32_t count) {
  ConversionCursors& c = context.cursors;
  const std::ptrdiff_t below = c.basePitch;
  // Destination bytes per source pixel, so a source pair moves on by twice this.
  constexpr std::uint32_t pixelStep = Wide(M) ? 4 : 2;
  std::uint8_t* d[2] = {c.destRow0, c.destRow1};
  const std::uint8_t* l[2] = {c.lumaRow0, c.lumaRow1};
  const std::uint8_t* cb = c.cb;
  const std::uint8_t* cr = c.cr;
  // Takes one chroma sample per pair, which fits the picture if col is even; Frame in
  // family_entries.cpp makes it so for whole frames.
  for (std::uint32_t p = 0; p < count / 2; ++p) {
    // 0x80 is the zero point of chroma, so the pair shows no colour.
    const std::uint32_t u = kGray ? 0x80u : *cb;
    const std::uint32_t v = kGray ? 0x80u : *cr;
    for (int r = 0; r < kRows; ++r) {
      const std::uint32_t y0 = l[r][0], y1 = l[r][1];
      if constexpr (Wide(M)) {
        // In the wide modes a source pixel fills a pair of its own, its luma twice with the shared
        // u and v, so one source pair gives 8 bytes.
        const std::uint32_t w0 = Pack<K>(y0, u, y0, v), w1 = Pack<K>(y1, u, y1, v);
        Store(d[r], w0, 4);
        Store(d[r] + 4, w1, 4);
        if constexpr (Tall(M)) {
          Store(d[r] + below, w0, 4);
          Store(d[r] + below + 4, w1, 4);
        }
      } else {
        const std::uint32_t w = Pack<K>(y0, u, y1, v);
        Store(d[r], w, 4);
        if constexpr (Tall(M)) Store(d[r] + below, w, 4);
      }
      l[r] += 2;
      d[r] += 2 * pixelStep;
    }
    ++cb;
    ++cr;
  }
  col += count & ~1u;
  // Five pixels from col 2 make two pairs and one skipped pixel: col ends at 7 and chroma has
  // moved twice. From col 3 it ends at 8 and chroma moves a third time, which is the extra step in
  // FrameDriver's chromaAdvance.
  if (count & 1) {
    for (int r = 0; r < kRows; ++r) {
      l[r] += 1;
      d[r] += pixelStep;
    }
    ++col;
    if ((col & 1) == 0) {
      ++cb;
      ++cr;
    }
  }
  c.destRow0 = d[0];
  c.lumaRow0 = l[0];
  if constexpr (kRows == 2) {
    c.destRow1 = d[1];
    c.lumaRow1 = l[1];
  }
  c.cb = cb;
  c.cr = cr;
}

template <Kind K, Mode M, bool kGray, int kRows>
inline void Run(ConversionContext& context, std::uint32_t col, std::uint32_t count) {
  if constexpr (Packed(K)) RunPacked<K, M, kGray, kRows>(context, col, count);
  else RunRgb<K, M, kGray, kRows>(context, col, count);
}

template <Kind K, Mode M, bool kGray>
void Row(ConversionContext& context, std::uint32_t sourceColumn, std::uint32_t count) {
  // Converts the upper row alone, for a first or last row without a partner.
  Run<K, M, kGray, 1>(context, sourceColumn, count);
}

// Takes count before sourceColumn, the reverse of Row; both have the same type, so a swapped call
// would still compile. The returned column tells FrameDriver the parity for the group routine.
template <Kind K, Mode M, bool kGray>
std::uint32_t Edge(ConversionContext& context, std::uint32_t count, std::uint32_t sourceColumn) {
  Run<K, M, kGray, 2>(context, sourceColumn, count);
  return sourceColumn + count;
}

// Group routines: 4 * units pixels of both rows from an even (kParity 0) or odd source
// column; gray ones do not care.
template <Kind K, Mode M, bool kGray, std::uint32_t kParity>
void Groups(ConversionContext& context, std::uint32_t units) {
  // The parity can stand in for the real source column, because Run looks at nothing else in it.
  Run<K, M, kGray, 2>(context, kParity, 4 * units);
}

}  // namespace zarn::portable
