// Reading a block: PackedFloat29s, band scales, runs, signs and dequantization.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>
#include <vector>

#include "audio/audio_band_scales.h"
#include "audio/audio_block_reader.h"
#include "audio/audio_decoder.h"
#include "audio/audio_decoder_record.h"
#include "tests/support/audio_block_writer.h"

namespace zarn {
namespace {

using test::AudioBlockContent;
using test::AudioRun;
using test::AudioTrackShape;
using test::PackedFloat29;

// Reads `bytes` as one block of a decoder for rate x channels.
struct ReadResult {
  std::vector<float> c;
  std::size_t bytesUsed;
};
// The decoder is opened just for its block length and band table. The coefficients go into the
// result's own vector, so they stay valid after the decoder is closed.
ReadResult ReadBlock(std::uint32_t rate, std::uint32_t channels,
                     const std::vector<std::uint8_t>& bytes) {
  AudioDecoder* d = OpenAudioDecoder(rate, channels);
  // Filled with -1 so that a coefficient the reader leaves unwritten cannot pass for a zero: runs
  // of width 0 have to store their zeros too.
  ReadResult result{std::vector<float>(d->blockLength, -1.0f), 0};
  AudioBitReader reader(bytes.data(), bytes.size());
  ReadAudioSpectrum(reader, d->blockLength, d->bandCount, d->bandBoundaries, result.c.data());
  result.bytesUsed = reader.BytesUsed();
  CloseAudioDecoder(d);
  return result;
}

// Index 0 has a band scale of 1, so in tests that keep these indexes a coefficient reads back
// equal to its q. Tests write into both vectors by position, which relies on the sizes set here.
AudioBlockContent EmptyBlock(const AudioTrackShape& shape) {
  AudioBlockContent block;
  block.quantizerIndexes.assign(shape.bandCount, 0);
  block.q.assign(shape.blockLength, 0);
  return block;
}

// The value is m x 2^(e - 23), negated when s is 1. For e 22, m 3, s 1 that is -(3 x 2^-1) = -1.5.
TEST(PackedFloat29Test, ValueIsMantissaTimesPowerOfTwo) {
  struct {
    std::uint32_t e, m, s;
    float value;
  } cases[] = {
      {23, 1000, 0, 1000.0f},         {23, 1000, 1, -1000.0f},
      {0, 1, 0, 0x1p-23f},            {0, 0x7FFFFF, 0, 0x7FFFFFp-23f},
      {22, 3, 1, -1.5f},              {23, 0x7FFFFF, 0, 8388607.0f},
      // Exponents past 23 go on doubling.
      {24, 5, 0, 10.0f},              {31, 0x7FFFFF, 1, -0x7FFFFFp8f},
      // A zero mantissa is zero whatever the exponent and sign.
      {0, 0, 1, 0.0f},                {31, 0, 1, 0.0f},
      {17, 0, 0, 0.0f},
  };
  for (const auto& c : cases) {
    test::AudioBitWriter w;
    // Exponent, mantissa, sign: 5 + 23 + 1 = 29 bits. The order of these writes is the order in
    // which the reader takes the fields.
    w.Write(c.e, 5);
    w.Write(c.m, 23);
    w.Write(c.s, 1);
    const std::vector<std::uint8_t> bytes = w.Bytes();
    AudioBitReader r(bytes.data(), bytes.size());
    const float v = ReadPackedFloat29(r);
    // Bits are compared because -0.0f == 0.0f would hold as floats: a zero mantissa with s 1 has
    // to give positive zero.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(v), std::bit_cast<std::uint32_t>(c.value))
        << "e " << c.e << " m " << c.m << " s " << c.s << " gave " << v;
  }
}

TEST(BandScaleTest, EveryIndexIsTheDoublePowerRoundedToFloat) {
  EXPECT_EQ(std::bit_cast<float>(kBandScaleStepBits), 0.0664f);
  // The step is the float nearest 0.0664, widened to double. Using the double 0.0664 instead would
  // shift the exponent at index 255 by about 2.7e-7, enough to change the rounded float.
  EXPECT_EQ(static_cast<double>(0.0664f), 0.066399998962879180908203125);
  for (std::uint32_t u = 0; u < 256; ++u) {
    const double power = std::pow(10.0, u * static_cast<double>(0.0664f));
    ASSERT_EQ(std::bit_cast<std::uint32_t>(BandScale(u)),
              std::bit_cast<std::uint32_t>(static_cast<float>(power)))
        << "index " << u;
  }
  EXPECT_EQ(BandScale(0), 1.0f);
  EXPECT_NEAR(BandScale(255), 8.55e16f, 0.01e16f);
}

TEST(AudioBlockTest, AllZeroRunsLeaveOnlyTheTwoDirectCoefficients) {
  const AudioTrackShape shape = test::AudioTrackShapeFor(44100, 1);
  AudioBlockContent block = EmptyBlock(shape);
  block.c0 = {23, 1000, false};
  // 3 x 2^(20 - 23) = 0.375, negated by the sign.
  block.c1 = {20, 3, true};
  // Index 200 stands for a scale of about 10^13.28, so the test would also show a band scale
  // wrongly applied to the two direct coefficients.
  block.quantizerIndexes.assign(shape.bandCount, 200);
  const std::vector<std::uint8_t> bytes = test::AudioBlockBytes(shape, block);
  const ReadResult r = ReadBlock(44100, 1, bytes);
  EXPECT_EQ(r.c[0], 1000.0f);
  EXPECT_EQ(r.c[1], -0.375f);
  for (std::uint32_t k = 2; k < shape.blockLength; ++k) ASSERT_EQ(r.c[k], 0.0f) << k;
  EXPECT_EQ(r.bytesUsed, bytes.size());
}

TEST(AudioBlockTest, LongRunIsCutAtTheEndOfTheSpectrum) {
  // Runs of 8 up to 102 coefficients before N, then index 15 (512 coefficients) of
  // width 15: only its 102 coefficients are read, and the block ends with them.
  const AudioTrackShape shape = test::AudioTrackShapeFor(22050, 1);  // N = 1024
  const std::uint32_t n = shape.blockLength;
  const std::uint32_t start = n - 102;
  AudioBlockContent block = EmptyBlock(shape);
  // The runs cover 2 to 921: 920 coefficients, or 115 runs of 8, so the long run starts exactly at
  // 922.
  for (std::uint32_t i = 2; i < start; i += 8) block.runs.push_back(AudioRun{-1, 0});
  block.runs.push_back(AudioRun{15, 15});
  for (std::uint32_t k = start; k < n; ++k) {
    // The largest magnitude is 1023 x 31 = 31713, which fits both the 15-bit width and int16_t.
    // Signs alternate, so a sign taken from a neighbour shows.
    block.q[k] = static_cast<std::int16_t>((k % 2 ? -1 : 1) * static_cast<int>(k * 31));
  }
  std::vector<std::uint8_t> bytes = test::AudioBlockBytes(shape, block);
  ASSERT_FALSE(bytes.empty());
  const std::size_t blockBytes = bytes.size();
  bytes.resize(blockBytes + 64, 0xFF);  // the next block's words: not to be read
  const ReadResult r = ReadBlock(22050, 1, bytes);
  // A run read to its full 512 coefficients would go on into the 0xFF words and raise this count.
  EXPECT_EQ(r.bytesUsed, blockBytes);
  for (std::uint32_t k = start; k < n; ++k) ASSERT_EQ(r.c[k], block.q[k]) << k;
  for (std::uint32_t k = 2; k < start; ++k) ASSERT_EQ(r.c[k], 0.0f) << k;
}

TEST(AudioBlockTest, ZeroMagnitudeHasNoSignBit) {
  // Width 3, magnitudes 0 5 0 0 7 0 1 0: three sign bits only. Block 11025 Hz, N = 512.
  const AudioTrackShape shape = test::AudioTrackShapeFor(11025, 1);
  AudioBlockContent block = EmptyBlock(shape);
  const std::int16_t run[8] = {0, -5, 0, 0, 7, 0, -1, 0};
  for (int k = 0; k < 8; ++k) block.q[2 + k] = run[k];
  block.runs.push_back(AudioRun{-1, 3});
  // Starts at coefficient 10 and is cut at 512, so it covers the remaining 502. Width 0 means that
  // its 9 header bits are all it takes.
  block.runs.push_back(AudioRun{15, 0});
  const std::vector<std::uint8_t> bytes = test::AudioBlockBytes(shape, block);
  // 58 + 20 x 8 bands + (5 + 8 x 3 + 3) + 9 bits = 259 bits: 9 words.
  EXPECT_EQ(bytes.size(), 36u);
  const ReadResult r = ReadBlock(11025, 1, bytes);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(r.c[2 + k], run[k]) << k;
  EXPECT_EQ(r.bytesUsed, 36u);
}

TEST(AudioBlockTest, EachBinTakesItsBandsScale) {
  // Stereo 44100 Hz: still 25 indexes; the last band covers bins 719 to 2047.
  const AudioTrackShape shape = test::AudioTrackShapeFor(44100, 2);
  ASSERT_EQ(shape.bandCount, 25u);
  AudioBlockContent block = EmptyBlock(shape);
  // The indexes go up to 240, still within a byte, and differ between bands, so a neighbouring
  // band's scale cannot match.
  for (std::uint32_t b = 0; b < 25; ++b) block.quantizerIndexes[b] = static_cast<std::uint8_t>(b * 10);
  for (std::uint32_t k = 2; k < shape.blockLength; ++k) block.q[k] = k % 3 ? 1 : -1;
  const std::vector<std::uint8_t> bytes = test::AudioBlockBytes(shape, block);
  const ReadResult r = ReadBlock(44100, 2, bytes);
  for (std::uint32_t k = 2; k < shape.blockLength; ++k) {
    // Coefficients 2b and 2b + 1 form bin b and share its scale.
    const std::uint32_t bin = k / 2;
    // The start of the last band is written out instead of taken from the shape: coefficient 1438,
    // in bin 719, is the first to use index 240.
    const std::uint32_t band = bin >= 719 ? 24 : shape.BandOf(k);
    ASSERT_EQ(r.c[k], block.q[k] * BandScale(band * 10)) << "coefficient " << k;
  }
}

TEST(AudioBlockTest, RandomBlocksReadBackAsTheWriterCodedThem) {
  std::mt19937 rng(7);
  for (std::uint32_t rate : {8000u, 22050u, 44100u, 48000u}) {
    for (std::uint32_t channels = 1; channels <= 2; ++channels) {
      const AudioTrackShape shape = test::AudioTrackShapeFor(rate, channels);
      AudioBlockContent block = EmptyBlock(shape);
      block.c0 = {std::uint32_t(rng() % 32), std::uint32_t(rng() & 0x7FFFFF), (rng() & 1) != 0};
      block.c1 = {std::uint32_t(rng() % 32), std::uint32_t(rng() & 0x7FFFFF), (rng() & 1) != 0};
      for (auto& u : block.quantizerIndexes) u = static_cast<std::uint8_t>(rng());
      // Widths vary from run to run: mostly small values, some long zero stretches.
      for (std::uint32_t k = 2; k < shape.blockLength; ++k) {
        // The width changes every 64 coefficients: 0 for k below 64, 1 from 64, 15 from 960, then
        // 0 again from 1024. At 15 bits v is at most 32767, so both v and -v fit int16_t.
        const unsigned width = (k / 64) % 16;
        const int v = width ? static_cast<int>(rng() % (1u << width)) : 0;
        block.q[k] = static_cast<std::int16_t>(rng() & 1 ? -v : v);
      }
      const std::vector<std::uint8_t> bytes = test::AudioBlockBytes(shape, block);
      const ReadResult r = ReadBlock(rate, channels, bytes);
      // The expected spectrum comes from the block's content and not from its bytes, so a wrong
      // field in the stream cannot cancel out.
      const std::vector<double> expected = test::AudioBlockSpectrum(shape, block);
      EXPECT_EQ(r.bytesUsed, bytes.size());
      for (std::uint32_t k = 0; k < shape.blockLength; ++k) {
        // The float is widened and compared exactly, with no tolerance: the scaled products have
        // to match to the last bit.
        ASSERT_EQ(r.c[k], expected[k]) << rate << " x " << channels << " coefficient " << k;
      }
    }
  }
}

}  // namespace
}  // namespace zarn
