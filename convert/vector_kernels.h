// The vector group routines, written once over a vector form V (64, 128 or 256 bits)
// and instantiated in that form's own file, built for its instruction set.
//
// Arithmetic, in 16-bit lanes: Ys = ((max(Y - 16, 0) * 4) * 19077) >> 16 (not limited
// at luma 235), each channel clamp(Ys + chroma term) by a signed-saturating add of
// 0x7F00 and an unsigned-saturating subtract of 0x7F00. Gray: min(255, Ys) for 24 and
// 32 bits; for 16 bits g = min(maximum, (max(Y - 16, 0) * multiplier) >> 16) times the
// lowest-bit mask. Packed 4:2:2 moves bytes only.
//
// V::Chroma gives the chroma terms of the pixels of one step, each sample serving two
// neighbouring pixels; the 64-bit form reads the paired tables, the wider forms compute
// the same values. In the 256-bit form every operation works on two 128-bit halves, the
// low half holding the first half of the step's pixels: V::StoreSeq writes the low
// halves of its registers, then the high halves (the 512-bit form likewise by quarters).
//
// A form with V::kHalfStep also converts half a step of both rows in one register (the
// upper row in its first half, the lower in its second): V::LoadLumaRows, the chroma
// samples of four rows of a cell (V::LoadChromaColumn) and the terms of one of them
// spread to its row pair (V::SpreadColumn), and V::StoreRows, which writes what StoreSeq
// would write, its first half to the upper row and its second half to the lower. So a
// 16-pixel cell needs no narrower form.
//
// Only this header's own templates and the plain records of the conversion may be used
// here, so that nothing built for a wider instruction set is shared with other files.
#pragma once
#include <cstdint>
#include <cstring>

#include "convert/cell_runs.h"
#include "convert/colour_tables.h"
#include "convert/conversion_context.h"
#include "convert/vector_kernels_table.h"

// The kernels are built from small steps that must fold into their loops.
#if defined(__GNUC__)
#define ZARN_KERNEL_INLINE inline __attribute__((always_inline))
#else
#define ZARN_KERNEL_INLINE inline
#endif

