/*
 * Builds coded audio blocks from spectra and computes the samples a decoder should make of them. A
 * shape derived from rate and channels fixes the block length and bands; quantizing turns a
 * spectrum into block content, and the writer packs that content into bits. On the other path, the
 * content is expanded back to a spectrum, transformed by direct summation, rounded to 16 bits and
 * cross-faded between blocks. Both paths must use the same shape and the same float band scales,
 * or the comparison means nothing.
 */
#include "tests/support/audio_block_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zarn::test {

namespace {

constexpr std::uint32_t kBandEdges[25] = {0,    100,  200,  300,  400,  510,  630,  770,  920,
                                          1080, 1270, 1480, 1720, 2000, 2320, 2700, 3150, 3700,
                                          4400, 5300, 6400, 7700, 9500, 12000, 15500};
// Run lengths in units of 8 coefficients, so the table spans 16 to 512.
constexpr std::uint32_t kRunUnits[16] = {2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 32, 64};
constexpr double kPi = 3.14159265358979323846;

// Rounds to a float through memory, so that a wider evaluation format cannot keep
// extra bits.
float ToFloat(double value) {
  volatile float rounded = static_cast<float>(value);
  return rounded;
}

// Bits needed for a magnitude: 0 gives 0, 5 gives 3, 32767 gives 15.
std::uint32_t WidthOf(std::uint32_t magnitude) {
  std::uint32_t width = 0;
  while (magnitude >> width) ++width;
  return width;
}

}  // namespace

// Two coefficients share a bin, hence k / 2. The scan stops at the last band, so a bin past the
// final boundary would still get a valid index.
std::uint32_t AudioTrackShape::BandOf(std::uint32_t k) const {
  std::uint32_t band = 0;
  while (band + 1 < bandCount && bandBoundaries[band + 1] <= k / 2) ++band;
  return band;
}

// For 11025 Hz mono the block length is 512, the overlap 32 and half is 5513. Edge 100 lands on
// bin 100 x 256 / 5513 = 4, and the 20 edges below 5513 give 20 bands, closed by boundary 256.
AudioTrackShape AudioTrackShapeFor(std::uint32_t rate, std::uint32_t channels) {
  AudioTrackShape shape;
  const std::uint32_t base = rate >= 44100 ? 2048 : rate >= 22050 ? 1024 : 512;
  shape.blockLength = base * channels;
  shape.overlapLength = shape.blockLength / 16;
  const std::uint64_t half = (std::uint64_t{rate} * channels + 1) / 2;
  for (std::uint32_t edge : kBandEdges) {
    if (edge >= half) break;
    std::uint64_t bin = std::uint64_t{edge} * (shape.blockLength / 2) / half;
    // Bin 0 holds c[0] and c[1], which are coded apart, so the first band starts at bin 1.
    shape.bandBoundaries.push_back(bin == 0 ? 1 : static_cast<std::uint32_t>(bin));
  }
  shape.bandCount = static_cast<std::uint32_t>(shape.bandBoundaries.size());
  shape.bandBoundaries.push_back(shape.blockLength / 2);
  return shape;
}

float AudioBandScale(std::uint32_t index) {
  // The constant is a float widened to double; writing 0.0664 directly would change the low bits
  // of the scales.
  const double step = static_cast<double>(0.0664f);
  return ToFloat(std::pow(10.0, index * step));
}

// Bits go in lowest first and may straddle two words. Writing 1 in 1 bit and then 5 in 4 bits
// leaves 01011 binary, or 11, in the first word.
void AudioBitWriter::Write(std::uint32_t value, unsigned width) {
  for (unsigned i = 0; i < width; ++i, ++bitCount_) {
    if (bitCount_ % 32 == 0) words_.push_back(0);
    if ((value >> i) & 1) words_.back() |= 1u << (bitCount_ % 32);
  }
}

std::vector<std::uint8_t> AudioBitWriter::Bytes() const {
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t word : words_) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
  }
  return bytes;
}

