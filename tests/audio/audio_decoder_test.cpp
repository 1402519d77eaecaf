// Whole blocks and packets through the public interface: first block, cross-fades,
// round trips against an independent evaluation, packets and damaged input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "audio/audio_decoder.h"
#include "tests/support/audio_block_writer.h"
#include "tests/support/cpu_tiers.h"

namespace zarn {
namespace {

using test::AudioBlockContent;
using test::AudioTrackShape;

// Lets a unique_ptr close the decoder on every way out of a test, including the early return of a
// failed ASSERT.
struct DecoderCloser {
  void operator()(AudioDecoder* d) const { CloseAudioDecoder(d); }
};
using DecoderPtr = std::unique_ptr<AudioDecoder, DecoderCloser>;

// A decoder carries the tail of its last block into the next one, so tests that need a first block
// without a fade open a new one.
DecoderPtr Open(std::uint32_t rate, std::uint32_t channels) {
  return DecoderPtr(OpenAudioDecoder(rate, channels));
}

// Index 0 for each band and q all zero: whatever a test then puts in c0, c1 or q is the whole
// signal.
AudioBlockContent SilentBlock(const AudioTrackShape& shape) {
  AudioBlockContent block;
  block.quantizerIndexes.assign(shape.bandCount, 0);
  block.q.assign(shape.blockLength, 0);
  return block;
}

// Decodes a whole packet the way the frame decoder consumes one, collecting its PCM.
std::vector<std::int16_t> DecodePacket(AudioDecoder* d, const std::vector<std::uint8_t>& part,
                                       int* blocks = nullptr) {
  std::vector<std::int16_t> pcm;
  AudioPacket packet;
  // A rejected part yields no samples and leaves *blocks as the caller set it.
  if (!ReadAudioPacket(part.data(), static_cast<std::uint32_t>(part.size()), &packet)) return pcm;
  const std::uint8_t* at = packet.blocks;
  std::uint32_t remaining = packet.pcmBytes;
  const std::int16_t* samples = nullptr;
  std::uint32_t bytes = 0;
  int count = 0;
  // Ends when the packet's PCM count is paid or when no block can be decoded at the position. The
  // same variable is passed as start and as next, so each call moves it on.
  while (remaining > 0 && DecodeAudioBlock(d, at, packet.end, &samples, &bytes, &at)) {
    // Trimmed before the subtraction, since remaining is unsigned and would wrap. With 3841 bytes
    // owed and blocks of 3840, the second block is decoded for 1 byte, which the division below
    // turns into no samples.
    bytes = std::min(bytes, remaining);
    remaining -= bytes;
    pcm.insert(pcm.end(), samples, samples + bytes / 2);
    ++count;
  }
  if (blocks) *blocks = count;
  return pcm;
}

// The count is stored lowest byte first, and the blocks follow with no padding between them, as
// each already ends on a whole 32-bit word.
std::vector<std::uint8_t> Packet(std::uint32_t pcmBytes,
                                 const std::vector<std::vector<std::uint8_t>>& blocks) {
  std::vector<std::uint8_t> part(4);
  for (int i = 0; i < 4; ++i) part[i] = static_cast<std::uint8_t>(pcmBytes >> (8 * i));
  for (const auto& b : blocks) part.insert(part.end(), b.begin(), b.end());
  return part;
}

TEST(AudioDecoderTest, FirstBlockIsOutputWithoutCrossFade) {
  const AudioTrackShape shape = test::AudioTrackShapeFor(44100, 1);
  AudioBlockContent block = SilentBlock(shape);
  block.c0 = {23, 1000, false};  // 1000: every x[n] is 500, every sample 22
  const std::vector<std::uint8_t> bytes = test::AudioBlockBytes(shape, block);

  DecoderPtr d = Open(44100, 1);
  const std::int16_t* samples = nullptr;
  std::uint32_t byteCount = 0;
  const std::uint8_t* next = nullptr;
  ASSERT_EQ(DecodeAudioBlock(d.get(), bytes.data(), bytes.data() + bytes.size(), &samples,
                             &byteCount, &next),
            1u);
  // 1920 samples of 2 bytes: the block's 2048 samples less the last 128, which are held back for
  // the fade into the next block.
  EXPECT_EQ(byteCount, 3840u);
  EXPECT_EQ(next, bytes.data() + bytes.size());
  ASSERT_NE(samples, nullptr);
  // Runs over all 2048 samples, so the held-back tail is checked as well as the 1920 that count as
  // output. Each is 500 x 2 / sqrt(2048) = 22.1, stored as 22.
  for (std::uint32_t n = 0; n < 2048; ++n) ASSERT_EQ(samples[n], 22) << n;

  // The next block, all -22, fades in from the kept tail of 22s.
  block.c0.negative = true;
  const std::vector<std::uint8_t> second = test::AudioBlockBytes(shape, block);
  ASSERT_EQ(DecodeAudioBlock(d.get(), second.data(), second.data() + second.size(), &samples,
                             nullptr, nullptr),
            1u);
  for (int i = 0; i < 128; ++i) {
    // The old tail's weight falls from 128 to 1 while the new block's rises from 0 to 127. The
    // result is floored, not truncated: at i = 65 the sum is 22 x 63 - 22 x 65 = -44, and -44 /
    // 128 becomes -1, not 0.
    const int expected = static_cast<int>(std::floor((22.0 * (128 - i) - 22.0 * i) / 128));
    ASSERT_EQ(samples[i], expected) << i;
  }
  // Past the fade the new block stands alone. Here -22.1 is stored as -22, so the floor belongs to
  // the fade and not to the conversion from float.
  for (int i = 128; i < 1920; ++i) ASSERT_EQ(samples[i], -22) << i;
}

TEST(AudioDecoderTest, HighestFrequencyAlternates) {
  const AudioTrackShape shape = test::AudioTrackShapeFor(44100, 1);
  AudioBlockContent block = SilentBlock(shape);
  // c1 is the highest frequency's single coefficient: it adds 500 to even samples and takes 500
  // from odd ones, which scale to 22 and -22.
  block.c1 = {23, 1000, false};
  const std::vector<std::uint8_t> bytes = test::AudioBlockBytes(shape, block);
  DecoderPtr d = Open(44100, 1);
  const std::int16_t* samples = nullptr;
  ASSERT_EQ(DecodeAudioBlock(d.get(), bytes.data(), bytes.data() + bytes.size(), &samples,
                             nullptr, nullptr),
            1u);
  for (int n = 0; n < 2048; ++n) ASSERT_EQ(samples[n], n % 2 ? -22 : 22) << n;
}

// A spectrum with a few strong tones, a weaker spread of noise and nothing above a cut
// frequency, scaled so that the samples reach about `peak`.
std::vector<double> ToneSpectrum(const AudioTrackShape& shape, std::mt19937& rng,
                                 double peak) {
  const std::uint32_t n = shape.blockLength;
  // Undoes the output scale of 2 / sqrt(n), then divides by 4 because four tones may add up. For n
  // 2048 and peak 20000 that is 20000 x 22.63 / 4, about 113137.
  const double amplitude = peak / (2.0 / std::sqrt(static_cast<double>(n))) / 4;
  std::vector<double> c(n, 0.0);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int tone = 0; tone < 4; ++tone) {
    // The highest bin is n / 8 + 2, so 2 * bin + 1 stays far below n. Starting at 3 keeps the
    // tones clear of c[0] and c[1]. Two tones may draw the same bin, and then the later one
    // replaces the earlier.
    const std::uint32_t bin = 3 + rng() % (n / 8);
    c[2 * bin] = amplitude * unit(rng);
    c[2 * bin + 1] = amplitude * unit(rng);
  }
  // Added on top of the tones, so it has to come after the assignments above. The top quarter
  // stays zero, which leaves a long stretch for zero runs.
  for (std::uint32_t k = 2; k < n * 3 / 4; ++k) c[k] += amplitude * 0.01 * unit(rng);
  // The two direct coefficients lie outside the noise loop and get their own, smaller levels.
  c[0] = amplitude * 0.1 * unit(rng);
  c[1] = amplitude * 0.001 * unit(rng);
  return c;
}

struct RoundTripCase {
  std::uint32_t rate, channels;
  double peak;  // 40000 drives some samples into clamping
};

class AudioRoundTripTest : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(AudioRoundTripTest, DecodedSamplesMatchTheDirectEvaluation) {
  const RoundTripCase& rc = GetParam();
  const AudioTrackShape shape = test::AudioTrackShapeFor(rc.rate, rc.channels);
  // Seeded from the case itself, so each case has its own signal and repeats it on every run,
  // whatever other tests ran before.
  std::mt19937 rng(rc.rate + rc.channels);
  std::vector<std::vector<double>> spectra;
  std::vector<std::vector<std::uint8_t>> blocks;
  for (int b = 0; b < 3; ++b) {
    const AudioBlockContent block =
        test::QuantizeAudioSpectrum(shape, ToneSpectrum(shape, rng, rc.peak), 4000);
    blocks.push_back(test::AudioBlockBytes(shape, block));
    ASSERT_FALSE(blocks.back().empty());
    // Taken from the quantized block, not from the tone spectrum: quantizing loses precision, and
    // the decoder can only reproduce what was coded.
    spectra.push_back(test::AudioBlockSpectrum(shape, block));
  }
  // All three spectra go in together because each block after the first fades in from the one
  // before it.
  const std::vector<std::int16_t> expected = test::ExpectedAudioSamples(shape, spectra);