namespace zarn {

namespace {

constexpr bool IsAlphaFamily(int f) {
  return f == Family32Alpha || f == Family32ReversedAlpha || f == FamilyArgb4444 || f == FamilyArgb1555;
}
constexpr bool IsSixteen(int f) { return f == Family16 || f == FamilyArgb4444 || f == FamilyArgb1555; }
constexpr bool IsTwentyFour(int f) { return f == Family24 || f == Family24Reversed; }
constexpr bool IsReversed(int f) { return f == Family32Reversed || f == Family32ReversedAlpha || f == Family24Reversed; }
constexpr bool IsPackedFamily(int f) { return f == FamilyYuy2 || f == FamilyUyvy; }
constexpr std::uint32_t FamilyBytes(int f) { return IsTwentyFour(f) ? 3 : (IsSixteen(f) || IsPackedFamily(f)) ? 2 : 4; }

// The channel fields of the 16-bit formats: (c >> (8 - bits)) << shift of each 8-bit
// channel c. Forms with a bit select (V::kBitSelect) work on the word red << 8 | blue:
// shifted right it gives the red field (under its mask) and the blue field (always at
// bit 0, with red's bits above it); the green field, shifted into place and masked,
// goes between them.
template <class V>
struct SixteenContext {
  typename V::C redRight, redLeft, greenRight, greenLeft, blueRight, blueLeft;
  typename V::R grayMultiplier, grayBias, lowBits;
  typename V::C redDown, greenUp;
  typename V::R redMask, greenMask;
};

template <class V>
SixteenContext<V> MakeSixteen(const ColourTables& t) {
  auto right = [](int bits) { return bits ? 8 - bits : 16; };  // a missing channel shifts out
  auto mask = [](int bits, int shift) { return ((1 << bits) - 1) << shift; };
  const int redDown = t.redBits ? 16 - t.redShift - t.redBits : 0;
  const int greenUp = t.greenBits ? t.greenShift - (8 - t.greenBits) : 0;
  return {V::Count(right(t.redBits)),       V::Count(t.redShift),        V::Count(right(t.greenBits)),
          V::Count(t.greenShift),           V::Count(right(t.blueBits)), V::Count(t.blueShift),
          V::Set16(t.vectorGrayMultiplier), V::Set16(t.vectorGrayBias),  V::Set16(t.vectorLowBits),
          V::Count(redDown),                V::Count(greenUp),           V::Set16(mask(t.redBits, t.redShift)),
          V::Set16(mask(t.greenBits, t.greenShift))};
}

template <class V>
ZARN_KERNEL_INLINE typename V::R ClampByte(typename V::R x, typename V::R bias) {
  return V::Subus16(V::Adds16(x, bias), bias);
}

// Writes the kPixels pixels of one row from the channel sums red, green and blue (not
// yet limited to 0..255) and the alpha lanes.
//
// The sums lie between -600 and 600 (luma term 0..278, chroma terms within +-260), where
// the limiting add and subtract give the same bytes as packing with unsigned
// saturation; the wider forms (V::kPackClamp) pack the channels to bytes that way and
// so limit and interleave in the same steps. The 64-bit form and the 16-bit families
// limit by the add and subtract.
//
// kRows: the lanes hold half a step of two rows (see kHalfStep), written to d and d1.
template <class V, bool kRows, int N>
ZARN_KERNEL_INLINE void Put(std::uint8_t* d, std::uint8_t* d1, const typename V::R (&out)[N]) {
  if constexpr (kRows) {
    V::StoreRows(d, d1, out);
  } else {
    (void)d1;
    V::StoreSeq(d, out);
  }
}

// Writes 16-bit pixels, doubled for double width.
template <class V, bool kWide, bool kRows>
ZARN_KERNEL_INLINE void PutSixteen(std::uint8_t* d, std::uint8_t* d1, typename V::R px) {
  using R = typename V::R;
  if constexpr (V::kBytePermute) {
    V::template PutWords<kWide, kRows>(d, d1, px);
  } else if constexpr (kWide) {
    const R out[2] = {V::Unpacklo16(px, px), V::Unpackhi16(px, px)};
    Put<V, kRows>(d, d1, out);
  } else {
    const R out[1] = {px};
    Put<V, kRows>(d, d1, out);
  }
}

template <class V, int F, bool kWide, bool kRows = false>
ZARN_KERNEL_INLINE void PutRgb(std::uint8_t* d, std::uint8_t* d1, typename V::R red, typename V::R green,
                               typename V::R blue, typename V::R alpha, typename V::R bias,
                               const SixteenContext<V>& s) {
  using R = typename V::R;
  constexpr bool kPack = V::kPackClamp && !IsSixteen(F);
  if constexpr (IsSixteen(F) && V::kBitSelect) {
    green = ClampByte<V>(green, bias);
  } else if constexpr (!kPack) {
    red = ClampByte<V>(red, bias);
    green = ClampByte<V>(green, bias);
    blue = ClampByte<V>(blue, bias);
  }
  if constexpr (IsSixteen(F)) {
    R px;
    if constexpr (V::kBitSelect) {
      // red << 8 | blue, both limited by the pack; the green field replaces what lies
      // between the other two.
      const R redBlue = V::RedBlueWords(red, blue);
      const R low = V::BitSelect(s.greenMask, V::Sll16(green, s.greenUp), V::Srl16(redBlue, s.blueRight));
      px = V::BitSelect(s.redMask, V::Srl16(redBlue, s.redDown), low);
    } else {
      px = V::Or(V::Or(V::Sll16(V::Srl16(red, s.redRight), s.redLeft),
                       V::Sll16(V::Srl16(green, s.greenRight), s.greenLeft)),
                 V::Sll16(V::Srl16(blue, s.blueRight), s.blueLeft));
    }
    if constexpr (F == FamilyArgb4444) px = V::Or(px, V::template Slli16<8>(V::And(alpha, V::Set16(0xF0))));
    if constexpr (F == FamilyArgb1555) px = V::Or(px, V::template Slli16<8>(V::And(alpha, V::Set16(0x80))));
    PutSixteen<V, kWide, kRows>(d, d1, px);
  } else {
    const R first = IsReversed(F) ? red : blue;
    const R third = IsReversed(F) ? blue : red;
    R low, high;  // per pixel: first | green << 8, and third | alpha << 8
    if constexpr (kPack && V::kBytePermute) {
      // Bytes taken from where the packs put them, straight into pixel order.
      const R outer = V::Packus16(first, third);
      const R inner = V::Packus16(green, IsAlphaFamily(F) ? alpha : V::Zero());
      V::template PutBytes<IsTwentyFour(F) ? 3 : 4, kWide, kRows>(d, d1, outer, inner);
      return;
    } else if constexpr (kPack) {
      const R outer = V::Packus16(first, third);                               // first bytes, then third
      const R inner = V::Packus16(green, IsAlphaFamily(F) ? alpha : V::Zero());  // green, then alpha
      low = V::Unpacklo8(outer, inner);
      high = V::Unpackhi8(outer, inner);
    } else {
      low = V::Or(first, V::template Slli16<8>(green));
      high = IsAlphaFamily(F) ? V::Or(third, V::template Slli16<8>(alpha)) : third;
    }
    const R p0 = V::Unpacklo16(low, high), p1 = V::Unpackhi16(low, high);
    if constexpr (IsTwentyFour(F)) {
      // Three bytes of each 32-bit pixel, written by overlapping stores in order; the
      // last pixel's store of a row is cut to its three bytes.
      constexpr std::uint32_t n = V::kPixels * (kWide ? 2 : 1);
      alignas(64) std::uint8_t words[n * 4];
      if constexpr (kWide) {
        const R out[4] = {V::Unpacklo32(p0, p0), V::Unpackhi32(p0, p0), V::Unpacklo32(p1, p1),
                          V::Unpackhi32(p1, p1)};
        V::StoreSeq(words, out);
      } else {
        const R out[2] = {p0, p1};
        V::StoreSeq(words, out);
      }
      auto row = [&](std::uint8_t* to, const std::uint8_t* from, std::uint32_t count) {
        for (std::uint32_t i = 0; i + 1 < count; ++i) std::memcpy(to + 3 * i, from + 4 * i, 4);
        std::memcpy(to + 3 * (count - 1), from + 4 * (count - 1), 3);
      };
      if constexpr (kRows) {
        row(d, words, n / 2);
        row(d1, words + 2 * n, n / 2);
      } else {
        row(d, words, n);
      }
    } else if constexpr (kWide) {
      const R out[4] = {V::Unpacklo32(p0, p0), V::Unpackhi32(p0, p0), V::Unpacklo32(p1, p1), V::Unpackhi32(p1, p1)};
      Put<V, kRows>(d, d1, out);
    } else {
      const R out[2] = {p0, p1};
      Put<V, kRows>(d, d1, out);
    }
  }
}

// The cursors of one row pair, as the kernels move them.
struct RowPointers {
  std::uint8_t* d0;
  std::uint8_t* d1;
  const std::uint8_t* l0;
  const std::uint8_t* l1;
  const std::uint8_t* a0;
  const std::uint8_t* a1;
  const std::uint8_t* cb;
  const std::uint8_t* cr;
};

inline RowPointers LoadPointers(const ConversionCursors& c) {
  return {c.destRow0, c.destRow1, c.lumaRow0, c.lumaRow1, c.alphaRow0, c.alphaRow1, c.cb, c.cr};
}

inline void StorePointers(ConversionCursors& c, const RowPointers& p) {
  c.destRow0 = p.d0;
  c.destRow1 = p.d1;
  c.lumaRow0 = p.l0;
  c.lumaRow1 = p.l1;
  c.alphaRow0 = p.a0;
  c.alphaRow1 = p.a1;
  c.cb = p.cb;
  c.cr = p.cr;
}

// The cursors of the row pair k pairs below p (a block of cells).
template <class T>
inline T* Below(T* at, std::ptrdiff_t step, std::uint32_t k) {
  return reinterpret_cast<T*>(reinterpret_cast<std::uintptr_t>(at) +
                              static_cast<std::uintptr_t>(step * static_cast<std::ptrdiff_t>(k)));
}
inline RowPointers PairBelow(const RowPointers& p, const CellSteps& steps, std::uint32_t k) {
  return {Below(p.d0, steps.dest, k), Below(p.d1, steps.dest, k),   Below(p.l0, steps.luma, k),
          Below(p.l1, steps.luma, k), Below(p.a0, steps.luma, k),   Below(p.a1, steps.luma, k),
          Below(p.cb, steps.chroma, k), Below(p.cr, steps.chroma, k)};
}

// kVariant: 0 even source column, 1 odd source column, 2 gray. kPairs: chroma terms of
// two steps at once (even column, wider forms only). The constants are set up once for
// a run of calls (a whole row, or every row pair of a block of cells).
template <class V, int F, bool kWide, int kVariant, bool kPairs>
struct RgbRun {
  using R = typename V::R;
  static constexpr std::uint32_t step = V::kPixels;
  static constexpr std::uint32_t destStep = step * FamilyBytes(F) * (kWide ? 2 : 1);
  // ((y * 4) * 19077) >> 16 is y + ((y * kLumaPart) >> 16), as 4 * 19077 = 65536 + kLumaPart.
  static constexpr int kLumaPart = 4 * 19077 - 65536;
  SixteenContext<V> s{};
  typename V::ChromaContext cc;
  R k16, kMul, kBias;
  bool fiveSixFive = false;

