// The audio encoder through our decoder: what comes back, how much of it, how clean,
// and that every block is well formed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "encoder/audio/audio_encoder.h"
#include "encoder/audio/audio_measure.h"
#include "tests/encoder/audio/audio_block_check.h"
#include "tests/encoder/audio/audio_round_trip.h"

namespace zarn {
namespace {

using encoder::AudioEncoderSettings;
using encoder::AudioRateMode;
using test::CodedBlock;

constexpr double kPi = 3.14159265358979323846;

// Half a second or so of something like music: a three-note chord with overtones that
// changes every 0.25 s, and a noise burst (a drum) every 0.125 s, for each channel.
std::vector<std::int16_t> MusicLike(std::uint32_t rate, std::uint32_t channels, std::uint32_t frames,
                                    double level = 6000) {
  std::vector<std::int16_t> pcm(std::size_t{frames} * channels);
  std::mt19937 noise(7);
  std::uniform_real_distribution<double> uniform(-1, 1);
  const double roots[] = {220, 196, 174.6, 246.9};
  for (std::uint32_t t = 0; t < frames; ++t) {
    const double at = static_cast<double>(t) / rate;
    const double root = roots[static_cast<int>(at / 0.25) % 4];
    const double beat = std::fmod(at, 0.125);
    const double drum = uniform(noise) * std::exp(-beat * 40);
    for (std::uint32_t c = 0; c < channels; ++c) {
      double v = 0;
      for (double ratio : {1.0, 1.25, 1.5}) {
        const double f = root * ratio * (c ? 1.003 : 1.0);
        v += std::sin(2 * kPi * f * at) + 0.3 * std::sin(4 * kPi * f * at) + 0.1 * std::sin(6 * kPi * f * at);
      }
      pcm[std::size_t{t} * channels + c] = static_cast<std::int16_t>(level * (v / 4.2 + 0.5 * drum));
    }
  }
  return pcm;
}

// Something like speech: syllables of 0.18 s (a hiss, then a buzz of a pitch that
// glides, through two resonances, each syllable louder or softer than the last) after
// pauses of 0.12 s of silence.
std::vector<std::int16_t> SpeechLike(std::uint32_t rate, std::uint32_t frames) {
  std::vector<std::int16_t> pcm(frames);
  std::mt19937 noise(11);
  std::uniform_real_distribution<double> uniform(-1, 1);
  const double loudness[] = {9000, 3000, 6000, 1500, 7000};
  double phase = 0;
  for (std::uint32_t t = 0; t < frames; ++t) {
    const double at = static_cast<double>(t) / rate;
    const int syllable = static_cast<int>(at / 0.3);
    const double within = at - 0.3 * syllable;
    double v = 0;
    if (within >= 0.12 && within < 0.16) v = 0.3 * loudness[(syllable + 2) % 5] * uniform(noise);
    if (within >= 0.12) {
      const double pitch = 110 + 40 * (within - 0.12) / 0.18 + 15 * (syllable % 3);
      phase += 2 * kPi * pitch / rate;
      const double envelope = std::sin(kPi * (within - 0.12) / 0.18);
      double buzz = 0;
      for (int h = 1; h <= 30; ++h) {
        const double f = h * pitch;
        const double formants = 1 / (1 + std::pow((f - 600) / 150, 2)) + 0.5 / (1 + std::pow((f - 1800) / 250, 2));
        buzz += formants * std::sin(h * phase);
      }
      v += loudness[syllable % 5] * envelope * buzz / 2;
    }
    pcm[t] = static_cast<std::int16_t>(std::clamp(v, -32768.0, 32767.0));
  }
  return pcm;
}

AudioEncoderSettings Settings(std::uint32_t rate, std::uint32_t channels) {
  AudioEncoderSettings s;
  s.rate = rate;
  s.channels = channels;
  return s;
}

struct Shape {
  std::uint32_t rate, channels;
};

class EveryShape : public ::testing::TestWithParam<Shape> {};

// Every supported rate band and both channel counts: the whole signal comes back, sample
// for sample in count, at the default setting's cleanliness, and every block is well formed.
TEST_P(EveryShape, RoundTripIsCleanAndWhole) {
  const auto [rate, channels] = GetParam();
  const std::uint32_t frames = rate / 2 + 123;
  const std::vector<std::int16_t> pcm = MusicLike(rate, channels, frames);
  const AudioEncoderSettings settings = Settings(rate, channels);
  const std::vector<CodedBlock> blocks = test::EncodeSamples(settings, pcm);
  ASSERT_FALSE(blocks.empty());
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const test::BlockCheck check = test::CheckAudioBlock(blocks[i].bytes, rate, channels);
    EXPECT_TRUE(check.ok) << "block " << i << ": " << check.problem;
  }
  const std::vector<std::int16_t> decoded = test::DecodeBlocks(rate, channels, blocks);
  ASSERT_EQ(decoded.size(), pcm.size());
  EXPECT_GE(encoder::SnrDb(pcm, decoded), 20.0);
  EXPECT_GE(encoder::SegmentalSnrDb(pcm, decoded, rate * channels / 50), 20.0);
}

INSTANTIATE_TEST_SUITE_P(Rates, EveryShape,
                         ::testing::Values(Shape{8000, 1}, Shape{8000, 2}, Shape{11025, 1}, Shape{16000, 2},
                                           Shape{22050, 1}, Shape{22050, 2}, Shape{32000, 1}, Shape{44100, 1},
                                           Shape{44100, 2}, Shape{48000, 1}, Shape{48000, 2}),
                         [](const ::testing::TestParamInfo<Shape>& shape) {
                           return std::to_string(shape.param.rate) + (shape.param.channels == 2 ? "Stereo" : "Mono");
                         });

// Every length comes back exactly, however the samples are fed: no block, a part of one,
// one block's worth and one sample either side, several blocks; an odd stereo count
// gets one zero sample to end on a whole frame.
// The default setting on speech: every stretch clean (20 dB segmental signal-to-noise
// ratio) at no more than a sixth of the PCM rate.
TEST(AudioEncoder, SpeechIsCleanAtASixthOfItsPcmRate) {
  for (std::uint32_t rate : {22050u}) {
    const std::uint32_t frames = 3 * rate;
    const std::vector<std::int16_t> pcm = SpeechLike(rate, frames);
    const std::vector<CodedBlock> blocks = test::EncodeSamples(Settings(rate, 1), pcm);
    std::size_t bytes = 0;
    for (const CodedBlock& b : blocks) bytes += b.bytes.size();
    const std::vector<std::int16_t> decoded = test::DecodeBlocks(rate, 1, blocks);
    EXPECT_GE(encoder::SegmentalSnrDb(pcm, decoded, rate / 50), 20.0) << rate;
    EXPECT_LE(static_cast<double>(bytes) * 8 / 3, 16.0 * rate / 6) << rate;
  }
}

TEST(AudioEncoder, DecodesToExactlyTheSamplesGiven) {
  for (const std::uint32_t channels : {1u, 2u}) {
    const AudioEncoderSettings settings = Settings(22050, channels);
    const std::uint32_t n = 1024 * channels, step = n - n / 16;
    for (const std::size_t count : {std::size_t{0}, std::size_t{2}, std::size_t{step - 2}, std::size_t{step},
                                    std::size_t{step + 2}, std::size_t{n}, std::size_t{n + 2},
                                    std::size_t{5 * step + 6}}) {
      const std::vector<std::int16_t> pcm = MusicLike(22050, 1, static_cast<std::uint32_t>(count));
      for (const std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{333}}) {
        const std::vector<CodedBlock> blocks = test::EncodeSamples(settings, pcm, piece);
        EXPECT_EQ(test::DecodeBlocks(22050, channels, blocks).size(), count)
            << channels << " channels, " << count << " samples in pieces of " << piece;
      }
    }
    const std::vector<std::int16_t> odd(2 * step + 1, 500);
    const std::vector<std::int16_t> decoded = test::DecodeBlocks(22050, channels, test::EncodeSamples(settings, odd));
    EXPECT_EQ(decoded.size(), odd.size() + (channels == 2 ? 1 : 0)) << channels;
  }
}

