// Test-side writer of coded audio blocks: the bit layout the audio decoder reads, made
// from quantized coefficients. Kept independent of the decoder's own code so that tests
// check one against the other.
//
// A block codes one spectrum of N values (N = the track's block length): c[0] and c[1]
// as PackedFloat29s, one 8-bit quantizer index per band, then the quantized
// coefficients q[2..N-1] in runs, each with one bit width. The spectrum the decoder
// rebuilds is c[k] = q[k] x BandScale(index of k's band) for k >= 2.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

namespace zarn::test {

// Layout figures of a track, derived from its rate and channel count.
struct AudioTrackShape {
  std::uint32_t blockLength = 0;    // N
  std::uint32_t overlapLength = 0;  // V = N / 16
  std::uint32_t bandCount = 0;
  std::vector<std::uint32_t> bandBoundaries;  // bandCount + 1 entries, last = N / 2

  std::uint32_t BlockBytes() const { return 2 * (blockLength - overlapLength); }
  // Band of coefficient k (2 <= k < N): the band holding bin k / 2.
  std::uint32_t BandOf(std::uint32_t k) const;
};
AudioTrackShape AudioTrackShapeFor(std::uint32_t rate, std::uint32_t channels);

// The band scale for quantizer index u: 10^(u x 0.0664f) in double precision, as a float.
float AudioBandScale(std::uint32_t index);

// Bits appended to 32-bit little-endian words, each filled from its lowest bit.
class AudioBitWriter {
 public:
  void Write(std::uint32_t value, unsigned width);  // 0..32 bits, value's low bits
  std::uint64_t BitCount() const { return bitCount_; }
  // The words so far as bytes, the last one padded with zero bits.
  std::vector<std::uint8_t> Bytes() const;

 private:
  std::vector<std::uint32_t> words_;
  std::uint64_t bitCount_ = 0;
};

// A PackedFloat29: value = mantissa x 2^(exponent - 23), negated when `negative`.
struct PackedFloat29 {
  std::uint32_t exponent = 0;  // 5 bits
  std::uint32_t mantissa = 0;  // 23 bits
  bool negative = false;
  double Value() const;
};
// The exact code for `value` (0, or a magnitude m x 2^(e - 23) with m < 2^23, e < 32).
// Returns false when the value has no exact code.
bool ExactPackedFloat29(double value, PackedFloat29* code);

// One run of coefficients. `lengthIndex` < 0 is the short run of 8 (flag bit 0);
// 0..15 picks 8 x RunLengthTable[lengthIndex] (flag bit 1, then the 4-bit index).
struct AudioRun {
  int lengthIndex = -1;
  std::uint32_t width = 0;  // 0..15; 0 = all zero, nothing more coded
  std::uint32_t Length() const;
};

struct AudioBlockContent {
  PackedFloat29 c0;
  PackedFloat29 c1;
  std::vector<std::uint8_t> quantizerIndexes;  // one per band
  std::vector<std::int16_t> q;                 // N entries; q[0] and q[1] unused
  // Runs to code, in order, covering 2..N-1 (the last one may reach past N). Empty:
  // the writer chooses them.
  std::vector<AudioRun> runs;
};

// Chooses runs for q[2..N-1]: each run with the smallest width its magnitudes need,
// the run lengths picked greedily for the fewest bits per coefficient.
std::vector<AudioRun> ChooseAudioRuns(std::span<const std::int16_t> q);

// Appends one block. Every magnitude must fit its run's width (|q| < 2^width, and
// |q| <= 32767); returns false and writes nothing otherwise or when the shape and the
// content disagree.
bool WriteAudioBlock(const AudioTrackShape& shape, const AudioBlockContent& block,
                     AudioBitWriter& writer);
std::vector<std::uint8_t> AudioBlockBytes(const AudioTrackShape& shape,
                                          const AudioBlockContent& block);

// The spectrum the decoder should rebuild from `block`, in double precision from the
// same float products: c[0], c[1] exact, c[k] = float(q[k] x scale of its band).
std::vector<double> AudioBlockSpectrum(const AudioTrackShape& shape,
                                       const AudioBlockContent& block);

// Quantizes a spectrum of N values (packed as the block codes it) into a block: c[0] and
// c[1] are rounded to the nearest exactly coded value; per band, the smallest quantizer
// index whose scale keeps every |c[k] / scale| within `maxMagnitude`, then
// q = round(c / scale).
AudioBlockContent QuantizeAudioSpectrum(const AudioTrackShape& shape,
                                        std::span<const double> spectrum,
                                        std::int32_t maxMagnitude = 32767);

// Samples of the inverse transform of a packed spectrum, summed directly in double
// precision: x[n] = (c[0] + c[1] (-1)^n) / 2 + sum for 1 <= j < N/2 of
// c[2j] cos(2 pi j n / N) + c[2j+1] sin(2 pi j n / N).
std::vector<double> DirectInverseTransform(std::span<const double> spectrum);

// A 16-bit sample from a transform value: x x gain (gain the float 2 / sqrt N), rounded to
// nearest with ties to even, clamped.
std::int16_t AudioSampleFrom(double x, std::uint32_t blockLength);

// The PCM the decoder should produce for consecutive blocks (their spectra given), with
// cross-fades and the first block output as it is: N - V samples per block.
std::vector<std::int16_t> ExpectedAudioSamples(const AudioTrackShape& shape,
                                               std::span<const std::vector<double>> spectra);

}  // namespace zarn::test