  explicit RgbRun(const ColourTables& t)
      : cc(V::MakeChroma(t)), k16(V::Set16(16)), kMul(V::Set16(19077)), kBias(V::Set16(0x7F00)) {
    if constexpr (IsSixteen(F)) s = MakeSixteen<V>(t);
    fiveSixFive = kEvenOddSteps && t.redBits == 5 && t.redShift == 11 && t.greenBits == 6 && t.greenShift == 5 &&
                  t.blueBits == 5 && t.blueShift == 0;
  }

  // The sixteen-bit gray pixels of g (levels before the limit) with their alpha bits.
  ZARN_KERNEL_INLINE R GraySixteen(R y, R alpha) const {
    const R g = ClampByte<V>(V::Mulhi16(y, s.grayMultiplier), s.grayBias);
    R px = V::Mullo16(g, s.lowBits);
    if constexpr (F == FamilyArgb4444) px = V::Or(px, V::template Slli16<8>(V::And(alpha, V::Set16(0xF0))));
    if constexpr (F == FamilyArgb1555) px = V::Or(px, V::template Slli16<8>(V::And(alpha, V::Set16(0x80))));
    return px;
  }

  // The eight row pairs of a cell's 16-pixel column from p down, each as half a step of
  // both rows in one register (V::kHalfStep); the chroma terms of all eight chroma rows
  // computed at once, four rows of samples to a register.
  ZARN_KERNEL_INLINE void HalfColumn(const RowPointers& p, const CellSteps& steps) const {
    if constexpr (kEvenOddSteps) {
      if (fiveSixFive) return EvenOddColumn(p, steps);
    }
    R tb[2], tg[2], tr[2];
    if constexpr (kVariant == 0) {
      for (int h = 0; h < 2; ++h) {
        const std::ptrdiff_t down = 4 * h * steps.chroma;
        ComputeChroma<V>(V::LoadChromaColumn(Below(p.cb, down, 1), steps.chroma),
                         V::LoadChromaColumn(Below(p.cr, down, 1), steps.chroma), cc, tb[h], tg[h], tr[h]);
      }
    } else {
      static_assert(kVariant == 2, "cells start on an even column");
    }
    for (std::uint32_t k = 0; k < 8; ++k) {
      const RowPointers q = PairBelow(p, steps, k);
      R alpha = V::Zero();
      if constexpr (IsAlphaFamily(F)) alpha = V::LoadLumaRows(q.a0, q.a1);
      const R y = V::Subus16(V::LoadLumaRows(q.l0, q.l1), k16);
      if constexpr (kVariant == 2 && IsSixteen(F)) {
        PutSixteen<V, kWide, true>(q.d0, q.d1, GraySixteen(y, alpha));
      } else if constexpr (kVariant == 2) {
        const R g = V::Mulhi16(V::template Slli16<2>(y), kMul);
        PutRgb<V, F, kWide, true>(q.d0, q.d1, g, g, g, alpha, kBias, s);
      } else {
        const R l = V::Mulhi16(V::template Slli16<2>(y), kMul);
        const R red = V::Add16(l, V::SpreadColumn(tr[k / 4], k % 4));
        const R green = V::Add16(l, V::SpreadColumn(tg[k / 4], k % 4));
        const R blue = V::Add16(l, V::SpreadColumn(tb[k / 4], k % 4));
        PutRgb<V, F, kWide, true>(q.d0, q.d1, red, green, blue, alpha, kBias, s);
      }
    }
  }