  // All three blocks in one packet, with P owing a little less than they yield.
  DecoderPtr d = Open(rc.rate, rc.channels);
  // Three samples short of three full blocks, so the third block must still be decoded and then
  // trimmed. For 44100 Hz mono this is 11520 - 6 = 11514 bytes, or 5757 samples.
  const std::uint32_t pcmBytes = 3 * shape.BlockBytes() - 6;
  int count = 0;
  const std::vector<std::int16_t> pcm = DecodePacket(d.get(), Packet(pcmBytes, blocks), &count);
  EXPECT_EQ(count, 3);
  ASSERT_EQ(pcm.size(), pcmBytes / 2);
  for (std::size_t i = 0; i < pcm.size(); ++i) {
    // One step of difference is allowed, as the two evaluations may round a value near a boundary
    // differently. The subtraction is done in int, so it cannot overflow.
    ASSERT_LE(std::abs(pcm[i] - expected[i]), 1) << "sample " << i;
  }
}

// The cases mix mono and stereo over five rates and several levels. A peak of 40000 is beyond the
// 32767 that a sample can hold.
INSTANTIATE_TEST_SUITE_P(Signals, AudioRoundTripTest,
                         ::testing::Values(RoundTripCase{44100, 1, 20000},
                                           RoundTripCase{44100, 2, 30000},
                                           RoundTripCase{22050, 1, 40000},
                                           RoundTripCase{11025, 2, 10000},
                                           RoundTripCase{8000, 1, 1000}));

TEST(AudioPacketTest, PcmCountDecidesHowManyBlocksAreDecoded) {
  const AudioTrackShape shape = test::AudioTrackShapeFor(44100, 1);
  AudioBlockContent block = SilentBlock(shape);
  block.c0 = {23, 1000, false};
  const std::vector<std::uint8_t> one = test::AudioBlockBytes(shape, block);
  const std::vector<std::vector<std::uint8_t>> three = {one, one, one};
  // Each block yields 3840 bytes and the count is rounded up to whole blocks: 100 bytes need one
  // block but give 50 samples, and 3841 need two but give 1920, as the odd byte is dropped.
  struct {
    std::uint32_t pcmBytes;
    int blocks;
    std::size_t samples;
  } cases[] = {{7680, 2, 3840}, {3840, 1, 1920}, {100, 1, 50}, {3841, 2, 1920},
               {0, 0, 0},       {11520, 3, 5760},
               // More than the bytes hold: decoding stops at the end of the packet.
               {1000000, 3, 5760}};
  for (const auto& c : cases) {
    DecoderPtr d = Open(44100, 1);
    int count = 0;
    const std::vector<std::int16_t> pcm = DecodePacket(d.get(), Packet(c.pcmBytes, three), &count);
    EXPECT_EQ(count, c.blocks) << "P " << c.pcmBytes;
    EXPECT_EQ(pcm.size(), c.samples) << "P " << c.pcmBytes;
  }
}

TEST(AudioPacketTest, ShortOrMissingPartsAreRejected) {
  AudioPacket packet{};
  // 0x1E00 = 7680, lowest byte first.
  const std::uint8_t bytes[4] = {0x00, 0x1E, 0x00, 0x00};
  EXPECT_EQ(ReadAudioPacket(bytes, 0, &packet), 0u);
  EXPECT_EQ(ReadAudioPacket(bytes, 3, &packet), 0u);
  EXPECT_EQ(ReadAudioPacket(nullptr, 4, &packet), 0u);
  // Four bytes are the smallest valid part: a PCM count with no blocks behind it, so blocks equals
  // end.
  ASSERT_EQ(ReadAudioPacket(bytes, 4, &packet), 1u);
  EXPECT_EQ(packet.pcmBytes, 7680u);
  EXPECT_EQ(packet.blocks, packet.end);

  DecoderPtr d = Open(22050, 1);
  // A non-null marker that is never dereferenced. With the 99 below, it shows that a refused call
  // clears its outputs and does not merely leave them alone.
  const std::int16_t* samples = d ? reinterpret_cast<const std::int16_t*>(1) : nullptr;
  std::uint32_t byteCount = 99;
  const std::uint8_t* next = nullptr;
  // Starting at the end of the packet is the normal way for a decode loop to stop: the result is 0
  // and next stays at the start.
  EXPECT_EQ(DecodeAudioBlock(d.get(), packet.blocks, packet.end, &samples, &byteCount, &next), 0u);
  EXPECT_EQ(samples, nullptr);
  EXPECT_EQ(byteCount, 0u);
  EXPECT_EQ(next, packet.blocks);
  // A null decoder, a null start and an end before the start are each refused, with all three
  // output pointers null.
  EXPECT_EQ(DecodeAudioBlock(nullptr, bytes, bytes + 4, nullptr, nullptr, nullptr), 0u);
  EXPECT_EQ(DecodeAudioBlock(d.get(), nullptr, bytes + 4, nullptr, nullptr, nullptr), 0u);
  EXPECT_EQ(DecodeAudioBlock(d.get(), bytes + 4, bytes, nullptr, nullptr, nullptr), 0u);
}

TEST(AudioDamageTest, TruncatedBlocksReadOnlyTheirPacket) {
  // A valid block cut at every length: each cut decodes (missing words as zero), stops
  // at the end, and reads nothing past it (the copy is exactly as long as the cut).
  const AudioTrackShape shape = test::AudioTrackShapeFor(44100, 2);
  std::mt19937 rng(5);
  const AudioBlockContent block =
      test::QuantizeAudioSpectrum(shape, ToneSpectrum(shape, rng, 20000), 30000);
  const std::vector<std::uint8_t> whole = test::AudioBlockBytes(shape, block);
  DecoderPtr d = Open(44100, 2);
  // The step grows with the length: 1 to 16 one by one, then 18, 20 and so on, which tries every
  // short cut and keeps the number of decodes small.
  for (std::size_t cut = 1; cut < whole.size(); cut += 1 + cut / 16) {
    const auto copy = std::make_unique<std::uint8_t[]>(cut);
    std::copy(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut), copy.get());
    const std::uint8_t* next = nullptr;
    std::uint32_t byteCount = 0;
    ASSERT_EQ(DecodeAudioBlock(d.get(), copy.get(), copy.get() + cut, nullptr, &byteCount, &next), 1u);
    // The position stops at the cut even inside a word. After 5 bytes the reader has counted two
    // words, 8 bytes, but next may not pass the end.
    EXPECT_EQ(next, copy.get() + cut);
    // A damaged block still yields its full 3840 samples, so the length of the output does not
    // depend on the bytes.
    EXPECT_EQ(byteCount, 7680u);
  }
}