double PackedFloat29::Value() const {
  const double magnitude = std::ldexp(static_cast<double>(mantissa), static_cast<int>(exponent) - 23);
  return negative ? -magnitude : magnitude;
}

bool ExactPackedFloat29(double value, PackedFloat29* code) {
  *code = PackedFloat29{};
  if (value == 0) return true;
  code->negative = value < 0;
  const double magnitude = std::fabs(value);
  // The largest exponent whose mantissa still fits keeps the most bits.
  for (int e = 31; e >= 0; --e) {
    const double m = std::ldexp(magnitude, 23 - e);
    if (m < 8388608.0 && m == std::floor(m)) {
      code->exponent = static_cast<std::uint32_t>(e);
      code->mantissa = static_cast<std::uint32_t>(m);
      return true;
    }
    // The mantissa doubles with each step down, so once it is too large no smaller exponent can
    // fit.
    if (m >= 8388608.0) return false;
  }
  return false;
}

std::uint32_t AudioRun::Length() const {
  return lengthIndex < 0 ? 8 : 8 * kRunUnits[lengthIndex & 15];
}

// Each pass fixes one run at i, then continues behind it; earlier choices are not revisited.
// Sixteen zeros show the trade: a short run costs 5 / 8 = 0.625 bits per coefficient, a run of 16
// costs 9 / 16 = 0.5625.
std::vector<AudioRun> ChooseAudioRuns(std::span<const std::int16_t> q) {
  std::vector<AudioRun> runs;
  const auto n = static_cast<std::uint32_t>(q.size());
  std::uint32_t i = 2;
  while (i < n) {
    // Candidates in increasing length: the short run, then the table's lengths. Their
    // cost per coefficient is (header + width x coefficients + sign bits) / coefficients.
    AudioRun best;
    double bestCost = 1e300;
    // These carry over from one candidate to the next: each longer run contains the shorter one,
    // so only the added coefficients need measuring.
    std::uint32_t covered = i, width = 0, nonZero = 0;
    for (int index = -1; index < 16; ++index) {
      const AudioRun candidate{index, 0};
      const std::uint32_t end = std::min(n, i + candidate.Length());
      for (; covered < end; ++covered) {
        const auto magnitude = static_cast<std::uint32_t>(std::abs(q[covered]));
        width = std::max(width, WidthOf(magnitude));
        nonZero += magnitude != 0;
      }
      // One flag bit and four width bits, plus four index bits for a table length.
      const double header = index < 0 ? 5 : 9;
      const double cost = (header + (width ? width * (end - i) + nonZero : 0)) / (end - i);
      // On equal cost the longer run wins.
      if (cost <= bestCost) {
        bestCost = cost;
        best = AudioRun{index, width};
      }
      // Longer candidates would cover the same coefficients with no smaller header.
      if (end == n) break;
    }
    runs.push_back(best);
    i = std::min(n, i + best.Length());
  }
  return runs;
}