  // Converts pixels (whole steps) of the row pair at p, moving p past them.
  ZARN_KERNEL_INLINE void operator()(RowPointers& p, std::uint32_t pixels) const {
    if constexpr (kEvenOddSteps) {
      if (fiveSixFive) pixels -= EvenOddSteps(p, pixels);
    }
    Steps(p, pixels);
  }

  // 5-6-5 pixels from an even column, two steps of both rows at a time (V::kEvenOdd):
  // the luma bytes taken as 16-bit lanes give the even pixels in their low bytes and the
  // odd pixels in their high bytes, so one chroma lane serves one lane of each and the
  // terms need no spreading. The channels are limited by packing them to bytes, the two
  // bytes of each pixel are put together from those (16-bit shifts whose stray bits the
  // masks drop), and V::PutWordBytes writes them in pixel order. Returns the pixels done.
  static constexpr bool kEvenOddSteps = V::kEvenOdd && F == Family16 && !kWide && kVariant == 0;
  // The low and high bytes of the 64 pixels of luma bytes `bytes`, in the order of
  // Packus16(even lanes, odd lanes), from the chroma terms of each pixel pair.
  ZARN_KERNEL_INLINE void EvenOddBytes(R bytes, R tb, R tg, R tr, R& low, R& high) const {
    const R y = V::Subus8(bytes, V::Set8(16));
    const R yEven = V::And(y, V::Set16(0xFF)), yOdd = V::template Srli16<8>(y);
    const R kPart = V::Set16(kLumaPart);
    const R sEven = V::Add16(yEven, V::Mulhi16(yEven, kPart)), sOdd = V::Add16(yOdd, V::Mulhi16(yOdd, kPart));
    const R red = V::Packus16(V::Add16(sEven, tr), V::Add16(sOdd, tr));
    const R green = V::Packus16(V::Add16(sEven, tg), V::Add16(sOdd, tg));
    const R blue = V::Packus16(V::Add16(sEven, tb), V::Add16(sOdd, tb));
    high = V::BitSelect(V::Set8(0xF8), red, V::template Srli16<5>(green));
    low = V::BitSelect(V::Set8(0xE0), V::template Slli16<3>(green), V::template Srli16<3>(blue));
  }
  ZARN_KERNEL_INLINE std::uint32_t EvenOddSteps(RowPointers& p, std::uint32_t pixels) const {
    std::uint32_t n = 0;
    for (; pixels - n >= 2 * step; n += 2 * step) {
      R tb, tg, tr, low, high;
      ComputeChroma<V>(V::LoadLuma(p.cb), V::LoadLuma(p.cr), cc, tb, tg, tr);
      EvenOddBytes(V::LoadBytes(p.l0), tb, tg, tr, low, high);
      V::PutWordBytes(p.d0, low, high);
      EvenOddBytes(V::LoadBytes(p.l1), tb, tg, tr, low, high);
      V::PutWordBytes(p.d1, low, high);
      p.l0 += 2 * step;
      p.l1 += 2 * step;
      p.d0 += 2 * destStep;
      p.d1 += 2 * destStep;
      p.cb += step;
      p.cr += step;
    }
    return n;
  }
  // A cell's 16-pixel column of 5-6-5 pixels from p down, four rows to a register: the
  // chroma terms of its eight chroma rows computed four rows to a register, and those of
  // two rows picked for each four luma rows (V::SpreadRows).
  ZARN_KERNEL_INLINE void EvenOddColumn(const RowPointers& p, const CellSteps& steps) const {
    R tb[2], tg[2], tr[2];
    for (int h = 0; h < 2; ++h) {
      const std::ptrdiff_t down = 4 * h * steps.chroma;
      ComputeChroma<V>(V::LoadChromaColumn(Below(p.cb, down, 1), steps.chroma),
                       V::LoadChromaColumn(Below(p.cr, down, 1), steps.chroma), cc, tb[h], tg[h], tr[h]);
    }
    for (std::uint32_t m = 0; m < 4; ++m) {
      const RowPointers a = PairBelow(p, steps, 2 * m), b = PairBelow(p, steps, 2 * m + 1);
      const std::uint32_t h = m / 2, first = 2 * (m % 2);
      R low, high;
      EvenOddBytes(V::LoadRows(a.l0, a.l1, b.l0, b.l1), V::SpreadRows(tb[h], first), V::SpreadRows(tg[h], first),
                   V::SpreadRows(tr[h], first), low, high);
      V::PutWordRows(a.d0, a.d1, b.d0, b.d1, low, high);
    }
  }

