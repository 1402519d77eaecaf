// Decoder parameters from rate and channels, and the record's start state.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "audio/audio_decoder.h"
#include "audio/audio_decoder_record.h"
#include "base/memory.h"
#include "tests/support/audio_block_writer.h"

namespace zarn {
namespace {

// One track format and the parameters the decoder must derive from it. In each case listed below,
// overlap is blockLength / 16 and the last boundary is blockLength / 2.
struct ShapeCase {
  std::uint32_t rate;
  std::uint32_t channels;
  std::uint32_t blockLength;
  std::uint32_t overlap;
  std::vector<std::uint32_t> boundaries;  // bandCount + 1 entries
};

// 26 edges, so 25 bands. Tracks with the same rate * channels / blockLength share these edges:
// 44100 * 1 / 2048, 44100 * 2 / 4096 and 22050 * 1 / 1024 all come to about 21.5. Only the end of
// the list differs between them.
const std::vector<std::uint32_t> k44100Mono = {1,   4,   9,   13,  18,  23,  29,  35,  42,
                                               50,  58,  68,  79,  92,  107, 125, 146, 171,
                                               204, 246, 297, 357, 441, 557, 719, 1024};

// Works on its own copy, so the shared list stays whole. keep must not exceed the list's length,
// or resize would pad it with zeros. Keeping 23 edges of k44100Mono ends at 441; adding 512 then
// gives 24 edges, or 23 bands.
std::vector<std::uint32_t> WithLast(std::vector<std::uint32_t> edges, std::size_t keep,
                                    std::uint32_t last) {
  edges.resize(keep);
  edges.push_back(last);
  return edges;
}

class AudioShapeTest : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(AudioShapeTest, ParametersFollowRateAndChannels) {
  const ShapeCase& c = GetParam();
  AudioDecoder* d = OpenAudioDecoder(c.rate, c.channels);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->blockLength, c.blockLength);
  EXPECT_EQ(d->overlapLength, c.overlap);
  EXPECT_EQ(d->firstBlock, 1u);
  EXPECT_EQ(d->output, d->outputBuffer);
  // Stops the test on a wrong count, since the loop below indexes the expected list by the
  // decoder's own bandCount.
  ASSERT_EQ(d->bandCount + 1, c.boundaries.size());
  for (std::uint32_t b = 0; b <= d->bandCount; ++b) {
    EXPECT_EQ(d->bandBoundaries[b], c.boundaries[b]) << "boundary " << b;
  }
  EXPECT_EQ(d->fftWorkArea.tableSizes[0], 0);
  // The public face tells the same figures without a decoder.
  AudioBlockFigures f{};
  ASSERT_TRUE(GetAudioBlockFigures(c.rate, c.channels, &f));
  EXPECT_EQ(f.blockLength, d->blockLength);
  EXPECT_EQ(f.overlapLength, d->overlapLength);
  // Compared as bit patterns: both ways of getting the gain must give the same float, not merely a
  // close one.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(f.gain), std::bit_cast<std::uint32_t>(d->gain));
  ASSERT_EQ(f.bandCount, d->bandCount);
  for (std::uint32_t b = 0; b <= f.bandCount; ++b) EXPECT_EQ(f.bandBoundaries[b], d->bandBoundaries[b]);
  CloseAudioDecoder(d);
}

INSTANTIATE_TEST_SUITE_P(
    KnownTracks, AudioShapeTest,
    ::testing::Values(
        ShapeCase{44100, 1, 2048, 128, k44100Mono},
        ShapeCase{44100, 2, 4096, 256, WithLast(k44100Mono, 25, 2048)},
        ShapeCase{22050, 1, 1024, 64, WithLast(k44100Mono, 23, 512)},
        // Twice the rate at half the channels spans the same stream frequencies.
        ShapeCase{22050, 2, 2048, 128, k44100Mono},
        ShapeCase{11025, 1, 512, 32, WithLast(k44100Mono, 20, 256)},
        ShapeCase{11025, 2, 1024, 64, WithLast(k44100Mono, 23, 512)},
        ShapeCase{48000, 1, 2048, 128,
                  {1,   4,   8,   12,  17,  21,  26,  32,  39,  46,  54,  63,  73,
                   85,  98,  115, 134, 157, 187, 226, 273, 328, 405, 512, 661, 1024}},
        ShapeCase{8000, 1, 512, 32,
                  {1, 6, 12, 19, 25, 32, 40, 49, 58, 69, 81, 94, 110, 128, 148, 172, 201, 236,
                   256}},
        // One band only: every edge but 0 Hz lies above half the rate.
        ShapeCase{100, 1, 512, 32, {1, 256}},
        ShapeCase{1, 1, 512, 32, {1, 256}}));

// For 22050 Hz mono the block length is 1024 and 2 / 32 = 0.0625; for 44100 Hz stereo it is 4096
// and 2 / 64 = 0.03125. The other two lengths, 512 and 2048, have irrational roots, so they also
// pin down the rounding to float.
TEST(AudioSetupTest, GainIsTwoOverRootOfBlockLengthAsFloat) {
  struct {
    std::uint32_t rate, channels;
    float gain;
  } cases[] = {{11025, 1, 0.088388346f}, {22050, 1, 0.0625f}, {44100, 1, 0.044194173f},
               {44100, 2, 0.03125f}};
  for (const auto& c : cases) {
    AudioDecoder* d = OpenAudioDecoder(c.rate, c.channels);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(d->gain), std::bit_cast<std::uint32_t>(c.gain))
        << c.rate << " Hz x " << c.channels;
    CloseAudioDecoder(d);
  }
}