TEST(AudioDamageTest, RandomPacketsDecodeSafelyAndEnd) {
  // Deterministic random parts of every shape: all-ones words (widest fields, largest
  // exponents and scales), random bytes, and valid blocks with random bytes flipped.
  std::mt19937 rng(2024);
  const std::uint32_t rates[] = {8000, 11025, 22050, 44100, 48000};
  for (int round = 0; round < 150; ++round) {
    const std::uint32_t rate = rates[rng() % 5];
    const std::uint32_t channels = 1 + rng() % 2;
    const AudioTrackShape shape = test::AudioTrackShapeFor(rate, channels);
    std::vector<std::uint8_t> part;
    switch (round % 3) {
      case 0:
        part.assign(4 + rng() % 6000, 0xFF);
        break;
      case 1:
        part.resize(4 + rng() % 12000);
        for (auto& b : part) b = static_cast<std::uint8_t>(rng());
        break;
      default: {
        const AudioBlockContent block = test::QuantizeAudioSpectrum(
            shape, ToneSpectrum(shape, rng, 20000), 1 + static_cast<std::int32_t>(rng() % 32767));
        // The count of 0 is a placeholder, overwritten below like the first four bytes of the
        // other two kinds.
        part = Packet(0, {test::AudioBlockBytes(shape, block), test::AudioBlockBytes(shape, block)});
        // The offset starts at 4 to spare the PCM count. A flip may hit the same byte twice or xor
        // it with 0, so up to eight bytes change.
        for (int flips = 0; flips < 8; ++flips) part[4 + rng() % (part.size() - 4)] ^= static_cast<std::uint8_t>(rng());
        break;
      }
    }
    // Two rounds in three ask for far more than the part can hold, so the end of the packet has to
    // stop the loop. The others may stop on the count.
    const std::uint32_t pcm = rng() % 3 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(rng() % 40000);
    for (int i = 0; i < 4; ++i) part[i] = static_cast<std::uint8_t>(pcm >> (8 * i));
    // An exact-size copy, so that any read past its end is a sanitizer error.
    const auto copy = std::make_unique<std::uint8_t[]>(part.size());
    std::copy(part.begin(), part.end(), copy.get());

    DecoderPtr d = Open(rate, channels);
    AudioPacket packet;
    ASSERT_EQ(ReadAudioPacket(copy.get(), static_cast<std::uint32_t>(part.size()), &packet), 1u);
    const std::uint8_t* at = packet.blocks;
    std::uint32_t remaining = packet.pcmBytes;
    std::size_t calls = 0;
    const std::uint8_t* next = nullptr;
    std::uint32_t bytes = 0;
    while (remaining > 0 && DecodeAudioBlock(d.get(), at, packet.end, nullptr, &bytes, &next)) {
      // The loop ends only because each decoded block moves forward, so next is kept apart from at
      // until this has been checked.
      ASSERT_GT(next, at);
      ASSERT_LE(next, packet.end);
      ASSERT_EQ(bytes, shape.BlockBytes());
      remaining -= std::min(bytes, remaining);
      at = next;
      // A block takes at least one 4-byte word, except that the last may take the few bytes left
      // over. That bounds the calls by size / 4 + 1.
      ASSERT_LE(++calls, part.size() / 4 + 1);
    }
  }
}

