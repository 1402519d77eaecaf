// The 512-bit vector form: thirty-two 16-bit lanes as four quarters of eight, chroma
// terms computed. Every operation works within 128-bit quarters as in the 256-bit form;
// quarter q holds the q-th quarter of the step's pixels, and StoreSeq writes quarter 0
// of every register, then quarter 1, and so on.
// GCC 12's headers make their undefined 512-bit values from themselves, which its own
// flow analysis then reports wherever a masked operation inlines; nothing reads them.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

#include "convert/vector_forms.h"
#include "convert/vector_kernels.h"

namespace zarn {
namespace {

// Where the bytes of pixel i of a 32-pixel step lie in the two packed registers PutBytes
// takes (first, third, green and alpha bytes, by quarters), as byte permute indices:
// one 64-byte index per 16-pixel piece of output (8 source pixels for double width).
struct ByteIndices {
  alignas(64) std::uint8_t piece[4][64];
};

constexpr ByteIndices MakeByteIndices(int bytesPerPixel, bool wide) {
  ByteIndices t{};
  const int pieces = wide ? 4 : 2, sources = 32 / pieces;
  for (int c = 0; c < pieces; ++c) {
    for (int j = 0; j < 64; ++j) {
      const int pixel = j / bytesPerPixel, byte = j % bytesPerPixel;
      const int within = wide ? pixel / 2 : pixel;
      if (within >= sources) continue;  // past a 24-bit piece's 48 bytes
      const int i = c * sources + within, q = i / 8, r = i % 8;
      // first, green, third, alpha
      const int at[4] = {16 * q + r, 64 + 16 * q + r, 16 * q + 8 + r, 64 + 16 * q + 8 + r};
      t.piece[c][j] = static_cast<std::uint8_t>(at[byte]);
    }
  }
  return t;
}

// The same for the packed 4:2:2 pixels of a 64-pixel step: the luma bytes in the first
// register, the step's 32 Cb samples and then its 32 Cr samples in the second.
constexpr ByteIndices MakePackedIndices(bool uyvy, bool wide) {
  ByteIndices t{};
  for (int c = 0; c < (wide ? 4 : 2); ++c) {
    for (int j = 0; j < 64; ++j) {
      const int at = 64 * c + j, group = at / 4, byte = at % 4;
      // Each group of four bytes: one pixel pair, or one source pixel written twice.
      const int y0 = wide ? group : 2 * group, y1 = wide ? group : 2 * group + 1, sample = wide ? group / 2 : group;
      const int yuy2[4] = {y0, 64 + sample, y1, 96 + sample};
      const int uyvyOrder[4] = {64 + sample, y0, 96 + sample, y1};
      t.piece[c][j] = static_cast<std::uint8_t>(uyvy ? uyvyOrder[byte] : yuy2[byte]);
    }
  }
  return t;
}

constexpr ByteIndices kPackedYuy2 = MakePackedIndices(false, false);
constexpr ByteIndices kPackedYuy2Wide = MakePackedIndices(false, true);
constexpr ByteIndices kPackedUyvy = MakePackedIndices(true, false);
constexpr ByteIndices kPackedUyvyWide = MakePackedIndices(true, true);

// The 16-bit pixels of a 64-pixel step from their low and high bytes, each packed as
// Packus16(even lanes, odd lanes) is: byte 16q + i holds pixel 16q + 2i, byte 16q + 8 + i
// pixel 16q + 2i + 1. Low bytes from the first register, high bytes from the second.
constexpr ByteIndices MakeWordIndices() {
  ByteIndices t{};
  for (int c = 0; c < 2; ++c) {
    for (int j = 0; j < 64; ++j) {
      const int pixel = 32 * c + j / 2, q = pixel / 16, r = pixel % 16;
      t.piece[c][j] = static_cast<std::uint8_t>(16 * q + 8 * (r % 2) + r / 2 + 64 * (j % 2));
    }
  }
  return t;
}

constexpr ByteIndices kWordBytes = MakeWordIndices();

constexpr ByteIndices kBytes32 = MakeByteIndices(4, false);
constexpr ByteIndices kBytes32Wide = MakeByteIndices(4, true);
constexpr ByteIndices kBytes24 = MakeByteIndices(3, false);
constexpr ByteIndices kBytes24Wide = MakeByteIndices(3, true);

struct V512 {
  using R = __m512i;
  using C = __m128i;
  static constexpr std::uint32_t kPixels = 32;
  static constexpr std::uint32_t kBytePixels = 64;