  ZARN_KERNEL_INLINE void Steps(RowPointers& p, std::uint32_t pixels) const {
    // From an even column the wider forms compute the chroma terms of two steps at
    // once, one lane per sample, and spread them to the pixels afterwards
    // (V::ChromaPair).
    R nextBlue = V::Zero(), nextGreen = V::Zero(), nextRed = V::Zero();
    bool haveNext = false;
    for (std::uint32_t n = 0; n < pixels; n += step) {
      R alpha0 = V::Zero(), alpha1 = V::Zero();
      if constexpr (IsAlphaFamily(F)) {
        alpha0 = V::LoadLuma(p.a0);
        alpha1 = V::LoadLuma(p.a1);
      }
      const R y0 = V::Subus16(V::LoadLuma(p.l0), k16);
      const R y1 = V::Subus16(V::LoadLuma(p.l1), k16);
      if constexpr (kVariant == 2) {
        if constexpr (IsSixteen(F)) {
          PutSixteen<V, kWide, false>(p.d0, nullptr, GraySixteen(y0, alpha0));
          PutSixteen<V, kWide, false>(p.d1, nullptr, GraySixteen(y1, alpha1));
        } else {
          const R g0 = V::Mulhi16(V::template Slli16<2>(y0), kMul);
          const R g1 = V::Mulhi16(V::template Slli16<2>(y1), kMul);
          PutRgb<V, F, kWide>(p.d0, nullptr, g0, g0, g0, alpha0, kBias, s);
          PutRgb<V, F, kWide>(p.d1, nullptr, g1, g1, g1, alpha1, kBias, s);
        }
      } else {
        R tb, tg, tr;
        if constexpr (kPairs) {
          if (haveNext) {
            tb = nextBlue;
            tg = nextGreen;
            tr = nextRed;
            haveNext = false;
          } else if (pixels - n >= 2 * step) {
            V::ChromaPair(p.cb, p.cr, cc, tb, tg, tr, nextBlue, nextGreen, nextRed);
            haveNext = true;
          } else {
            V::Chroma(p.cb, p.cr, false, cc, tb, tg, tr);
          }
        } else {
          V::Chroma(p.cb, p.cr, kVariant == 1, cc, tb, tg, tr);
        }
        const R s0 = V::Mulhi16(V::template Slli16<2>(y0), kMul);
        const R s1 = V::Mulhi16(V::template Slli16<2>(y1), kMul);
        PutRgb<V, F, kWide>(p.d0, nullptr, V::Add16(s0, tr), V::Add16(s0, tg), V::Add16(s0, tb), alpha0, kBias, s);
        PutRgb<V, F, kWide>(p.d1, nullptr, V::Add16(s1, tr), V::Add16(s1, tg), V::Add16(s1, tb), alpha1, kBias, s);
      }
      p.l0 += step;
      p.l1 += step;
      p.d0 += destStep;
      p.d1 += destStep;
      p.cb += step / 2;
      p.cr += step / 2;
      if constexpr (IsAlphaFamily(F)) {
        p.a0 += step;
        p.a1 += step;
      }
    }
    (void)nextBlue, (void)nextGreen, (void)nextRed, (void)haveNext;
  }
};

template <class V, int F, bool kWide, int kVariant, bool kPairs>
void RgbLoop(ConversionContext& context, std::uint32_t pixels) {
  RowPointers p = LoadPointers(context.cursors);
  const RgbRun<V, F, kWide, kVariant, kPairs> run(context.tables);
  run(p, pixels);
  StorePointers(context.cursors, p);
}

template <class V, int F, bool kWide, int kVariant, bool kPairs>
void RgbCellsLoop(ConversionContext& context, std::uint32_t pixels, std::uint32_t rowPairs, const CellSteps& steps) {
  const RowPointers top = LoadPointers(context.cursors);
  const RgbRun<V, F, kWide, kVariant, kPairs> run(context.tables);
  for (std::uint32_t k = 0; k < rowPairs; ++k) {
    RowPointers p = PairBelow(top, steps, k);
    run(p, pixels);
  }
}

// Long runs (whole rows) take the chroma terms two steps at a time; short ones (the
// cells of a changed-cell conversion) keep the one-step loop, whose set-up is lighter.
template <class V, int F, bool kWide, int kVariant>
void RgbKernel(ConversionContext& context, std::uint32_t pixels) {
  if constexpr (kVariant == 0 && V::kPairChroma) {
    if (pixels >= 4 * V::kPixels) return RgbLoop<V, F, kWide, kVariant, true>(context, pixels);
  }
  RgbLoop<V, F, kWide, kVariant, false>(context, pixels);
}

template <class V, int F, bool kWide, int kVariant>
void RgbCells(ConversionContext& context, std::uint32_t pixels, std::uint32_t rowPairs, const CellSteps& steps) {
  if constexpr (kVariant == 0 && V::kPairChroma) {
    if (pixels >= 4 * V::kPixels) return RgbCellsLoop<V, F, kWide, kVariant, true>(context, pixels, rowPairs, steps);
  }
  RgbCellsLoop<V, F, kWide, kVariant, false>(context, pixels, rowPairs, steps);
}

// The cursors of the first row pair of cell `first` of band `band`.
inline RowPointers CellAt(const RowPointers& origin, const CellMapWalk& walk, std::uint32_t band,
                          std::uint32_t first) {
  const RowPointers b = PairBelow(origin, walk.band, band);
  const std::ptrdiff_t cells = static_cast<std::ptrdiff_t>(first);
  const std::ptrdiff_t dest = cells * walk.destCell, luma = 16 * cells, chroma = 8 * cells;
  return {Below(b.d0, dest, 1), Below(b.d1, dest, 1), Below(b.l0, luma, 1),   Below(b.l1, luma, 1),
          Below(b.a0, luma, 1), Below(b.a1, luma, 1), Below(b.cb, chroma, 1), Below(b.cr, chroma, 1)};
}

// Every marked cell of a changed-cell conversion with the constants set up once: the
// runs of 16-pixel cells through whole steps, the chroma of long runs two steps at a
// time, and in a form with kHalfStep the cells past the last whole step as columns of
// half steps.
template <class V, int F, bool kWide, int kVariant>
void RgbMap(ConversionContext& context, const CellMapWalk& walk) {
  const RowPointers origin = LoadPointers(context.cursors);
  constexpr bool kPairs = kVariant == 0 && V::kPairChroma;
  const RgbRun<V, F, kWide, kVariant, false> single(context.tables);
  const RgbRun<V, F, kWide, kVariant, kPairs> paired(context.tables);
  ForEachCellRun(walk, [&](std::uint32_t band, std::uint32_t first, std::uint32_t count) {
    const RowPointers top = CellAt(origin, walk, band, first);
    const std::uint32_t pixels = 16 * count;
    // 5-6-5 takes two steps at a time, and up to three cells as columns.
    const std::uint32_t whole = pixels & ~((single.fiveSixFive ? 2 : 1) * V::kPixels - 1);
    if (whole > 0) {
      for (std::uint32_t k = 0; k < 8; ++k) {
        RowPointers p = PairBelow(top, walk.pair, k);
        if (kPairs && whole >= 4 * V::kPixels) paired(p, whole);
        else single(p, whole);
      }
    }
    if constexpr (V::kHalfStep) {
      for (std::uint32_t at = whole; at < pixels; at += 16) single.HalfColumn(CellAt(top, walk, 0, at / 16), walk.pair);
    }
  });
}

template <class V, int F, bool kWide, bool kGray>
struct PackedRun {
  using R = typename V::R;
  static constexpr std::uint32_t step = V::kBytePixels;
  static constexpr std::uint32_t destStep = step * 2 * (kWide ? 2 : 1);

