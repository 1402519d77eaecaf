// The AudioDecoder record and the fixed figures of the block format. Internal to the
// audio decoder and its tests; other areas use audio_decoder.h.
#pragma once
#include <cfloat>
#include <cstdint>

#include "audio/audio_decoder.h"

// Every float operation of the decoder must round to 32 bits (products to 64 where they
// are formed exactly); evaluating in a wider format would change the decoded samples.
#if defined(FLT_EVAL_METHOD) && FLT_EVAL_METHOD != 0
#error "The audio decoder needs float arithmetic evaluated in its own precision (use SSE2)."
#endif

namespace zarn {

inline constexpr std::uint32_t kMaxAudioBlockLength = 4096;
inline constexpr std::uint32_t kMaxAudioOverlap = kMaxAudioBlockLength / 16;

// Edges of the critical bands in Hz; the bands below half the sample rate (times the
// channel count) carry one quantizer each.
inline constexpr std::uint32_t kCriticalBandEdges[kMaxAudioBands] = {
    0,    100,  200,  300,  400,  510,  630,  770,  920,  1080,  1270,  1480,  1720,
    2000, 2320, 2700, 3150, 3700, 4400, 5300, 6400, 7700, 9500, 12000, 15500};

// The transform's tables, built on the first block. tableSizes[0] is the number of
// floats of the complex FFT's table (0 until built), tableSizes[1] that of table C. The
// FFT's table starts at tables[0], table C right after it; together they take N / 2
// floats, so the largest block fills the area. indexScratch is reserved for reordering
// work of the FFT; this FFT reorders on the fly and leaves it zero.
struct FftWorkArea {
  std::int32_t tableSizes[2];
  std::int32_t indexScratch[254];
  float tables[kMaxAudioBlockLength / 2];
};

// One decoder, one Allocate'd block. Everything up to outputBuffer is zeroed at creation.
struct AudioDecoder {
  std::uint32_t blockLength;    // N: interleaved samples one block spans
  float gain;                   // 2 / sqrt(N) as a 32-bit float
  std::uint32_t overlapLength;  // V = N / 16
  std::int16_t* output;         // = outputBuffer
  std::uint32_t firstBlock;     // 1 until the first block has been decoded
  std::uint32_t bandCount;      // 1 to 25
  std::uint32_t bandBoundaries[kMaxAudioBands + 1];  // first bin of each band; [bandCount] = N / 2
  FftWorkArea fftWorkArea;
  std::int16_t overlapTail[kMaxAudioOverlap];     // last V samples of the previous block
  AudioChecks* checks;                            // the checking mode's counts, or null
  std::int16_t outputBuffer[kMaxAudioBlockLength];  // the N samples of the latest block
};

}  // namespace zarn
