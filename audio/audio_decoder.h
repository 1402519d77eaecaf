// The audio decoder: turns a track's coded audio blocks into 16-bit PCM.
//
// A track's part of a frame is an AudioPacket: a u32 little-endian count P of the PCM
// bytes the packet yields, then coded blocks packed one after another. Every block yields
// the same number of interleaved 16-bit samples (block length minus overlap); the output
// of the packet's last block is cut to what P still owes. Blocks come from untrusted
// files, so every read is bounded by the end of the packet: words missing there read as
// zero, and a packet whose P asks for more blocks than its bytes hold stops at its end.
//
// Typical use, for one packet (`data`, `length` bytes):
//   AudioPacket packet;
//   if (ReadAudioPacket(data, length, &packet)) {
//     const std::uint8_t* at = packet.blocks;
//     std::uint32_t remaining = packet.pcmBytes;
//     const std::int16_t* samples; std::uint32_t bytes;
//     while (remaining > 0 &&
//            DecodeAudioBlock(decoder, at, packet.end, &samples, &bytes, &at)) {
//       bytes = bytes < remaining ? bytes : remaining;
//       remaining -= bytes;  // ... copy `bytes` bytes of `samples` ...
//     }
//   }
//
// Checking mode: the decoder's guards (the reads bounded by the packet's end, a packet
// stopping where its bytes end) keep damaged packets safe; a well-formed packet never
// needs them. With an AudioChecks record attached (SetAudioChecks) every guard that
// fires adds one to its count, so a writer's or encoder's tests can decode their own
// output and assert that Total() stays 0:
//   AudioChecks checks{};
//   SetAudioChecks(decoder, &checks);
//   ... ReadAudioPacket(data, length, &packet, &checks), DecodeAudioBlock as above ...
//   EXPECT_EQ(checks.Total(), 0u);
// Without a record (the default, and what playback does) nothing is counted and
// nothing is slower.
//
// The decoder holds no lock and is not thread-safe; one decoder serves one track.
// Decoding a block allocates nothing; its scratch space (about 44 KB) is on the stack of
// the calling thread.
#pragma once
#include <cstdint>

namespace zarn {

struct Allocator;

// One decoder for one track; a single block from Allocate (see audio_decoder_record.h).
struct AudioDecoder;

// The counts of the checking mode; the decoder only ever adds to them.
struct AudioChecks {
  std::uint32_t missingWords;  // a block whose fields reached past the packet's end (read as zero)
  std::uint32_t blockPastEnd;  // a block asked for at or past the packet's end: P wants more
                               // blocks than the bytes hold
  std::uint32_t shortPacket;   // an audio part of 1 to 3 bytes, too short for its PCM count
                               // (counted by ReadAudioPacket when given the record)

  std::uint32_t Total() const { return missingWords + blockPastEnd + shortPacket; }
};

// A view of one track's audio bytes inside a frame packet.
struct AudioPacket {
  std::uint32_t pcmBytes;       // P: bytes of 16-bit interleaved PCM the packet yields
  const std::uint8_t* blocks;   // the first coded block
  const std::uint8_t* end;      // one past the packet's last byte
};

// Reads the PCM byte count at the start of a track's `length` audio bytes at `data` and
// fills `packet`. Returns 1 on success; 0 when `length` is below 4 (0 means the track has
// no audio in this frame, 1 to 3 is a damaged packet, counted in checks->shortPacket
// when checks is given) or an argument is null.
std::uint32_t ReadAudioPacket(const std::uint8_t* data, std::uint32_t length, AudioPacket* packet,
                              AudioChecks* checks = nullptr);

// The most critical bands a block has.
inline constexpr std::uint32_t kMaxAudioBands = 25;

// The shape of a track's blocks, as the decoder derives it from the rate and the channel
// count (an encoder's blocks must have the same).
struct AudioBlockFigures {
  std::uint32_t blockLength;    // N: interleaved samples one block spans
  float gain;                   // 2 / sqrt(N) as a 32-bit float, the factor of every sample
  std::uint32_t overlapLength;  // V = N / 16
  std::uint32_t bandCount;      // 1 to 25
  std::uint32_t bandBoundaries[kMaxAudioBands + 1];  // first bin of each band; [bandCount] = N / 2
};

// The figures for `rate` Hz (1..65535) and `channels` (1 or 2); false for others.
bool GetAudioBlockFigures(std::uint32_t rate, std::uint32_t channels, AudioBlockFigures* figures);

// Creates a decoder for `rate` Hz (bits 0-15 of the track's format word) and `channels`
// (1, or 2 for interleaved stereo). Returns null with a last error text when the memory
// hook fails or the rate (1..65535) or channel count is out of range.
// The decoder's memory comes from the allocator when one is given (base/memory.h).
AudioDecoder* OpenAudioDecoder(std::uint32_t rate, std::uint32_t channels, const Allocator* allocator = nullptr);

// Decodes the block starting at `input`; `end` is one past the last byte of the packet,
// and no byte at or after it is read (missing words count as zero). On success returns 1
// and sets, for each output that is not null: `samples` to the decoder's output buffer
// (valid until the next call), `byteCount` to the bytes one block yields, 2 x (N - V),
// and `next` to the first byte after the block (never past `end`).
// Returns 0 and decodes nothing when the decoder or input is null or input is not before
// end (counted in the attached record's blockPastEnd); then `samples` is null,
// `byteCount` 0 and `next` is `input`. A block whose fields reach past `end` counts in
// missingWords.
std::uint32_t DecodeAudioBlock(AudioDecoder* decoder, const std::uint8_t* input,
                               const std::uint8_t* end, const std::int16_t** samples,
                               std::uint32_t* byteCount, const std::uint8_t** next);

// Attaches a checking-mode record to the decoder (null detaches it). The record must
// outlive its use by the decoder; the decoder does not own it.
void SetAudioChecks(AudioDecoder* decoder, AudioChecks* checks);

// Starts the decoder afresh after a jump in the stream (a seek): the next block is
// decoded as a stream's first, with nothing of the block before it overlapped in, as
// a new decoder would. Null does nothing.
void RestartAudioDecoder(AudioDecoder* decoder);

// Frees the decoder; null does nothing.
void CloseAudioDecoder(AudioDecoder* decoder);

}  // namespace zarn
