// The portable forms of the encoder's kernels, and the table that picks a form for
// this processor.
#include "encoder/video/encoder_kernels.h"

#include <bit>

namespace zarn::encoder {

namespace {

std::uint32_t Sad8x8(const std::uint8_t* a, std::uint32_t aPitch, const std::uint8_t* b, std::uint32_t bPitch) {
  std::uint32_t sum = 0;
  for (int r = 0; r < 8; ++r) {
    for (int c = 0; c < 8; ++c) {
      // Bytes promote to int before the subtraction, so d is signed and spans -255 to 255.
      const int d = a[r * aPitch + c] - b[r * bPitch + c];
      sum += static_cast<std::uint32_t>(d < 0 ? -d : d);
    }
  }
  return sum;
}

void Sad8x8Row(const std::uint8_t* a, std::uint32_t aPitch, const std::uint8_t* b, std::uint32_t bPitch,
               std::uint32_t sads[8]) {
  // Block a stays put while b slides right one byte per k, so this form reads bytes 0 to 14 of
  // each row of b.
  for (int k = 0; k < 8; ++k) sads[k] = Sad8x8(a, aPitch, b + k, bPitch);
}

std::uint32_t Sse8x8(const std::uint8_t* a, std::uint32_t aPitch, const std::uint8_t* b, std::uint32_t bPitch) {
  std::uint32_t sum = 0;
  for (int r = 0; r < 8; ++r) {
    for (int c = 0; c < 8; ++c) {
      const int d = a[r * aPitch + c] - b[r * bPitch + c];
      sum += static_cast<std::uint32_t>(d * d);
    }
  }
  return sum;
}

// The three butterfly stages of an 8-point Hadamard transform, in place.
void Hadamard8(std::int32_t v[8]) {
  // Spans 1, 2 and 4 pair each value with the one span places on; after the last stage v[0] is the
  // sum of all eight inputs.
  for (int span = 1; span < 8; span *= 2) {
    for (int c = 0; c < 8; c += 2 * span) {
      for (int k = c; k < c + span; ++k) {
        const std::int32_t x = v[k], y = v[k + span];
        v[k] = x + y;
        v[k + span] = x - y;
      }
    }
  }
}

std::uint32_t HadamardDetail8x8(const std::uint8_t* a, std::uint32_t aPitch, const std::uint8_t* b,
                                std::uint32_t bPitch, std::int32_t* sum) {
  std::int32_t m[64];
  for (int r = 0; r < 8; ++r) {
    std::int32_t* v = m + 8 * r;
    for (int c = 0; c < 8; ++c) v[c] = a[r * aPitch + c] - (b != nullptr ? b[r * bPitch + c] : 0);
    Hadamard8(v);
  }
  std::uint32_t total = 0;
  for (int c = 0; c < 8; ++c) {
    std::int32_t v[8];
    for (int r = 0; r < 8; ++r) v[r] = m[8 * r + c];
    Hadamard8(v);
    // The first value of column 0 is the plain sum of the block's 64 values or differences; it
    // goes out through sum, and r starts at 1 there to keep it out of total.
    if (c == 0) *sum = v[0];
    for (int r = (c == 0 ? 1 : 0); r < 8; ++r) total += static_cast<std::uint32_t>(v[r] < 0 ? -v[r] : v[r]);
  }
  return total / 4;
}

void ForwardTransform(const std::int16_t in[64], const float forward[8][8], const float forwardTransposed[8][8],
                      float out[64]) {
  // Rows first: mid[r][j] = sum_k in[r][k] F[j][k]; then columns: out[i][j] = sum_r
  // F[i][r] mid[r][j]; each sum from 0, its terms in order.
  float mid[64];
  for (int r = 0; r < 8; ++r) {
    float sum[8] = {};
    for (int k = 0; k < 8; ++k) {
      const float v = static_cast<float>(in[8 * r + k]);
      // Each v feeds all eight sums at once, yet every sum[j] still gains its terms in the order k
      // = 0 to 7. Float addition depends on order, so changing it could break exact agreement with
      // the vector forms.
      for (int j = 0; j < 8; ++j) sum[j] += v * forwardTransposed[k][j];
    }
    for (int j = 0; j < 8; ++j) mid[8 * r + j] = sum[j];
  }
  for (int i = 0; i < 8; ++i) {
    float sum[8] = {};
    for (int r = 0; r < 8; ++r) {
      const float f = forward[i][r];
      for (int j = 0; j < 8; ++j) sum[j] += f * mid[8 * r + j];
    }
    for (int j = 0; j < 8; ++j) out[8 * i + j] = sum[j];
  }
}

void QuantizeLevels(const float transformed[64], const float scale[64], const float weight[64], float lambda,
                    std::int16_t levels[64], std::int8_t width[64], float distortion[64], float zero[64]) {
  for (int p = 1; p < 64; ++p) {
    const float c = transformed[p] * scale[p];
    const float a = c < 0 ? -c : c;
    const float w = weight[p];
    const float z = w * a * a;
    zero[p] = z;
    std::uint32_t best = 0;
    if (a >= 0.5f) {
      // The cheaper of the two whole magnitudes around the value, or zero.
      std::uint32_t low = static_cast<std::uint32_t>(a);
      // The cap keeps low + 1 at 32767 or less, the largest magnitude levels[p] can hold.
      if (low > 32766) low = 32766;
      float bestCost = z;
      for (std::uint32_t m = low; m <= low + 1; ++m) {
        if (m == 0) continue;
        const float e = a - static_cast<float>(m);
        // With a = 3.6, w = 1 and lambda = 0.5, magnitude 3 costs 0.36 + 2.25 = 2.61 and 4 costs
        // 0.16 + 2.75 = 2.91, so 3 wins though 4 is nearer.
        const float cost = w * e * e + lambda * (2.5f + static_cast<float>(std::bit_width(m)));
        // The strict comparison settles ties in favour of zero, then of the smaller magnitude.
        if (cost < bestCost) {
          bestCost = cost;
          best = m;
        }
      }
    }
    // The error is taken again without the lambda term, so distortion[p] equals zero[p] when zero
    // was chosen.
    const float e = a - static_cast<float>(best);
    distortion[p] = w * e * e;
    levels[p] = static_cast<std::int16_t>(c < 0 ? -static_cast<std::int32_t>(best) : static_cast<std::int32_t>(best));
    width[p] = static_cast<std::int8_t>(static_cast<int>(std::bit_width(best)) - 1);
  }
}

void SplitAbove(const std::uint8_t values[64], int threshold, int* count, int* sum) {
  int n = 0, s = 0;
  for (int k = 0; k < 64; ++k) {
    const int above = values[k] > threshold ? 1 : 0;
    n += above;
    s += above * values[k];
  }
  *count = n;
  *sum = s;
}

// The entries are matched to the struct's fields by position; sad8x8 and sse8x8 share a signature,
// so swapping them would still compile.
constexpr EncoderKernels kPortable = {&Sad8x8, &Sad8x8Row, &Sse8x8, &HadamardDetail8x8, &ForwardTransform, &QuantizeLevels,
                                      &SplitAbove};

void FillKernels(EncoderKernels& k, CpuFlags flags) {
  // Copying the whole portable table first gives every pointer a value and clears earlier choices
  // when the table is filled again.
  k = kPortable;
#if defined(ZARN_X86_FORMS)
  // Tiers are cumulative: each fill runs over the one before, and a missing flag ends the climb
  // even if a higher one is set.
  if (!(flags & CpuSse2)) return;
  FillSse2Kernels(k);
  if (!(flags & CpuAvx2)) return;
  FillAvx2Kernels(k);
  if (!(flags & CpuAvx512)) return;
  FillAvx512Kernels(k);
#else
  (void)flags;
#endif
}

}  // namespace

constinit RoutineTable<EncoderKernels> encoderKernels(&FillKernels);

const EncoderKernels& PortableKernels() { return kPortable; }

}  // namespace zarn::encoder