// Works in two passes over the runs, the first only checking. A q of -32768 is refused, since its
// magnitude needs 16 bits and a width holds at most 15.
bool WriteAudioBlock(const AudioTrackShape& shape, const AudioBlockContent& block,
                     AudioBitWriter& writer) {
  const std::uint32_t n = shape.blockLength;
  if (block.q.size() != n || block.quantizerIndexes.size() != shape.bandCount) return false;
  const std::vector<AudioRun> runs =
      block.runs.empty() ? ChooseAudioRuns(block.q) : block.runs;

  // Check before writing, so that a bad content leaves the writer as it was.
  std::uint32_t i = 2;
  for (const AudioRun& run : runs) {
    // A run that would start at or past the end is an error, though the last run may reach beyond
    // it.
    if (i >= n || run.width > 15 || run.lengthIndex > 15) return false;
    const std::uint32_t end = std::min(n, i + run.Length());
    for (; i < end; ++i) {
      const auto magnitude = static_cast<std::uint32_t>(std::abs(block.q[i]));
      if (magnitude > 32767 || WidthOf(magnitude) > run.width) return false;
    }
  }
  if (i < n) return false;

  for (const PackedFloat29* c : {&block.c0, &block.c1}) {
    writer.Write(c->exponent, 5);
    writer.Write(c->mantissa, 23);
    writer.Write(c->negative ? 1 : 0, 1);
  }
  for (std::uint8_t index : block.quantizerIndexes) writer.Write(index, 8);
  i = 2;
  for (const AudioRun& run : runs) {
    if (run.lengthIndex < 0) {
      writer.Write(0, 1);
    } else {
      writer.Write(1, 1);
      writer.Write(static_cast<std::uint32_t>(run.lengthIndex), 4);
    }
    writer.Write(run.width, 4);
    const std::uint32_t end = std::min(n, i + run.Length());
    for (; i < end; ++i) {
      // A zero-width run writes no coefficient bits, but i must still move past it.
      if (run.width == 0) continue;
      const auto magnitude = static_cast<std::uint32_t>(std::abs(block.q[i]));
      writer.Write(magnitude, run.width);
      // A sign follows only a nonzero magnitude: at width 3, -5 is written as 5 in three bits and
      // then a 1, while 0 takes three bits alone.
      if (magnitude != 0) writer.Write(block.q[i] < 0 ? 1 : 0, 1);
    }
  }
  return true;
}

std::vector<std::uint8_t> AudioBlockBytes(const AudioTrackShape& shape,
                                          const AudioBlockContent& block) {
  AudioBitWriter writer;
  if (!WriteAudioBlock(shape, block, writer)) return {};
  return writer.Bytes();
}

// Expects content that matches the shape, as sizes are not checked here.
std::vector<double> AudioBlockSpectrum(const AudioTrackShape& shape,
                                       const AudioBlockContent& block) {
  std::vector<double> c(shape.blockLength, 0.0);
  c[0] = block.c0.Value();
  c[1] = block.c1.Value();
  for (std::uint32_t k = 2; k < shape.blockLength; ++k) {
    const float scale = AudioBandScale(block.quantizerIndexes[shape.BandOf(k)]);
    c[k] = ToFloat(static_cast<double>(block.q[k]) * scale);
  }
  return c;
}

AudioBlockContent QuantizeAudioSpectrum(const AudioTrackShape& shape,
                                        std::span<const double> spectrum,
                                        std::int32_t maxMagnitude) {
  AudioBlockContent block;
  const std::uint32_t n = shape.blockLength;
  for (int k = 0; k < 2; ++k) {
    // Round to 23 significant bits at the exponent the value needs.
    const double v = spectrum[k];
    int e = 0;
    std::frexp(v, &e);  // |v| in [2^(e-1), 2^e)
    // Magnitudes below 1 stay at exponent 0 and lose low bits; those of 2^31 and more saturate.
    // For 5, frexp gives 3, the unit is 2^-20 and the mantissa 5242880.
    const int exponent = std::clamp(e, 0, 31);
    const double unit = std::ldexp(1.0, exponent - 23);
    // Rounding up can reach 2^23, one more than the field holds, hence the cap.
    double m = std::min(std::round(std::fabs(v) / unit), 8388607.0);
    PackedFloat29 code{static_cast<std::uint32_t>(exponent), static_cast<std::uint32_t>(m),
                       v < 0};
    (k == 0 ? block.c0 : block.c1) = code;
  }
  block.q.assign(n, 0);
  for (std::uint32_t b = 0; b < shape.bandCount; ++b) {
    // Boundaries count bins, so doubling gives coefficient positions; together the bands cover 2
    // to N - 1.
    const std::uint32_t from = 2 * shape.bandBoundaries[b], to = 2 * shape.bandBoundaries[b + 1];
    double peak = 0;
    // The band's peak decides its index. With a limit of 32767, a peak of 50000 gives about 42900,
    // 36800 and 31600 at indexes 1, 2 and 3, so 3 is taken.
    for (std::uint32_t k = from; k < to; ++k) peak = std::max(peak, std::fabs(spectrum[k]));
    std::uint32_t index = 0;
    while (index < 255 && std::round(peak / AudioBandScale(index)) > maxMagnitude) ++index;
    block.quantizerIndexes.push_back(static_cast<std::uint8_t>(index));
    const double scale = AudioBandScale(index);
    for (std::uint32_t k = from; k < to; ++k) {
      // The search ends at index 255 even if the peak is still too large. The clamp then applies,
      // at -32767 because -32768 cannot be coded.
      const double v = std::clamp(std::round(spectrum[k] / scale), -32767.0, 32767.0);
      block.q[k] = static_cast<std::int16_t>(v);
    }
  }
  return block;
}