TEST(AudioSetupTest, BoundariesMatchTheRuleAcrossRates) {
  // Every rate of the 16-bit field, against the writer's own reading of the rule; the
  // boundaries never decrease and the last is N / 2.
  for (std::uint32_t channels = 1; channels <= 2; ++channels) {
    // Goes one by one up to 200, where few edges fit below half the rate, then in steps of 97
    // (297, 394 and so on) up to 65481.
    for (std::uint32_t rate = 1; rate <= 65535; rate += rate < 200 ? 1 : 97) {
      AudioDecoder* d = OpenAudioDecoder(rate, channels);
      ASSERT_NE(d, nullptr);
      const test::AudioTrackShape shape = test::AudioTrackShapeFor(rate, channels);
      ASSERT_EQ(d->blockLength, shape.blockLength) << rate;
      ASSERT_EQ(d->bandCount, shape.bandCount) << rate;
      for (std::uint32_t b = 0; b <= d->bandCount; ++b) {
        ASSERT_EQ(d->bandBoundaries[b], shape.bandBoundaries[b]) << rate << " band " << b;
        // Equal neighbours pass, so a band may be empty.
        if (b > 0) {
          ASSERT_LE(d->bandBoundaries[b - 1], d->bandBoundaries[b]);
        }
      }
      ASSERT_EQ(d->bandBoundaries[0], 1u);
      CloseAudioDecoder(d);
    }
  }
}

// Each case breaks a single limit: a rate of zero or above 65535, or a channel count other than 1
// or 2.
TEST(AudioSetupTest, RejectsRatesAndChannelCountsItCannotDecode) {
  struct {
    std::uint32_t rate, channels;
  } cases[] = {{0, 1}, {0, 2}, {44100, 0}, {44100, 3}, {65536, 1}, {0xFFFFFFFFu, 2}};
  for (const auto& c : cases) {
    // Cleared for each case, so that a message left by the one before cannot satisfy the check
    // below.
    SetLastErrorText("");
    EXPECT_EQ(OpenAudioDecoder(c.rate, c.channels), nullptr) << c.rate << " x " << c.channels;
    EXPECT_STRNE(GetLastErrorText(), "");
    AudioBlockFigures f{};
    EXPECT_FALSE(GetAudioBlockFigures(c.rate, c.channels, &f));
  }
}

TEST(AudioSetupTest, RecordComesFromTheMemoryHooksWithItsFieldsInOrder) {
  AudioDecoder* d = OpenAudioDecoder(44100, 2);
  ASSERT_NE(d, nullptr);
  // Allocate's blocks are 32-byte aligned and carry their distance in the byte before.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(d) % 32, 0u);
  const auto distance = reinterpret_cast<const unsigned char*>(d)[-1];
  // From any starting address exactly one distance in 33 to 64 lands on a multiple of 32: a start
  // one byte past a multiple takes 63, a start on a multiple takes 64.
  EXPECT_GE(distance, 33);
  EXPECT_LE(distance, 64);
  // Only the relative order of these fields is fixed here; others may lie between them.
  EXPECT_LT(offsetof(AudioDecoder, bandBoundaries), offsetof(AudioDecoder, fftWorkArea));
  EXPECT_LT(offsetof(AudioDecoder, fftWorkArea), offsetof(AudioDecoder, overlapTail));
  EXPECT_LT(offsetof(AudioDecoder, overlapTail), offsetof(AudioDecoder, outputBuffer));
  // 1024 + 8192 = 9216 bytes, which leaves no room for padding or a further field.
  EXPECT_EQ(sizeof(FftWorkArea), 256 * 4 + 2048 * 4);
  // The record must start with a silent tail, whatever the allocated memory held before.
  for (std::int16_t s : d->overlapTail) ASSERT_EQ(s, 0);
  CloseAudioDecoder(d);
  // Closing null must be harmless.
  CloseAudioDecoder(nullptr);
}

}  // namespace
}  // namespace zarn
