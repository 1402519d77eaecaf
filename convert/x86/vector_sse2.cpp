// The 128-bit vector form: eight 16-bit lanes, chroma terms computed.
#include <emmintrin.h>

#include "convert/vector_forms.h"
#include "convert/vector_kernels.h"

namespace zarn {
namespace {

// Maps the kernels' vector operations onto SSE2 and builds the table that VectorKernels128
// returns. Luma and chroma bytes are both zero-extended to 16-bit lanes. For a single step, Chroma
// spreads the samples over the pixels and then has ComputeChroma work out the terms; for two steps
// at once, ChromaPair goes through ComputedChromaPair. Both need the ChromaContext that MakeChroma
// derives from the colour tables.
struct V128 {
  using R = __m128i;
  using C = __m128i;
  static constexpr std::uint32_t kPixels = 8;
  static constexpr std::uint32_t kBytePixels = 16;

  static R Zero() { return _mm_setzero_si128(); }
  static R Set16(int v) { return _mm_set1_epi16(static_cast<short>(v)); }
  static R Set8(int v) { return _mm_set1_epi8(static_cast<char>(v)); }
  // The shifts take their count from the low 64 bits of the register, so the bits above n must be
  // zero, as they are here.
  static C Count(int n) { return _mm_cvtsi32_si128(n); }
  static R Add16(R a, R b) { return _mm_add_epi16(a, b); }
  static R Sub16(R a, R b) { return _mm_sub_epi16(a, b); }
  static R Adds16(R a, R b) { return _mm_adds_epi16(a, b); }
  // Unsigned saturation stops at zero: 5 - 9 gives 0, not 65532.
  static R Subus16(R a, R b) { return _mm_subs_epu16(a, b); }
  static R Mulhi16(R a, R b) { return _mm_mulhi_epi16(a, b); }
  static R Mullo16(R a, R b) { return _mm_mullo_epi16(a, b); }
  static R Or(R a, R b) { return _mm_or_si128(a, b); }
  static R And(R a, R b) { return _mm_and_si128(a, b); }
  static R Xor(R a, R b) { return _mm_xor_si128(a, b); }
  template <int n>
  static R Slli16(R a) { return _mm_slli_epi16(a, n); }
  template <int n>
  static R Srai16(R a) { return _mm_srai_epi16(a, n); }
  static R Srl16(R a, C n) { return _mm_srl_epi16(a, n); }
  static R Sll16(R a, C n) { return _mm_sll_epi16(a, n); }
  static constexpr bool kPackClamp = true;
  // Lanes are read as signed and limited to 0..255, so -5 becomes 0 and 300 becomes 255; a fills
  // the low eight bytes and b the high eight.
  static R Packus16(R a, R b) { return _mm_packus_epi16(a, b); }
  static R Unpacklo8(R a, R b) { return _mm_unpacklo_epi8(a, b); }
  static R Unpackhi8(R a, R b) { return _mm_unpackhi_epi8(a, b); }
  static R Unpacklo16(R a, R b) { return _mm_unpacklo_epi16(a, b); }
  static R Unpackhi16(R a, R b) { return _mm_unpackhi_epi16(a, b); }
  static R Unpacklo32(R a, R b) { return _mm_unpacklo_epi32(a, b); }
  static R Unpackhi32(R a, R b) { return _mm_unpackhi_epi32(a, b); }

  static R Load32(const std::uint8_t* p) {
    int v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(v);
  }
  // Reads eight bytes and clears the upper half, so a row needs no padding beyond the eight.
  static R Load64(const std::uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
  static R LoadLuma(const std::uint8_t* p) { return _mm_unpacklo_epi8(Load64(p), _mm_setzero_si128()); }
  static R LoadBytes(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static R LoadHalfSplit(const std::uint8_t* p) { return Load64(p); }
  template <int N>
  static void StoreSeq(std::uint8_t* d, const R (&r)[N]) {
    for (int i = 0; i < N; ++i) _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16 * i), r[i]);
  }

  using ChromaContext = ComputedChromaTerms<V128>;
  static ChromaContext MakeChroma(const ColourTables& t) { return MakeComputedChroma<V128>(t); }
  // Sample values for eight pixels: k, k, k + 1, k + 1, ... or, from an odd column,
  // k, k + 1, k + 1, k + 2, ..., k + 4.
  ZARN_KERNEL_INLINE static R Spread(const std::uint8_t* s, bool odd) {
    const R a = Load32(s);
    // For samples 10 20 30 40 50, an even start gives 10 10 20 20 30 30 40 40. An odd start
    // interleaves with the bytes one further on and gives 10 20 20 30 30 40 40 50, which reads a
    // fifth sample; the even start stays within four.
    const R bytes = _mm_unpacklo_epi8(a, odd ? Load32(s + 1) : a);
    return _mm_unpacklo_epi8(bytes, _mm_setzero_si128());
  }
  ZARN_KERNEL_INLINE static void Chroma(const std::uint8_t* cb, const std::uint8_t* cr, bool odd,
                                        const ChromaContext& k, R& blue, R& green, R& red) {
    // Spreading comes first, so each lane already stands for one pixel and the terms need no
    // rearranging afterwards.
    ComputeChroma<V128>(Spread(cb, odd), Spread(cr, odd), k, blue, green, red);
  }
  // The terms of two steps from an even column: eight samples, one per lane; doubling
  // the low (high) four lanes gives the first (second) step's pixels.
  static constexpr bool kPairChroma = true;
  static constexpr bool kHalfStep = false;
  static constexpr bool kBitSelect = false;
  static constexpr bool kBytePermute = false;
  static constexpr bool kEvenOdd = false;
  ZARN_KERNEL_INLINE static R Samples(const std::uint8_t* s) {
    // Eight samples stay one to a lane, enough for sixteen pixels once doubled, so the arithmetic
    // is not repeated for pixels that share a sample.
    return _mm_unpacklo_epi8(Load64(s), _mm_setzero_si128());
  }
  ZARN_KERNEL_INLINE static void ChromaPair(const std::uint8_t* cb, const std::uint8_t* cr, const ChromaContext& k,
                                            R& blue0, R& green0, R& red0, R& blue1, R& green1, R& red1) {
    ComputedChromaPair<V128>(cb, cr, k, blue0, green0, red0, blue1, green1, red1);
  }
};

constexpr VectorKernelTable kTable = MakeKernelTable<V128>();

}  // namespace

const VectorKernelTable* VectorKernels128() { return &kTable; }

}  // namespace zarn
