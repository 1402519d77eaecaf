// The 64-bit vector form: four 16-bit lanes, chroma terms from the paired tables.
#include <mmintrin.h>

#include "convert/vector_forms.h"
#include "convert/vector_kernels.h"

namespace zarn {
namespace {

// Supplies the MMX operations from which MakeKernelTable builds the table that VectorKernels64
// hands out. Luma bytes are widened to 16-bit lanes, while chroma bytes index 32-bit entries of
// ColourTables, each entry filling two lanes, so a blue, green or red term register lines up with
// four luma lanes. Code that has run these kernels must call EmptyVectorUnit before it goes back
// to x87 arithmetic.
struct V64 {
  using R = __m64;
  using C = __m64;
  static constexpr std::uint32_t kPixels = 4;
  static constexpr std::uint32_t kBytePixels = 8;
  static constexpr bool kPackClamp = false;  // limits by the saturating add and subtract
  static constexpr bool kPairChroma = false;  // reads the paired tables for each step
  static constexpr bool kHalfStep = false;
  static constexpr bool kBitSelect = false;
  static constexpr bool kBytePermute = false;
  static constexpr bool kEvenOdd = false;

  static R Zero() { return _mm_setzero_si64(); }
  static R Set16(int v) { return _mm_set1_pi16(static_cast<short>(v)); }
  static R Set8(int v) { return _mm_set1_pi8(static_cast<char>(v)); }
  // The shifts read their count from the whole 64-bit operand, so the upper half must be zero, as
  // it is here; a count above 15 clears the lanes in Srl16 and Sll16.
  static C Count(int n) { return _mm_cvtsi32_si64(n); }
  static R Add16(R a, R b) { return _mm_add_pi16(a, b); }
  static R Sub16(R a, R b) { return _mm_sub_pi16(a, b); }
  static R Adds16(R a, R b) { return _mm_adds_pi16(a, b); }
  static R Subus16(R a, R b) { return _mm_subs_pu16(a, b); }
  static R Mulhi16(R a, R b) { return _mm_mulhi_pi16(a, b); }
  static R Mullo16(R a, R b) { return _mm_mullo_pi16(a, b); }
  static R Or(R a, R b) { return _mm_or_si64(a, b); }
  static R And(R a, R b) { return _mm_and_si64(a, b); }
  static R Xor(R a, R b) { return _mm_xor_si64(a, b); }
  template <int n>
  static R Slli16(R a) { return _mm_slli_pi16(a, n); }
  template <int n>
  static R Srai16(R a) { return _mm_srai_pi16(a, n); }
  static R Srl16(R a, C n) { return _mm_srl_pi16(a, n); }
  static R Sll16(R a, C n) { return _mm_sll_pi16(a, n); }
  static R Unpacklo8(R a, R b) { return _mm_unpacklo_pi8(a, b); }
  static R Unpackhi8(R a, R b) { return _mm_unpackhi_pi8(a, b); }
  static R Unpacklo16(R a, R b) { return _mm_unpacklo_pi16(a, b); }
  static R Unpackhi16(R a, R b) { return _mm_unpackhi_pi16(a, b); }
  static R Unpacklo32(R a, R b) { return _mm_unpacklo_pi32(a, b); }
  static R Unpackhi32(R a, R b) { return _mm_unpackhi_pi32(a, b); }

  static R Load32(const std::uint8_t* p) {
    int v;
    // Copying through an int allows any alignment and reads exactly four bytes, so a load at the
    // end of a row does not run past it.
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si64(v);
  }
  static R LoadLuma(const std::uint8_t* p) { return _mm_unpacklo_pi8(Load32(p), _mm_setzero_si64()); }
  static R LoadBytes(const std::uint8_t* p) {
    R r;
    std::memcpy(&r, p, 8);
    return r;
  }
  static R LoadHalfSplit(const std::uint8_t* p) { return Load32(p); }
  template <int N>
  static void StoreSeq(std::uint8_t* d, const R (&r)[N]) {
    for (int i = 0; i < N; ++i) std::memcpy(d + 8 * i, &r[i], 8);
  }

  struct ChromaContext {
    const std::uint32_t* blue;
    const std::uint32_t* greenCb;
    const std::uint32_t* greenCr;
    const std::uint32_t* red;
  };
  static ChromaContext MakeChroma(const ColourTables& t) {
    // The pointers are borrowed, so the ColourTables must outlive the context.
    return {t.blueFromCbPaired, t.greenFromCbPaired, t.greenFromCrPaired, t.redFromCrPaired};
  }
  // The entry lands in the low two lanes and the upper two are zero.
  ZARN_KERNEL_INLINE static R Pair(const std::uint32_t* table, std::uint8_t i) {
    return _mm_cvtsi32_si64(static_cast<int>(table[i]));
  }
  // Terms of samples k and k + 1 for four pixels: k, k, k + 1, k + 1. For an odd start
  // the lanes move down by one and sample k + 2 fills the top: k, k + 1, k + 1, k + 2.
  ZARN_KERNEL_INLINE static R Spread(const std::uint32_t* table, const std::uint8_t* s, bool odd) {
    const R even = _mm_unpacklo_pi32(Pair(table, s[0]), Pair(table, s[1]));
    // Returning here keeps an even start from reading a third sample.
    if (!odd) return even;
    // With terms A, B, C, even is A A B B from the lowest lane up; the right shift leaves A B B 0,
    // and the left shift keeps one lane of C at the top, giving A B B C.
    return _mm_or_si64(_mm_srli_si64(even, 16), _mm_slli_si64(Pair(table, s[2]), 48));
  }
  ZARN_KERNEL_INLINE static R SpreadGreen(const ChromaContext& k, const std::uint8_t* cb, const std::uint8_t* cr,
                                          bool odd) {
    // Green depends on both chroma samples, so their two contributions are added per sample before
    // the spreading, which then happens once.
    const R a = _mm_add_pi16(Pair(k.greenCb, cb[0]), Pair(k.greenCr, cr[0]));
    const R b = _mm_add_pi16(Pair(k.greenCb, cb[1]), Pair(k.greenCr, cr[1]));
    const R even = _mm_unpacklo_pi32(a, b);
    if (!odd) return even;
    const R c = _mm_add_pi16(Pair(k.greenCb, cb[2]), Pair(k.greenCr, cr[2]));
    return _mm_or_si64(_mm_srli_si64(even, 16), _mm_slli_si64(c, 48));
  }
  ZARN_KERNEL_INLINE static void Chroma(const std::uint8_t* cb, const std::uint8_t* cr, bool odd,
                                        const ChromaContext& k, R& blue, R& green, R& red) {
    blue = Spread(k.blue, cb, odd);
    red = Spread(k.red, cr, odd);
    green = SpreadGreen(k, cb, cr, odd);
  }
};

constexpr VectorKernelTable kTable = MakeKernelTable<V64>();

}  // namespace

const VectorKernelTable* VectorKernels64() { return &kTable; }
// MMX registers share storage with the x87 stack; without this, later x87 instructions can find
// the stack full and produce NaNs.
void EmptyVectorUnit() { _mm_empty(); }

}  // namespace zarn