std::vector<double> DirectInverseTransform(std::span<const double> spectrum) {
  const auto n = static_cast<std::uint32_t>(spectrum.size());
  // cos and sin of 2 pi m / N for every residue m, so each term is a table look-up.
  std::vector<double> cosines(n), sines(n);
  for (std::uint32_t m = 0; m < n; ++m) {
    cosines[m] = std::cos(2 * kPi * m / n);
    sines[m] = std::sin(2 * kPi * m / n);
  }
  std::vector<double> x(n);
  for (std::uint32_t t = 0; t < n; ++t) {
    double sum = (spectrum[0] + (t % 2 ? -spectrum[1] : spectrum[1])) / 2;
    for (std::uint32_t j = 1; j < n / 2; ++j) {
      // The angle repeats every N steps, so the remainder picks the table entry; the 64-bit
      // product cannot wrap before it is reduced.
      const std::uint32_t m = static_cast<std::uint32_t>((std::uint64_t{j} * t) % n);
      sum += spectrum[2 * j] * cosines[m] + spectrum[2 * j + 1] * sines[m];
    }
    x[t] = sum;
  }
  return x;
}

std::int16_t AudioSampleFrom(double x, std::uint32_t blockLength) {
  const float gain = ToFloat(2.0 / std::sqrt(static_cast<double>(blockLength)));
  const double y = x * gain;
  // A NaN would pass through the clamp, and converting it to an integer is undefined.
  if (std::isnan(y)) return 0;
  // Ties go to even under the default rounding mode: N = 1024 has gain 0.0625, so x = 40 gives 2.5
  // and the sample 2.
  const double r = std::nearbyint(y);
  return static_cast<std::int16_t>(std::clamp(r, -32768.0, 32767.0));
}

std::vector<std::int16_t> ExpectedAudioSamples(const AudioTrackShape& shape,
                                               std::span<const std::vector<double>> spectra) {
  const std::uint32_t n = shape.blockLength, v = shape.overlapLength;
  std::vector<std::int16_t> pcm, tail(v);
  bool first = true;
  for (const std::vector<double>& spectrum : spectra) {
    std::vector<double> x = DirectInverseTransform(spectrum);
    std::vector<std::int16_t> block(n);
    for (std::uint32_t t = 0; t < n; ++t) block[t] = AudioSampleFrom(x[t], n);
    if (!first) {
      for (std::uint32_t t = 0; t < v; ++t) {
        // The weight moves from the old tail to the new block, starting wholly on the tail. With V
        // = 32 and t = 8, tail 100 and block 201 mix to 125.25, floored to 125; negative mixes
        // round down too.
        const double mixed = (tail[t] * double(v - t) + block[t] * double(t)) / v;
        block[t] = static_cast<std::int16_t>(std::floor(mixed));
      }
    }
    first = false;
    // The last V samples are held back to be mixed into the next block, so those of the final
    // block are not output.
    std::copy(block.end() - v, block.end(), tail.begin());
    pcm.insert(pcm.end(), block.begin(), block.end() - v);
  }
  return pcm;
}

}  // namespace zarn::test