  static R Zero() { return _mm512_setzero_si512(); }
  static R Set16(int v) { return _mm512_set1_epi16(static_cast<short>(v)); }
  static R Set8(int v) { return _mm512_set1_epi8(static_cast<char>(v)); }
  static C Count(int n) { return _mm_cvtsi32_si128(n); }
  static R Add16(R a, R b) { return _mm512_add_epi16(a, b); }
  static R Sub16(R a, R b) { return _mm512_sub_epi16(a, b); }
  static R Adds16(R a, R b) { return _mm512_adds_epi16(a, b); }
  static R Subus16(R a, R b) { return _mm512_subs_epu16(a, b); }
  static R Mulhi16(R a, R b) { return _mm512_mulhi_epi16(a, b); }
  static R Mullo16(R a, R b) { return _mm512_mullo_epi16(a, b); }
  static R Or(R a, R b) { return _mm512_or_si512(a, b); }
  static R And(R a, R b) { return _mm512_and_si512(a, b); }
  static R Xor(R a, R b) { return _mm512_xor_si512(a, b); }
  template <int n>
  static R Slli16(R a) { return _mm512_slli_epi16(a, n); }
  template <int n>
  static R Srai16(R a) { return _mm512_srai_epi16(a, n); }
  static R Srl16(R a, C n) { return _mm512_srl_epi16(a, n); }
  static R Sll16(R a, C n) { return _mm512_sll_epi16(a, n); }
  static constexpr bool kPackClamp = true;  // packs within each quarter, like the unpacks
  static constexpr bool kBitSelect = true;
  // bits of a where mask is set, of b elsewhere
  static R BitSelect(R mask, R a, R b) { return _mm512_ternarylogic_epi64(mask, a, b, 0xCA); }
  // red << 8 | blue of each lane, both limited to 0..255 (the sums of PutRgb).
  static R RedBlueWords(R red, R blue) {
    const R order = _mm512_broadcast_i32x4(_mm_set_epi8(7, 15, 6, 14, 5, 13, 4, 12, 3, 11, 2, 10, 1, 9, 0, 8));
    return _mm512_shuffle_epi8(_mm512_packus_epi16(red, blue), order);
  }
  // The output is put in pixel order by byte and word permutes, not by the unpacks.
  static constexpr bool kBytePermute = true;
  // Even and odd pixels in separate lanes for 5-6-5 output (RgbRun::EvenOddSteps).
  static constexpr bool kEvenOdd = true;
  static R Subus8(R a, R b) { return _mm512_subs_epu8(a, b); }
  template <int n>
  static R Srli16(R a) { return _mm512_srli_epi16(a, n); }
  // 64 16-bit pixels from their low and high bytes in the order of kWordBytes.
  ZARN_KERNEL_INLINE static void PutWordBytes(std::uint8_t* d, R low, R high) {
    _mm512_storeu_si512(d, _mm512_permutex2var_epi8(low, _mm512_load_si512(kWordBytes.piece[0]), high));
    _mm512_storeu_si512(d + 64, _mm512_permutex2var_epi8(low, _mm512_load_si512(kWordBytes.piece[1]), high));
  }
  // Sixteen luma bytes of each of four rows, a row to a quarter.
  ZARN_KERNEL_INLINE static R LoadRows(const std::uint8_t* r0, const std::uint8_t* r1, const std::uint8_t* r2,
                                       const std::uint8_t* r3) {
    const __m256i low = _mm256_inserti128_si256(_mm256_castsi128_si256(Load128(r0)), Load128(r1), 1);
    const __m256i high = _mm256_inserti128_si256(_mm256_castsi128_si256(Load128(r2)), Load128(r3), 1);
    return _mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1);
  }
  // The terms of rows first and first + 1 of LoadChromaColumn's four, the first for the
  // lower two quarters and the second for the upper two.
  ZARN_KERNEL_INLINE static R SpreadRows(R t, std::uint32_t first) {
    const R rows = _mm512_set_epi16(15, 14, 13, 12, 11, 10, 9, 8, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1,
                                    0, 7, 6, 5, 4, 3, 2, 1, 0);
    return _mm512_permutexvar_epi16(_mm512_add_epi16(rows, Set16(static_cast<int>(8 * first))), t);
  }
  // PutWordBytes for the sixteen pixels of each of four rows, a row to a quarter.
  ZARN_KERNEL_INLINE static void PutWordRows(std::uint8_t* r0, std::uint8_t* r1, std::uint8_t* r2, std::uint8_t* r3,
                                             R low, R high) {
    const R upper = _mm512_permutex2var_epi8(low, _mm512_load_si512(kWordBytes.piece[0]), high);
    const R lower = _mm512_permutex2var_epi8(low, _mm512_load_si512(kWordBytes.piece[1]), high);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(r0), _mm512_castsi512_si256(upper));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(r1), _mm512_extracti64x4_epi64(upper, 1));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(r2), _mm512_castsi512_si256(lower));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(r3), _mm512_extracti64x4_epi64(lower, 1));
  }

  // 24- or 32-bit pixels of the 32 lanes: outer holds the first and third bytes of each
  // pixel (Packus16(first, third)), inner the green and alpha bytes. The pieces go one
  // after the other, or (kRows) the first half of them to the upper row and the rest to
  // the lower.
  template <int kBytes, bool kWide, bool kRows>
  ZARN_KERNEL_INLINE static void PutBytes(std::uint8_t* d, std::uint8_t* d1, R outer, R inner) {
    const ByteIndices& t = kBytes == 4 ? (kWide ? kBytes32Wide : kBytes32) : (kWide ? kBytes24Wide : kBytes24);
    constexpr int pieces = kWide ? 4 : 2;
    constexpr std::uint32_t pieceBytes = 16 * kBytes;
    for (int c = 0; c < pieces; ++c) {
      const R v = _mm512_permutex2var_epi8(outer, _mm512_load_si512(t.piece[c]), inner);
      std::uint8_t* to = !kRows || c < pieces / 2 ? d + c * pieceBytes : d1 + (c - pieces / 2) * pieceBytes;
      if constexpr (kBytes == 4) _mm512_storeu_si512(to, v);
      else _mm512_mask_storeu_epi8(to, 0x0000FFFFFFFFFFFFull, v);
    }
  }
  // 32 Cb samples, then 32 Cr samples.
  static R LoadPlanes(const std::uint8_t* cb, const std::uint8_t* cr) {
    return _mm512_inserti64x4(_mm512_maskz_loadu_epi64(0x0F, cb), Load256(cr), 1);
  }
  // The packed 4:2:2 pixels of 64 luma bytes and the chroma of LoadPlanes.
  template <bool kUyvy, bool kWide>
  ZARN_KERNEL_INLINE static void PutPacked(std::uint8_t* d, R luma, R chroma) {
    const ByteIndices& t = kUyvy ? (kWide ? kPackedUyvyWide : kPackedUyvy) : (kWide ? kPackedYuy2Wide : kPackedYuy2);
    for (int c = 0; c < (kWide ? 4 : 2); ++c) {
      _mm512_storeu_si512(d + 64 * c, _mm512_permutex2var_epi8(luma, _mm512_load_si512(t.piece[c]), chroma));
    }
  }
  // 16-bit pixels of the 32 lanes, each written twice for double width.
  template <bool kWide, bool kRows>
  ZARN_KERNEL_INLINE static void PutWords(std::uint8_t* d, std::uint8_t* d1, R px) {
    if constexpr (!kWide) {
      const R out[1] = {px};
      if constexpr (kRows) StoreRows(d, d1, out);
      else StoreSeq(d, out);
    } else {
      const R twice0 = _mm512_set_epi16(15, 15, 14, 14, 13, 13, 12, 12, 11, 11, 10, 10, 9, 9, 8, 8, 7, 7, 6, 6, 5, 5,
                                        4, 4, 3, 3, 2, 2, 1, 1, 0, 0);
      const R twice1 = _mm512_add_epi16(twice0, Set16(16));
      _mm512_storeu_si512(d, _mm512_permutexvar_epi16(twice0, px));
      _mm512_storeu_si512(kRows ? d1 : d + 64, _mm512_permutexvar_epi16(twice1, px));
    }
  }
  static R Packus16(R a, R b) { return _mm512_packus_epi16(a, b); }
  static R Unpacklo8(R a, R b) { return _mm512_unpacklo_epi8(a, b); }
  static R Unpackhi8(R a, R b) { return _mm512_unpackhi_epi8(a, b); }
  static R Unpacklo16(R a, R b) { return _mm512_unpacklo_epi16(a, b); }
  static R Unpackhi16(R a, R b) { return _mm512_unpackhi_epi16(a, b); }
  static R Unpacklo32(R a, R b) { return _mm512_unpacklo_epi32(a, b); }
  static R Unpackhi32(R a, R b) { return _mm512_unpackhi_epi32(a, b); }

  static __m128i Load128(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static __m256i Load256(const std::uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static R LoadLuma(const std::uint8_t* p) { return _mm512_cvtepu8_epi16(Load256(p)); }
  static R LoadBytes(const std::uint8_t* p) { return _mm512_loadu_si512(p); }
  // Thirty-two samples: eight in the low half of each quarter.
  static R LoadHalfSplit(const std::uint8_t* p) {
    return _mm512_permutexvar_epi64(_mm512_set_epi64(3, 3, 2, 2, 1, 1, 0, 0), _mm512_maskz_loadu_epi64(0x0F, p));
  }
  template <int N>
  static void StoreSeq(std::uint8_t* d, const R (&r)[N]) {
    if constexpr (N == 1) {
      _mm512_storeu_si512(d, r[0]);
    } else if constexpr (N == 2) {
      _mm512_storeu_si512(d, _mm512_permutex2var_epi64(r[0], _mm512_set_epi64(11, 10, 3, 2, 9, 8, 1, 0), r[1]));
      _mm512_storeu_si512(d + 64,
                          _mm512_permutex2var_epi64(r[0], _mm512_set_epi64(15, 14, 7, 6, 13, 12, 5, 4), r[1]));
    } else {
      R out[4];
      Transpose4(r, out);
      for (int i = 0; i < 4; ++i) _mm512_storeu_si512(d + 64 * i, out[i]);
    }
  }
  // Four registers as StoreSeq writes them: quarter q of each, in turn, in out[q].
  template <int N>
  static void Transpose4(const R (&r)[N], R (&out)[4]) {
    static_assert(N == 4, "four registers");
    const R lowIndex = _mm512_set_epi64(11, 10, 3, 2, 9, 8, 1, 0);
    const R highIndex = _mm512_set_epi64(15, 14, 7, 6, 13, 12, 5, 4);
    // Quarters 0 and 1 of r0 and r1 (and of r2 and r3) side by side, then 2 and 3.
    const R a01 = _mm512_permutex2var_epi64(r[0], lowIndex, r[1]);
    const R a23 = _mm512_permutex2var_epi64(r[0], highIndex, r[1]);
    const R b01 = _mm512_permutex2var_epi64(r[2], lowIndex, r[3]);
    const R b23 = _mm512_permutex2var_epi64(r[2], highIndex, r[3]);
    out[0] = _mm512_shuffle_i64x2(a01, b01, 0x44);
    out[1] = _mm512_shuffle_i64x2(a01, b01, 0xEE);
    out[2] = _mm512_shuffle_i64x2(a23, b23, 0x44);
    out[3] = _mm512_shuffle_i64x2(a23, b23, 0xEE);
  }

  // Half a step of two rows: sixteen pixels of the upper row in the low half, sixteen of
  // the lower row in the high half.
  static constexpr bool kHalfStep = true;
  static R LoadLumaRows(const std::uint8_t* upper, const std::uint8_t* lower) {
    return _mm512_cvtepu8_epi16(_mm256_inserti128_si256(_mm256_castsi128_si256(Load128(upper)), Load128(lower), 1));
  }
  // What StoreSeq would write: the first half to the upper row, the second to the lower.
  template <int N>
  static void StoreRows(std::uint8_t* upper, std::uint8_t* lower, const R (&r)[N]) {
    if constexpr (N == 1) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(upper), _mm512_castsi512_si256(r[0]));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(lower), _mm512_extracti64x4_epi64(r[0], 1));
    } else if constexpr (N == 2) {
      _mm512_storeu_si512(upper, _mm512_permutex2var_epi64(r[0], _mm512_set_epi64(11, 10, 3, 2, 9, 8, 1, 0), r[1]));
      _mm512_storeu_si512(lower, _mm512_permutex2var_epi64(r[0], _mm512_set_epi64(15, 14, 7, 6, 13, 12, 5, 4), r[1]));
    } else {
      R out[4];
      Transpose4(r, out);
      _mm512_storeu_si512(upper, out[0]);
      _mm512_storeu_si512(upper + 64, out[1]);
      _mm512_storeu_si512(lower, out[2]);
      _mm512_storeu_si512(lower + 64, out[3]);
    }
  }

  using ChromaContext = ComputedChromaTerms<V512>;
  static ChromaContext MakeChroma(const ColourTables& t) { return MakeComputedChroma<V512>(t); }
  // Sample values for thirty-two pixels, each sample serving two (see the 128-bit form).
  ZARN_KERNEL_INLINE static R Spread(const std::uint8_t* s, bool odd) {
    const __m128i a = Load128(s);
    const __m128i b = odd ? Load128(s + 1) : a;
    const __m256i bytes = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_unpacklo_epi8(a, b)),
                                                  _mm_unpackhi_epi8(a, b), 1);
    return _mm512_cvtepu8_epi16(bytes);
  }
  ZARN_KERNEL_INLINE static void Chroma(const std::uint8_t* cb, const std::uint8_t* cr, bool odd,
                                        const ChromaContext& k, R& blue, R& green, R& red) {
    ComputeChroma<V512>(Spread(cb, odd), Spread(cr, odd), k, blue, green, red);
  }
  // Eight samples of each of four chroma rows, step bytes apart: row r in lanes 8r to
  // 8r + 7.
  ZARN_KERNEL_INLINE static R LoadChromaColumn(const std::uint8_t* s, std::ptrdiff_t step) {
    auto two = [&](int r) {
      const __m128d low = _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + r * step)));
      return _mm_castpd_si128(_mm_loadh_pd(low, reinterpret_cast<const double*>(s + (r + 1) * step)));
    };
    return _mm512_cvtepu8_epi16(_mm256_inserti128_si256(_mm256_castsi128_si256(two(0)), two(2), 1));
  }
  // The terms of chroma row `row` (0 to 3) of t, each serving two pixels of both rows of
  // its row pair.
  ZARN_KERNEL_INLINE static R SpreadColumn(R t, std::uint32_t row) {
    const R pixel = _mm512_set_epi16(7, 7, 6, 6, 5, 5, 4, 4, 3, 3, 2, 2, 1, 1, 0, 0, 7, 7, 6, 6, 5, 5, 4, 4, 3, 3, 2,
                                     2, 1, 1, 0, 0);
    return _mm512_permutexvar_epi16(_mm512_add_epi16(pixel, Set16(static_cast<int>(8 * row))), t);
  }
  // The terms of two steps from an even column: thirty-two samples, one per lane, ordered
  // so that doubling the low (high) four words of each quarter gives the first (second)
  // step's pixels: quarter q holds samples 4q to 4q + 3, then 16 + 4q to 16 + 4q + 3.
  static constexpr bool kPairChroma = true;
  ZARN_KERNEL_INLINE static R Samples(const std::uint8_t* s) {
    return _mm512_permutexvar_epi64(_mm512_set_epi64(7, 3, 6, 2, 5, 1, 4, 0), _mm512_cvtepu8_epi16(Load256(s)));
  }
  ZARN_KERNEL_INLINE static void ChromaPair(const std::uint8_t* cb, const std::uint8_t* cr, const ChromaContext& k,
                                            R& blue0, R& green0, R& red0, R& blue1, R& green1, R& red1) {
    ComputedChromaPair<V512>(cb, cr, k, blue0, green0, red0, blue1, green1, red1);
  }
};

constexpr VectorKernelTable kTable = MakeKernelTable<V512>();

}  // namespace

const VectorKernelTable* VectorKernels512() { return &kTable; }

}  // namespace zarn
