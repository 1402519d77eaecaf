// Round trips through the audio decoder for the encoder's tests: encode a signal,
// decode every block the way the core consumes a packet, measure the result.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "encoder/audio/audio_encoder.h"

namespace zarn::test {

struct CodedBlock {
  std::vector<std::uint8_t> bytes;
  std::uint32_t pcmBytes = 0;
};

// Keeps every block it is given.
class BlockList : public encoder::AudioBlockSink {
 public:
  bool TakeBlock(const encoder::EncodedAudioBlock& block) override;
  std::vector<CodedBlock> blocks;
};

// Encodes `samples` fed in pieces of `piece` samples (0: all at once), then finishes.
std::vector<CodedBlock> EncodeSamples(const encoder::AudioEncoderSettings& settings,
                                      std::span<const std::int16_t> samples, std::size_t piece = 0);
// Decodes the blocks with a fresh decoder, each cut to its PCM count.
std::vector<std::int16_t> DecodeBlocks(std::uint32_t rate, std::uint32_t channels,
                                       const std::vector<CodedBlock>& blocks);
std::uint64_t TotalBytes(const std::vector<CodedBlock>& blocks);

}  // namespace zarn::test
