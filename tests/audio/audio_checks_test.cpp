// The audio decoder's checking mode: each guard's count fires on a packet that needs it
// and every count stays 0 on well-formed packets from the block writer.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "audio/audio_decoder.h"
#include "tests/support/audio_block_writer.h"

namespace zarn {
namespace {

struct DecoderCloser {
  void operator()(AudioDecoder* d) const { CloseAudioDecoder(d); }
};
using DecoderPtr = std::unique_ptr<AudioDecoder, DecoderCloser>;

// A tone in a few bins, plus a little of everything, quantized by the writer.
std::vector<std::uint8_t> ToneBlock(const test::AudioTrackShape& shape, std::mt19937& rng) {
  std::vector<double> c(shape.blockLength, 0.0);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  const double amplitude = 3000.0 * std::sqrt(static_cast<double>(shape.blockLength));
  for (int tone = 0; tone < 4; ++tone) {
    const std::uint32_t bin = 3 + rng() % (shape.blockLength / 8);
    c[2 * bin] = amplitude * unit(rng);
    c[2 * bin + 1] = amplitude * unit(rng);
  }
  for (std::uint32_t k = 2; k < shape.blockLength; ++k) c[k] += amplitude * 0.01 * unit(rng);
  c[0] = amplitude * 0.1 * unit(rng);
  return test::AudioBlockBytes(shape, test::QuantizeAudioSpectrum(shape, c, 20000));
}

// The PCM count, then the blocks.
std::vector<std::uint8_t> Part(std::uint32_t pcmBytes, const std::vector<std::vector<std::uint8_t>>& blocks) {
  std::vector<std::uint8_t> part(4);
  for (int i = 0; i < 4; ++i) part[i] = static_cast<std::uint8_t>(pcmBytes >> (8 * i));
  for (const auto& b : blocks) part.insert(part.end(), b.begin(), b.end());
  return part;
}

// Decodes a part as the core does, with the record attached; the part is copied into an
// allocation of its exact size.
AudioChecks DecodeChecked(std::uint32_t rate, std::uint32_t channels, const std::vector<std::uint8_t>& part) {
  AudioChecks checks{};
  DecoderPtr d(OpenAudioDecoder(rate, channels));
  SetAudioChecks(d.get(), &checks);
  const auto copy = std::make_unique<std::uint8_t[]>(part.size());
  std::copy(part.begin(), part.end(), copy.get());
  AudioPacket packet{};
  if (ReadAudioPacket(copy.get(), static_cast<std::uint32_t>(part.size()), &packet, &checks)) {
    std::uint32_t remaining = packet.pcmBytes;
    const std::uint8_t* at = packet.blocks;
    std::uint32_t bytes = 0;
    while (remaining > 0 && DecodeAudioBlock(d.get(), at, packet.end, nullptr, &bytes, &at)) {
      remaining -= bytes < remaining ? bytes : remaining;
    }
  }
  return checks;
}

TEST(AudioChecks, WellFormedPacketsNeedNoGuard) {
  std::mt19937 rng(8);
  for (const std::uint32_t rate : {8000u, 11025u, 22050u, 44100u, 48000u}) {
    for (const std::uint32_t channels : {1u, 2u}) {
      const test::AudioTrackShape shape = test::AudioTrackShapeFor(rate, channels);
      const std::vector<std::vector<std::uint8_t>> blocks = {ToneBlock(shape, rng), ToneBlock(shape, rng),
                                                             ToneBlock(shape, rng)};
      // Whole blocks, and a last block cut by the PCM count.
      for (const std::uint32_t pcm : {3 * shape.BlockBytes(), 2 * shape.BlockBytes() + 10}) {
        EXPECT_EQ(DecodeChecked(rate, channels, Part(pcm, blocks)).Total(), 0u) << rate << " Hz, " << channels;
      }
    }
  }
}

TEST(AudioChecks, EachGuardCountsItsEvents) {
  std::mt19937 rng(9);
  const test::AudioTrackShape shape = test::AudioTrackShapeFor(22050, 1);
  const std::vector<std::uint8_t> block = ToneBlock(shape, rng);
  // P asks for three blocks, the bytes hold two: the third is asked for at the end.
  const AudioChecks past = DecodeChecked(22050, 1, Part(3 * shape.BlockBytes(), {block, block}));
  EXPECT_EQ(past.blockPastEnd, 1u);
  EXPECT_EQ(past.Total(), 1u);
  // The second block cut short: its fields run past the end.
  std::vector<std::uint8_t> cut = Part(2 * shape.BlockBytes(), {block, block});
  cut.resize(cut.size() - 12);
  const AudioChecks missing = DecodeChecked(22050, 1, cut);
  EXPECT_EQ(missing.missingWords, 1u);
  EXPECT_EQ(missing.Total(), 1u);
  // Two bytes: no room for the PCM count.
  const AudioChecks shortPart = DecodeChecked(22050, 1, {1, 2});
  EXPECT_EQ(shortPart.shortPacket, 1u);
  EXPECT_EQ(shortPart.Total(), 1u);
  // Nothing is counted without a record, and a detached record is left alone.
  AudioChecks checks{};
  DecoderPtr d(OpenAudioDecoder(22050, 1));
  SetAudioChecks(d.get(), &checks);
  SetAudioChecks(d.get(), nullptr);
  EXPECT_EQ(DecodeAudioBlock(d.get(), block.data(), block.data(), nullptr, nullptr, nullptr), 0u);
  EXPECT_EQ(checks.Total(), 0u);
}

}  // namespace
}  // namespace zarn
