/*
 * Turns a track's coded blocks into 16-bit PCM, one block per call. ReadAudioPacket separates the
 * byte count from the blocks, and the caller then passes each call's `next` back as the following
 * `input`. Inside DecodeAudioBlock the bits become a spectrum, the inverse transform makes samples
 * of it, and these are scaled and cross-faded with the block before. The overlap tail and the
 * firstBlock flag live in the decoder between calls, so blocks must come in stream order, with
 * RestartAudioDecoder called at a jump.
 */
#include "audio/audio_decoder.h"

#include <cstddef>
#include <cstring>
#include <functional>

#include "audio/audio_bit_reader.h"
#include "audio/audio_block_reader.h"
#include "audio/audio_decoder_record.h"
#include "audio/audio_decoder_setup.h"
#include "audio/audio_sample_output.h"
#include "audio/inverse_real_dft.h"
#include "base/memory.h"

namespace zarn {

std::uint32_t ReadAudioPacket(const std::uint8_t* data, std::uint32_t length,
                              AudioPacket* packet, AudioChecks* checks) {
  if (checks && data && packet && length > 0 && length < 4) ++checks->shortPacket;
  if (!data || !packet || length < 4) return 0;
  // Built byte by byte, so neither alignment nor the host's byte order matters: 00 0F 00 00 gives
  // 3840.
  packet->pcmBytes = data[0] | (std::uint32_t{data[1]} << 8) | (std::uint32_t{data[2]} << 16) |
                     (std::uint32_t{data[3]} << 24);
  packet->blocks = data + 4;
  packet->end = data + length;
  return 1;
}

AudioDecoder* OpenAudioDecoder(std::uint32_t rate, std::uint32_t channels, const Allocator* allocator) {
  if (rate == 0 || rate > 0xFFFF || (channels != 1 && channels != 2)) {
    SetLastErrorText("The audio track has an unsupported sample rate or channel count.");
    return nullptr;
  }
  auto* decoder = static_cast<AudioDecoder*>(Allocate(allocator, sizeof(AudioDecoder)));
  if (!decoder) {
    SetLastErrorText("Not enough memory for the audio decoder.");
    return nullptr;
  }
  // Members from outputBuffer on are not cleared, so a field that must start at zero belongs
  // before it. The set-up has to follow, or its values would be wiped.
  std::memset(static_cast<void*>(decoder), 0, offsetof(AudioDecoder, outputBuffer));
  SetUpAudioDecoder(*decoder, rate, channels);
  return decoder;
}

std::uint32_t DecodeAudioBlock(AudioDecoder* decoder, const std::uint8_t* input,
                               const std::uint8_t* end, const std::int16_t** samples,
                               std::uint32_t* byteCount, const std::uint8_t** next) {
  if (samples) *samples = nullptr;
  if (byteCount) *byteCount = 0;
  if (next) *next = input;
  // std::less orders even pointers into different arrays, for which a plain < gives no specified
  // result.
  if (!decoder || !input || !end || !std::less<const std::uint8_t*>()(input, end)) {
    if (decoder && decoder->checks && input && end) ++decoder->checks->blockPastEnd;
    return 0;
  }

  const std::uint32_t n = decoder->blockLength;
  const auto size = static_cast<std::size_t>(end - input);
  AudioBitReader reader(input, size);
  // The quantized values, then the samples; the spectrum split into bins between them.
  // 32 KB of stack in all, with the transform's twiddles some 9 KB more.
  alignas(32) float values[kMaxAudioBlockLength];
  alignas(32) float binRe[kMaxAudioBlockLength / 2];
  alignas(32) float binIm[kMaxAudioBlockLength / 2];
  ReadAudioSpectrumSplit(reader, n, decoder->bandCount, decoder->bandBoundaries, values, binRe,
                         binIm);

  // The tables must be ready before the transform below, which reads the same work area.
  PrepareTransformTables(decoder->fftWorkArea, n);
  InverseRealDftSplit(binRe, binIm, n, decoder->fftWorkArea, values);
  ConvertSamples(values, n, decoder->gain, decoder->output);
  CrossFadeAndKeepTail(decoder->output, n, decoder->overlapLength, decoder->overlapTail,
                       decoder->firstBlock != 0);
  // Cleared after the cross-fade has read it, so the next block blends with the tail kept here.
  decoder->firstBlock = 0;

  const std::size_t used = reader.BytesUsed();
  if (decoder->checks && reader.BitsRead() > 8 * size) ++decoder->checks->missingWords;
  if (samples) *samples = decoder->output;
  // The last overlapLength samples are held back for the next block: N = 2048 with an overlap of
  // 128 yields 1920 samples, 3840 bytes.
  if (byteCount) *byteCount = 2 * (n - decoder->overlapLength);
  // Blocks occupy whole 4-byte words, so `used` can pass the end: 48 bits read from 6 bytes give
  // 8, cut to 6. No missing word is counted then, as no field went past the data.
  if (next) *next = input + (used < size ? used : size);
  return 1;
}

void SetAudioChecks(AudioDecoder* decoder, AudioChecks* checks) {
  if (decoder) decoder->checks = checks;
}

void RestartAudioDecoder(AudioDecoder* decoder) {
  if (!decoder) return;
  decoder->firstBlock = 1;
  std::memset(decoder->overlapTail, 0, sizeof decoder->overlapTail);
}

void CloseAudioDecoder(AudioDecoder* decoder) { Free(decoder); }

}  // namespace zarn
