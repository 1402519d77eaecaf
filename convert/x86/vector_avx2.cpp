// The 256-bit vector form: sixteen 16-bit lanes as two halves of eight, chroma terms
// computed.
#include <immintrin.h>

#include "convert/vector_forms.h"
#include "convert/vector_kernels.h"

namespace zarn {
namespace {

struct V256 {
  using R = __m256i;
  using C = __m128i;
  static constexpr std::uint32_t kPixels = 16;
  static constexpr std::uint32_t kBytePixels = 32;

  static R Zero() { return _mm256_setzero_si256(); }
  static R Set16(int v) { return _mm256_set1_epi16(static_cast<short>(v)); }
  static R Set8(int v) { return _mm256_set1_epi8(static_cast<char>(v)); }
  static C Count(int n) { return _mm_cvtsi32_si128(n); }
  static R Add16(R a, R b) { return _mm256_add_epi16(a, b); }
  static R Sub16(R a, R b) { return _mm256_sub_epi16(a, b); }
  static R Adds16(R a, R b) { return _mm256_adds_epi16(a, b); }
  static R Subus16(R a, R b) { return _mm256_subs_epu16(a, b); }
  static R Mulhi16(R a, R b) { return _mm256_mulhi_epi16(a, b); }
  static R Mullo16(R a, R b) { return _mm256_mullo_epi16(a, b); }
  static R Or(R a, R b) { return _mm256_or_si256(a, b); }
  static R And(R a, R b) { return _mm256_and_si256(a, b); }
  static R Xor(R a, R b) { return _mm256_xor_si256(a, b); }
  template <int n>
  static R Slli16(R a) { return _mm256_slli_epi16(a, n); }
  template <int n>
  static R Srai16(R a) { return _mm256_srai_epi16(a, n); }
  static R Srl16(R a, C n) { return _mm256_srl_epi16(a, n); }
  static R Sll16(R a, C n) { return _mm256_sll_epi16(a, n); }
  static constexpr bool kPackClamp = true;  // packs within each 128-bit half, like the unpacks
  static R Packus16(R a, R b) { return _mm256_packus_epi16(a, b); }
  static R Unpacklo8(R a, R b) { return _mm256_unpacklo_epi8(a, b); }
  static R Unpackhi8(R a, R b) { return _mm256_unpackhi_epi8(a, b); }
  static R Unpacklo16(R a, R b) { return _mm256_unpacklo_epi16(a, b); }
  static R Unpackhi16(R a, R b) { return _mm256_unpackhi_epi16(a, b); }
  static R Unpacklo32(R a, R b) { return _mm256_unpacklo_epi32(a, b); }
  static R Unpackhi32(R a, R b) { return _mm256_unpackhi_epi32(a, b); }

  static __m128i Load64(const std::uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
  static __m128i Load128(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static R LoadLuma(const std::uint8_t* p) { return _mm256_cvtepu8_epi16(Load128(p)); }
  static R LoadBytes(const std::uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  // Sixteen samples: the first eight in the low half's low quarter, the next eight in
  // the high half's.
  static R LoadHalfSplit(const std::uint8_t* p) {
    return _mm256_permute4x64_epi64(_mm256_castsi128_si256(Load128(p)), 0x50);
  }
  template <int N>
  static void StoreSeq(std::uint8_t* d, const R (&r)[N]) {
    if constexpr (N == 1) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), r[0]);
    } else {
      static_assert(N % 2 == 0, "pairs of registers");
      for (int i = 0; i < N; i += 2) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 16 * i), _mm256_permute2x128_si256(r[i], r[i + 1], 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 16 * (N + i)),
                            _mm256_permute2x128_si256(r[i], r[i + 1], 0x31));
      }
    }
  }

  using ChromaContext = ComputedChromaTerms<V256>;
  static ChromaContext MakeChroma(const ColourTables& t) { return MakeComputedChroma<V256>(t); }
  // Sample values for sixteen pixels, each sample serving two (see the 128-bit form).
  ZARN_KERNEL_INLINE static R Spread(const std::uint8_t* s, bool odd) {
    const __m128i a = Load64(s);
    return _mm256_cvtepu8_epi16(_mm_unpacklo_epi8(a, odd ? Load64(s + 1) : a));
  }
  ZARN_KERNEL_INLINE static void Chroma(const std::uint8_t* cb, const std::uint8_t* cr, bool odd,
                                        const ChromaContext& k, R& blue, R& green, R& red) {
    ComputeChroma<V256>(Spread(cb, odd), Spread(cr, odd), k, blue, green, red);
  }
  // The terms of two steps from an even column: sixteen samples, one per lane, ordered
  // so that doubling the lanes of the low (high) words of each half gives the first
  // (second) step's pixels: samples 0-3 and 8-11 in the low half, 4-7 and 12-15 in the
  // high half.
  static constexpr bool kPairChroma = true;
  static constexpr bool kHalfStep = false;
  static constexpr bool kBitSelect = false;
  static constexpr bool kBytePermute = false;
  static constexpr bool kEvenOdd = false;
  ZARN_KERNEL_INLINE static R Samples(const std::uint8_t* s) {
    return _mm256_permute4x64_epi64(_mm256_cvtepu8_epi16(Load128(s)), 0xD8);
  }
  ZARN_KERNEL_INLINE static void ChromaPair(const std::uint8_t* cb, const std::uint8_t* cr, const ChromaContext& k,
                                            R& blue0, R& green0, R& red0, R& blue1, R& green1, R& red1) {
    ComputedChromaPair<V256>(cb, cr, k, blue0, green0, red0, blue1, green1, red1);
  }
};

constexpr VectorKernelTable kTable = MakeKernelTable<V256>();

}  // namespace

const VectorKernelTable* VectorKernels256() { return &kTable; }

}  // namespace zarn