TEST(AudioDecoderTest, OutputIsTheSameOnEveryTarget) {
  // A fixed stream, made from integers only, decoded to a checksum. The figure was taken
  // on one target and must hold on all: it moves if any float operation of the decoder
  // is evaluated differently (wider intermediates, fused products, another maths library),
  // whichever vector forms run.
  for (const CpuFlags tier : test::CpuTiers()) {
    SCOPED_TRACE(test::TierName(tier));
    // In place before the decoder is opened and until the tier's last block, so opening and
    // decoding see the same CPU flags.
    test::ScopedCpuMask mask(tier);
    // The generator and the hash restart for each tier, so all tiers decode the same stream and
    // must reach the same figure.
    std::mt19937 rng(99);
    std::uint32_t hash = 2166136261u;
    for (std::uint32_t rate : {22050u, 44100u}) {
      for (std::uint32_t channels = 1; channels <= 2; ++channels) {
        const AudioTrackShape shape = test::AudioTrackShapeFor(rate, channels);
        DecoderPtr d = Open(rate, channels);
        for (int b = 0; b < 4; ++b) {
          AudioBlockContent block = SilentBlock(shape);
          // The braces fix the order of the draws from left to right. Any change to the number or
          // order of draws in this loop changes the stream, and with it the expected figure.
          block.c0 = {22 + static_cast<std::uint32_t>(rng() % 4),
                      static_cast<std::uint32_t>(rng() & 0x7FFFFF), (rng() & 1) != 0};
          block.c1 = {18, static_cast<std::uint32_t>(rng() & 0x7FFFFF), (rng() & 1) != 0};
          for (auto& u : block.quantizerIndexes) u = static_cast<std::uint8_t>(20 + rng() % 40);
          for (std::uint32_t k = 2; k < shape.blockLength; ++k) {
            // Wide values in the lowest eighth, 6 bits up to the middle and 2 above. This gives
            // runs of differing widths without any floating-point step in the test.
            const int width = k < shape.blockLength / 8 ? 12 : k < shape.blockLength / 2 ? 6 : 2;
            const int v = static_cast<int>(rng() % (1u << width));
            block.q[k] = static_cast<std::int16_t>(rng() & 1 ? -v : v);
          }
          const std::vector<std::uint8_t> bytes = test::AudioBlockBytes(shape, block);
          const std::int16_t* samples = nullptr;
          std::uint32_t count = 0;
          ASSERT_EQ(DecodeAudioBlock(d.get(), bytes.data(), bytes.data() + bytes.size(),
                                     &samples, &count, nullptr),
                    1u);
          for (std::uint32_t i = 0; i < count / 2; ++i) {
            // FNV-1a, taken a sample at a time and not a byte at a time. The cast to 16 bits keeps
            // the sign of a negative sample from spreading into the upper half of the hash.
            hash = (hash ^ static_cast<std::uint16_t>(samples[i])) * 16777619u;
          }
        }
      }
    }
    EXPECT_EQ(hash, 649399016u);
  }
}

}  // namespace
}  // namespace zarn
