/*
 * Drives samples through an AudioEncoder into a BlockList, then feeds the kept blocks in order to
 * one audio decoder that stays open for the whole list. Failures come back as data: a failed
 * encode gives an empty list, a failed decode gives the samples obtained so far.
 */
#include "tests/encoder/audio/audio_round_trip.h"

#include <algorithm>

#include "audio/audio_decoder.h"

namespace zarn::test {

bool BlockList::TakeBlock(const encoder::EncodedAudioBlock& block) {
  // Copies the coded bytes, so the list stays valid after EncodeSamples destroys its encoder.
  blocks.push_back(CodedBlock{std::vector<std::uint8_t>(block.bytes, block.bytes + block.size), block.pcmBytes});
  return true;
}

std::vector<CodedBlock> EncodeSamples(const encoder::AudioEncoderSettings& settings,
                                      std::span<const std::int16_t> samples, std::size_t piece) {
  encoder::AudioEncoder coder;
  BlockList list;
  if (!coder.Open(settings)) return {};
  // The step must not be zero or the loop would never advance, hence the minimum of 1 even for
  // empty input.
  if (piece == 0) piece = std::max<std::size_t>(samples.size(), 1);
  for (std::size_t at = 0; at < samples.size(); at += piece) {
    // The last piece may be shorter: 10 samples in pieces of 4 go in as 4, 4 and 2.
    if (!coder.Encode(samples.subspan(at, std::min(piece, samples.size() - at)), list)) return {};
  }
  if (!coder.Finish(list)) return {};
  return std::move(list.blocks);
}

std::vector<std::int16_t> DecodeBlocks(std::uint32_t rate, std::uint32_t channels,
                                       const std::vector<CodedBlock>& blocks) {
  std::vector<std::int16_t> pcm;
  AudioDecoder* decoder = OpenAudioDecoder(rate, channels);
  if (!decoder) return pcm;
  for (const CodedBlock& block : blocks) {
    const std::int16_t* samples = nullptr;
    std::uint32_t bytes = 0;
    const std::uint8_t* next = nullptr;
    if (!DecodeAudioBlock(decoder, block.bytes.data(), block.bytes.data() + block.bytes.size(), &samples,
                          &bytes, &next)) {
      // Leaves only the loop, so the decoder is still closed.
      break;
    }
    bytes = std::min(bytes, block.pcmBytes);
    pcm.insert(pcm.end(), samples, samples + bytes / 2);
  }
  CloseAudioDecoder(decoder);
  return pcm;
}

std::uint64_t TotalBytes(const std::vector<CodedBlock>& blocks) {
  std::uint64_t total = 0;
  for (const CodedBlock& block : blocks) total += block.bytes.size();
  return total;
}

}  // namespace zarn::test
