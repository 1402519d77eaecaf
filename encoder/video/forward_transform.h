// The forward side of the transform blocks: an 8x8 transform that inverts the
// decoder's integer inverse transform, the quantization of its output for a quantizer
// row, and the reconstruction with the decoder's own inverse transform.
//
// The decoder's one-dimensional transform is a scaled inverse cosine transform whose
// input k is weighted by 1 / cos(k pi / 16); its columns are orthogonal with squared
// norms n_k^2. The forward transform here projects on those columns, so coefficient p
// (row i, column j) of a block is (F P F^T)[i][j] * 2^19 / Q[q][p] with F the columns
// divided by their squared norms. A coefficient error e at p costs about
// e^2 * (Q[q][p] n_i n_j / 2^19)^2 in squared pixel error.
#pragma once
#include <cstdint>

namespace zarn::encoder {

struct TransformTables {
  float forward[8][8];           // F[i][r]
  float forwardTransposed[8][8];  // F[i][r] at [r][i]
  // By coded index j (the coefficient at raster position p = kCoefficientPlacement[j]):
  float scale[2][16][64];        // [inter][q][j]: 2^19 / Q[q][p]
  float weight[2][16][64];       // [inter][q][j]: squared pixel error per squared coefficient error
};
const TransformTables& GetTransformTables();

// out = F P F^T of a block of 64 values (pixels or differences, raster order), in
// coded order (out[j] the coefficient at raster position kCoefficientPlacement[j]).
void ForwardTransform(const std::int16_t in[64], float out[64]);

struct Quantized {
  std::int16_t dc = 0;
  std::int16_t coded[64] = {};   // AC in coded order, entry 0 unused
  unsigned levels = 0;
  float distortion = 0;          // estimated squared error of the block
  std::uint32_t acBits = 0;      // the coefficient bits and the 4-bit quantizer
};

// Quantizes a transformed block for quantizer row q (inter: the inter table and a
// signed DC within -1023..1023; otherwise a DC within 0..2047), choosing each level
// by distortion + lambda x an estimate of its bits, and counts the exact bits.
void QuantizeBlock(const float transformed[64], bool inter, unsigned q, float lambda, Quantized& out);

// The decoder's reconstruction of a quantized block: intra into dst, inter as the
// prediction (8x8, rows of 8) plus the transform result; doubled intra as 2x2 squares
// into a 16x16 area.
void ReconstructIntra(const Quantized& block, unsigned q, std::uint8_t* dst, std::uint32_t pitch);
void ReconstructInter(const Quantized& block, unsigned q, const std::uint8_t prediction[64], std::uint8_t* dst,
                      std::uint32_t pitch);

// The quantizer whose step suits lambda best (where lambda is about 0.2 step^2 at the
// DC), for a first guess of the block's quantizer.
unsigned QuantizerForLambda(float lambda);

}  // namespace zarn::encoder