  ZARN_KERNEL_INLINE void operator()(RowPointers& rows, std::uint32_t pixels) const {
    struct {
      std::uint8_t* d[2];
      const std::uint8_t* l[2];
      const std::uint8_t* cb;
      const std::uint8_t* cr;
    } p = {{rows.d0, rows.d1}, {rows.l0, rows.l1}, rows.cb, rows.cr};
    for (std::uint32_t n = 0; n < pixels; n += step) {
      if constexpr (V::kBytePermute) {
        // The step's Cb samples, then its Cr samples, picked into place by byte permutes.
        const R chroma = kGray ? V::Set8(0x80) : V::LoadPlanes(p.cb, p.cr);
        for (int r = 0; r < 2; ++r) {
          V::template PutPacked<F == FamilyUyvy, kWide>(p.d[r], V::LoadBytes(p.l[r]), chroma);
          p.l[r] += step;
          p.d[r] += destStep;
        }
        p.cb += step / 2;
        p.cr += step / 2;
        continue;
      }
      const R uv = kGray ? V::Set8(0x80) : V::Unpacklo8(V::LoadHalfSplit(p.cb), V::LoadHalfSplit(p.cr));
      for (int r = 0; r < 2; ++r) {
        const R y = V::LoadBytes(p.l[r]);
        if constexpr (kWide) {
          const R yl = V::Unpacklo8(y, y), yh = V::Unpackhi8(y, y);
          const R ul = V::Unpacklo16(uv, uv), uh = V::Unpackhi16(uv, uv);
          if constexpr (F == FamilyYuy2) {
            const R out[4] = {V::Unpacklo8(yl, ul), V::Unpackhi8(yl, ul), V::Unpacklo8(yh, uh), V::Unpackhi8(yh, uh)};
            V::StoreSeq(p.d[r], out);
          } else {
            const R out[4] = {V::Unpacklo8(ul, yl), V::Unpackhi8(ul, yl), V::Unpacklo8(uh, yh), V::Unpackhi8(uh, yh)};
            V::StoreSeq(p.d[r], out);
          }
        } else if constexpr (F == FamilyYuy2) {
          const R out[2] = {V::Unpacklo8(y, uv), V::Unpackhi8(y, uv)};
          V::StoreSeq(p.d[r], out);
        } else {
          const R out[2] = {V::Unpacklo8(uv, y), V::Unpackhi8(uv, y)};
          V::StoreSeq(p.d[r], out);
        }
        p.l[r] += step;
        p.d[r] += destStep;
      }
      p.cb += step / 2;
      p.cr += step / 2;
    }
    rows.d0 = p.d[0];
    rows.d1 = p.d[1];
    rows.l0 = p.l[0];
    rows.l1 = p.l[1];
    rows.cb = p.cb;
    rows.cr = p.cr;
  }
};

template <class V, int F, bool kWide, bool kGray>
void PackedKernel(ConversionContext& context, std::uint32_t pixels) {
  RowPointers p = LoadPointers(context.cursors);
  PackedRun<V, F, kWide, kGray>{}(p, pixels);
  StorePointers(context.cursors, p);
}

template <class V, int F, bool kWide, bool kGray>
void PackedCells(ConversionContext& context, std::uint32_t pixels, std::uint32_t rowPairs, const CellSteps& steps) {
  const RowPointers top = LoadPointers(context.cursors);
  for (std::uint32_t k = 0; k < rowPairs; ++k) {
    RowPointers p = PairBelow(top, steps, k);
    PackedRun<V, F, kWide, kGray>{}(p, pixels);
  }
}

template <class V, int F, bool kWide, bool kGray>
void PackedMap(ConversionContext& context, const CellMapWalk& walk) {
  const RowPointers origin = LoadPointers(context.cursors);
  ForEachCellRun(walk, [&](std::uint32_t band, std::uint32_t first, std::uint32_t count) {
    const RowPointers top = CellAt(origin, walk, band, first);
    for (std::uint32_t k = 0; k < 8; ++k) {
      RowPointers p = PairBelow(top, walk.pair, k);
      PackedRun<V, F, kWide, kGray>{}(p, 16 * count);
    }
  });
}

// Variant v: normal (0 to 2) or double width (3 to 5); even column, odd column or gray.
// The packed kernels serve both columns alike (their entries make the column even).
// The map kernels exist for the even column and gray, where a form converts a cell
// alone.
template <class V, int F, int v>
constexpr void FillVariant(VectorKernelTable& t) {
  constexpr bool wide = v >= 3;
  constexpr int kind = v % 3;
  if constexpr (IsPackedFamily(F)) {
    t.kernels[F][v] = &PackedKernel<V, F, wide, kind == 2>;
    t.cells[F][v] = &PackedCells<V, F, wide, kind == 2>;
    if constexpr (kind != 1 && 16 % V::kBytePixels == 0) t.maps[F][v] = &PackedMap<V, F, wide, kind == 2>;
  } else {
    t.kernels[F][v] = &RgbKernel<V, F, wide, kind>;
    t.cells[F][v] = &RgbCells<V, F, wide, kind>;
    if constexpr (kind != 1 && (16 % V::kPixels == 0 || (V::kHalfStep && V::kPixels == 32))) {
      t.maps[F][v] = &RgbMap<V, F, wide, kind>;
    }
  }
}

template <class V, int F>
constexpr void FillFamily(VectorKernelTable& t) {
  FillVariant<V, F, 0>(t);
  FillVariant<V, F, 1>(t);
  FillVariant<V, F, 2>(t);
  FillVariant<V, F, 3>(t);
  FillVariant<V, F, 4>(t);
  FillVariant<V, F, 5>(t);
}

template <class V>
constexpr VectorKernelTable MakeKernelTable() {
  VectorKernelTable t{V::kPixels, V::kBytePixels, {}, {}, {}};
  FillFamily<V, Family32>(t);
  FillFamily<V, Family32Reversed>(t);
  FillFamily<V, Family32Alpha>(t);
  FillFamily<V, Family32ReversedAlpha>(t);
  FillFamily<V, Family24>(t);
  FillFamily<V, Family24Reversed>(t);
  FillFamily<V, Family16>(t);
  FillFamily<V, FamilyArgb4444>(t);
  FillFamily<V, FamilyArgb1555>(t);
  FillFamily<V, FamilyYuy2>(t);
  FillFamily<V, FamilyUyvy>(t);
  return t;
}

// The chroma terms computed rather than looked up, for the wider forms. Lanes hold the
// sample values (0..255), each already repeated for the pixels it serves. With
// d = sample - 128 and K = 32768 q + r, trunc(K d / 32768) = q d + trunc(r d / 32768);
// every r (and every green multiplier) is odd, so r d is a multiple of 32768 only for
// d = 0, and trunc is floor (the high half of the product of 2d and r) plus 1 for a
// negative d. The green tables are defined on (128 - i), hence their opposite sign.
template <class V>
ZARN_KERNEL_INLINE void ComputeChroma(typename V::R cbLanes, typename V::R crLanes, const typename V::ChromaContext& k,
                                      typename V::R& blue, typename V::R& green, typename V::R& red) {
  using R = typename V::R;
  const R dB = V::Sub16(cbLanes, k.c128), dR = V::Sub16(crLanes, k.c128);
  const R sB = V::template Srai16<15>(dB), sR = V::template Srai16<15>(dR);  // -1 when negative
  const R dB2 = V::Add16(dB, dB), dR2 = V::Add16(dR, dR);
  blue = V::Sub16(V::Add16(V::Mullo16(dB, k.blueWhole), V::Mulhi16(dB2, k.bluePart)), sB);
  red = V::Sub16(V::Add16(V::Mullo16(dR, k.redWhole), V::Mulhi16(dR2, k.redPart)), sR);
  green = V::Sub16(V::Add16(sB, sR), V::Add16(V::Mulhi16(dB2, k.greenCb), V::Mulhi16(dR2, k.greenCr)));
}

// The constants of ComputeChroma.
template <class V>
struct ComputedChromaTerms {
  typename V::R c128, blueWhole, bluePart, greenCb, greenCr, redWhole, redPart;
};

template <class V>
ComputedChromaTerms<V> MakeComputedChroma(const ColourTables& t) {
  const VectorChromaCoefficients& k = t.vectorChroma;
  return {V::Set16(128),       V::Set16(k.blueWhole), V::Set16(k.bluePart), V::Set16(k.greenCb),
          V::Set16(k.greenCr), V::Set16(k.redWhole),  V::Set16(k.redPart)};
}

// The terms of two steps from an even column: V::Samples gives one sample per lane,
// ordered so that doubling the low (high) half of each 128-bit part's words gives the
// first (second) step's pixels.
template <class V>
ZARN_KERNEL_INLINE void ComputedChromaPair(const std::uint8_t* cb, const std::uint8_t* cr,
                                           const ComputedChromaTerms<V>& k, typename V::R& blue0,
                                           typename V::R& green0, typename V::R& red0, typename V::R& blue1,
                                           typename V::R& green1, typename V::R& red1) {
  typename V::R blue, green, red;
  ComputeChroma<V>(V::Samples(cb), V::Samples(cr), k, blue, green, red);
  blue0 = V::Unpacklo16(blue, blue);
  blue1 = V::Unpackhi16(blue, blue);
  green0 = V::Unpacklo16(green, green);
  green1 = V::Unpackhi16(green, green);
  red0 = V::Unpacklo16(red, red);
  red1 = V::Unpackhi16(red, red);
}

}  // namespace
}  // namespace zarn