// The blocks do not depend on how the input was cut into pieces.
TEST(AudioEncoder, PiecesDoNotChangeTheBlocks) {
  const std::vector<std::int16_t> pcm = MusicLike(44100, 2, 20000);
  const std::vector<CodedBlock> whole = test::EncodeSamples(Settings(44100, 2), pcm);
  const std::vector<CodedBlock> pieces = test::EncodeSamples(Settings(44100, 2), pcm, 777);
  ASSERT_EQ(whole.size(), pieces.size());
  for (std::size_t i = 0; i < whole.size(); ++i) {
    EXPECT_EQ(whole[i].bytes, pieces[i].bytes) << i;
    EXPECT_EQ(whole[i].pcmBytes, pieces[i].pcmBytes) << i;
  }
}

// The first block is played as it is and every later one is faded in over the one
// before: a steady level comes back at that level everywhere, across every fade; a
// signal that starts at full level at sample 0 is there from the first sample.
TEST(AudioEncoder, FirstBlockAndFadesKeepTheSignalWhereItIs) {
  for (const std::uint32_t channels : {1u, 2u}) {
    const std::vector<std::int16_t> level(30000, -12345);
    const std::vector<std::int16_t> decoded =
        test::DecodeBlocks(44100, channels, test::EncodeSamples(Settings(44100, channels), level));
    ASSERT_EQ(decoded.size(), level.size());
    int worst = 0;
    for (std::size_t i = 0; i < level.size(); ++i) worst = std::max(worst, std::abs(decoded[i] - level[i]));
    EXPECT_LE(worst, 2) << channels;

    // A ramp rising from the first sample: the first block is not faded from silence,
    // and each fade joins blocks whose overlaps both carry the ramp.
    std::vector<std::int16_t> ramp(30000);
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<std::int16_t>(8000 + (i / channels) % 4000);
    const std::vector<std::int16_t> back =
        test::DecodeBlocks(44100, channels, test::EncodeSamples(Settings(44100, channels), ramp));
    ASSERT_EQ(back.size(), ramp.size());
    EXPECT_NEAR(back[0], ramp[0], 400) << channels;
    EXPECT_GE(encoder::SegmentalSnrDb(ramp, back, 441 * channels), 25.0) << channels;
  }
}

