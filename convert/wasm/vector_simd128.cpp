// WebAssembly's vector forms, both on its 128-bit vectors: eight 16-bit lanes a step
// (the steps of the 128-bit x86 form), and four (the 64-bit form's steps, for what is
// left of a row; its registers are the low halves). Both compute the chroma terms.
#include <wasm_simd128.h>

#include "convert/vector_forms.h"
#include "convert/vector_kernels.h"

namespace zarn {
namespace {

// What both forms share: the lane operations, which act on the low half alone as well.
struct WasmLanes {
  using R = v128_t;
  using C = int;  // a shift count

  static R Zero() { return wasm_i64x2_const(0, 0); }
  static R Set16(int v) { return wasm_i16x8_splat(static_cast<std::int16_t>(v)); }
  static R Set8(int v) { return wasm_i8x16_splat(static_cast<std::int8_t>(v)); }
  static C Count(int n) { return n; }
  static R Add16(R a, R b) { return wasm_i16x8_add(a, b); }
  static R Sub16(R a, R b) { return wasm_i16x8_sub(a, b); }
  static R Adds16(R a, R b) { return wasm_i16x8_add_sat(a, b); }
  static R Subus16(R a, R b) { return wasm_u16x8_sub_sat(a, b); }
  // The high halves of the 32-bit products.
  static R Mulhi16(R a, R b) {
    return wasm_i16x8_shuffle(wasm_i32x4_extmul_low_i16x8(a, b), wasm_i32x4_extmul_high_i16x8(a, b), 1, 3, 5, 7, 9,
                              11, 13, 15);
  }
  static R Mullo16(R a, R b) { return wasm_i16x8_mul(a, b); }
  static R Or(R a, R b) { return wasm_v128_or(a, b); }
  static R And(R a, R b) { return wasm_v128_and(a, b); }
  static R Xor(R a, R b) { return wasm_v128_xor(a, b); }
  template <int n>
  static R Slli16(R a) { return wasm_i16x8_shl(a, n); }
  template <int n>
  static R Srai16(R a) { return wasm_i16x8_shr(a, n); }
  // Shifts by 16 or more clear the lanes, as the x86 forms do (WebAssembly would take
  // the count modulo 16).
  static R Srl16(R a, C n) { return n >= 16 ? Zero() : wasm_u16x8_shr(a, static_cast<std::uint32_t>(n)); }
  static R Sll16(R a, C n) { return n >= 16 ? Zero() : wasm_i16x8_shl(a, static_cast<std::uint32_t>(n)); }
  static R Load32(const std::uint8_t* p) { return wasm_v128_load32_zero(p); }
  static R Load64(const std::uint8_t* p) { return wasm_v128_load64_zero(p); }
};

struct WasmV128 : WasmLanes {
  static constexpr std::uint32_t kPixels = 8;
  static constexpr std::uint32_t kBytePixels = 16;
  static constexpr bool kPackClamp = true;
  static constexpr bool kHalfStep = false;
  static constexpr bool kBitSelect = false;
  static constexpr bool kBytePermute = false;
  static constexpr bool kEvenOdd = false;
  static R Packus16(R a, R b) { return wasm_u8x16_narrow_i16x8(a, b); }
  static R Unpacklo8(R a, R b) {
    return wasm_i8x16_shuffle(a, b, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
  }
  static R Unpackhi8(R a, R b) {
    return wasm_i8x16_shuffle(a, b, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
  }
  static R Unpacklo16(R a, R b) { return wasm_i16x8_shuffle(a, b, 0, 8, 1, 9, 2, 10, 3, 11); }
  static R Unpackhi16(R a, R b) { return wasm_i16x8_shuffle(a, b, 4, 12, 5, 13, 6, 14, 7, 15); }
  static R Unpacklo32(R a, R b) { return wasm_i32x4_shuffle(a, b, 0, 4, 1, 5); }
  static R Unpackhi32(R a, R b) { return wasm_i32x4_shuffle(a, b, 2, 6, 3, 7); }

  static R LoadLuma(const std::uint8_t* p) { return wasm_u16x8_load8x8(p); }
  static R LoadBytes(const std::uint8_t* p) { return wasm_v128_load(p); }
  static R LoadHalfSplit(const std::uint8_t* p) { return Load64(p); }
  template <int N>
  static void StoreSeq(std::uint8_t* d, const R (&r)[N]) {
    for (int i = 0; i < N; ++i) wasm_v128_store(d + 16 * i, r[i]);
  }

  using ChromaContext = ComputedChromaTerms<WasmV128>;
  static ChromaContext MakeChroma(const ColourTables& t) { return MakeComputedChroma<WasmV128>(t); }
  // Sample values for eight pixels: k, k, k + 1, k + 1, ... or, from an odd column,
  // k, k + 1, k + 1, k + 2, ..., k + 4.
  ZARN_KERNEL_INLINE static R Spread(const std::uint8_t* s, bool odd) {
    const R a = Load32(s);
    return wasm_u16x8_extend_low_u8x16(Unpacklo8(a, odd ? Load32(s + 1) : a));
  }
  ZARN_KERNEL_INLINE static void Chroma(const std::uint8_t* cb, const std::uint8_t* cr, bool odd,
                                        const ChromaContext& k, R& blue, R& green, R& red) {
    ComputeChroma<WasmV128>(Spread(cb, odd), Spread(cr, odd), k, blue, green, red);
  }
  // The terms of two steps from an even column: eight samples, one per lane; doubling
  // the low (high) four lanes gives the first (second) step's pixels.
  static constexpr bool kPairChroma = true;
  ZARN_KERNEL_INLINE static R Samples(const std::uint8_t* s) { return wasm_u16x8_load8x8(s); }
  ZARN_KERNEL_INLINE static void ChromaPair(const std::uint8_t* cb, const std::uint8_t* cr, const ChromaContext& k,
                                            R& blue0, R& green0, R& red0, R& blue1, R& green1, R& red1) {
    ComputedChromaPair<WasmV128>(cb, cr, k, blue0, green0, red0, blue1, green1, red1);
  }
};

// Four pixels a step in the low halves; the high halves are left to whatever they hold.
// It reads and writes exactly what the 64-bit x86 form does.
struct WasmV64 : WasmLanes {
  static constexpr std::uint32_t kPixels = 4;
  static constexpr std::uint32_t kBytePixels = 8;
  static constexpr bool kPackClamp = false;  // limits by the saturating add and subtract
  static constexpr bool kPairChroma = false;
  static constexpr bool kHalfStep = false;
  static constexpr bool kBitSelect = false;
  static constexpr bool kBytePermute = false;
  static constexpr bool kEvenOdd = false;
  static R Unpacklo8(R a, R b) { return wasm_i8x16_shuffle(a, b, 0, 16, 1, 17, 2, 18, 3, 19, 0, 0, 0, 0, 0, 0, 0, 0); }
  static R Unpackhi8(R a, R b) { return wasm_i8x16_shuffle(a, b, 4, 20, 5, 21, 6, 22, 7, 23, 0, 0, 0, 0, 0, 0, 0, 0); }
  static R Unpacklo16(R a, R b) { return wasm_i16x8_shuffle(a, b, 0, 8, 1, 9, 0, 0, 0, 0); }
  static R Unpackhi16(R a, R b) { return wasm_i16x8_shuffle(a, b, 2, 10, 3, 11, 0, 0, 0, 0); }
  static R Unpacklo32(R a, R b) { return wasm_i32x4_shuffle(a, b, 0, 4, 0, 0); }
  static R Unpackhi32(R a, R b) { return wasm_i32x4_shuffle(a, b, 1, 5, 0, 0); }

  static R LoadLuma(const std::uint8_t* p) { return wasm_u16x8_extend_low_u8x16(Load32(p)); }
  static R LoadBytes(const std::uint8_t* p) { return Load64(p); }
  static R LoadHalfSplit(const std::uint8_t* p) { return Load32(p); }
  template <int N>
  static void StoreSeq(std::uint8_t* d, const R (&r)[N]) {
    for (int i = 0; i < N; ++i) wasm_v128_store64_lane(d + 8 * i, r[i], 0);
  }

  using ChromaContext = ComputedChromaTerms<WasmV64>;
  static ChromaContext MakeChroma(const ColourTables& t) { return MakeComputedChroma<WasmV64>(t); }
  // Sample values for four pixels, k, k, k + 1, k + 1 or, from an odd column, k, k + 1,
  // k + 1, k + 2: the samples read one by one, as no more of the row may be there.
  ZARN_KERNEL_INLINE static R Spread(const std::uint8_t* s, bool odd) {
    return odd ? wasm_u16x8_make(s[0], s[1], s[1], s[2], 0, 0, 0, 0) : wasm_u16x8_make(s[0], s[0], s[1], s[1], 0, 0, 0, 0);
  }
  ZARN_KERNEL_INLINE static void Chroma(const std::uint8_t* cb, const std::uint8_t* cr, bool odd,
                                        const ChromaContext& k, R& blue, R& green, R& red) {
    ComputeChroma<WasmV64>(Spread(cb, odd), Spread(cr, odd), k, blue, green, red);
  }
};

constexpr VectorKernelTable kTable64 = MakeKernelTable<WasmV64>();
constexpr VectorKernelTable kTable128 = MakeKernelTable<WasmV128>();

}  // namespace

const VectorKernelTable* VectorKernelsWasm64() { return &kTable64; }
const VectorKernelTable* VectorKernelsWasm128() { return &kTable128; }

}  // namespace zarn