// Silence codes as silence, in the smallest blocks (two floats, the indexes and the
// zero runs).
TEST(AudioEncoder, SilenceStaysSilentAndSmall) {
  const std::vector<std::int16_t> silence(50000, 0);
  const std::vector<CodedBlock> blocks = test::EncodeSamples(Settings(44100, 1), silence);
  const std::vector<std::int16_t> decoded = test::DecodeBlocks(44100, 1, blocks);
  ASSERT_EQ(decoded.size(), silence.size());
  EXPECT_TRUE(std::all_of(decoded.begin(), decoded.end(), [](std::int16_t s) { return s == 0; }));
  for (const CodedBlock& block : blocks) EXPECT_LE(block.bytes.size(), 64u);
}

// Full-scale square waves, and the extreme sample values, code within range (magnitudes
// of 15 bits, exponents the format defines) and come back close; the decoder's clamp
// takes whatever overshoot there is.
TEST(AudioEncoder, FullScaleSquareWavesAreSafe) {
  for (const std::uint32_t channels : {1u, 2u}) {
    for (const std::uint32_t period : {2u, 37u, 400u}) {
      std::vector<std::int16_t> square(20000);
      for (std::size_t i = 0; i < square.size(); ++i) {
        square[i] = (i / channels / period) % 2 ? std::int16_t{-32768} : std::int16_t{32767};
      }
      const std::vector<CodedBlock> blocks = test::EncodeSamples(Settings(48000, channels), square);
      for (const CodedBlock& block : blocks) {
        const test::BlockCheck check = test::CheckAudioBlock(block.bytes, 48000, channels);
        ASSERT_TRUE(check.ok) << check.problem;
      }
      const std::vector<std::int16_t> decoded = test::DecodeBlocks(48000, channels, blocks);
      ASSERT_EQ(decoded.size(), square.size());
      EXPECT_GE(encoder::SnrDb(square, decoded), encoder::AudioQualityMarginDb(encoder::kDefaultAudioQuality) - 6)
          << channels << " channels, period " << period;
    }
  }
}

// Higher quality is cleaner and larger; the bit-rate mode holds its average.
TEST(AudioEncoder, SettingsTradeSizeForCleanliness) {
  const std::vector<std::int16_t> pcm = MusicLike(44100, 1, 88200);
  double lastSnr = -100;
  std::uint64_t lastBytes = 0;
  for (const std::uint32_t quality : {0u, 3u, 5u, 8u, 10u}) {
    AudioEncoderSettings settings = Settings(44100, 1);
    settings.quality = quality;
    const std::vector<CodedBlock> blocks = test::EncodeSamples(settings, pcm);
    const double snr = encoder::SnrDb(pcm, test::DecodeBlocks(44100, 1, blocks));
    EXPECT_GE(snr, encoder::AudioQualityMarginDb(quality) - 6) << quality;
    EXPECT_GT(snr, lastSnr) << quality;
    EXPECT_GT(test::TotalBytes(blocks), lastBytes) << quality;
    lastSnr = snr;
    lastBytes = test::TotalBytes(blocks);
  }
  for (const std::uint32_t bitRate : {32000u, 96000u, 192000u}) {
    AudioEncoderSettings settings = Settings(44100, 1);
    settings.mode = AudioRateMode::BitRate;
    settings.bitRate = bitRate;
    const std::vector<CodedBlock> blocks = test::EncodeSamples(settings, pcm);
    const double seconds = 2.0;
    const double measured = 8.0 * static_cast<double>(test::TotalBytes(blocks)) / seconds;
    EXPECT_NEAR(measured, bitRate, 0.1 * bitRate) << bitRate;
  }
}

TEST(AudioEncoder, RefusesWhatTheDecoderCannotPlay) {
  encoder::AudioEncoder coder;
  AudioEncoderSettings settings = Settings(7999, 1);
  EXPECT_FALSE(coder.Open(settings));
  EXPECT_STRNE(coder.error(), "");
  settings = Settings(48001, 1);
  EXPECT_FALSE(coder.Open(settings));
  settings = Settings(44100, 3);
  EXPECT_FALSE(coder.Open(settings));
  settings = Settings(44100, 1);
  settings.quality = 11;
  EXPECT_FALSE(coder.Open(settings));
  settings = Settings(44100, 1);
  settings.mode = AudioRateMode::BitRate;
  EXPECT_FALSE(coder.Open(settings));
  test::BlockList list;
  const std::int16_t one = 1;
  EXPECT_FALSE(coder.Encode({&one, 1}, list));
  EXPECT_FALSE(coder.Finish(list));
}

}  // namespace
}  // namespace zarn
