// The public calls that decode a track's sound for the program and check a frame's
// packet.
#include <algorithm>
#include <new>

#include "api/public_movie.h"
#include "audio/audio_decoder.h"
#include "base/memory.h"
#include "core/movie.h"
#include "format/format.h"
#include "zarn/zarn.h"

// Ties an audio decoder to the index of the track it was opened for, so later calls need no index.
// The handle owns the decoder, and ZarnCloseTrackDecoder releases both.
struct ZarnTrackDecoder {
  zarn::AudioDecoder* decoder;
  std::uint32_t track;
};

using namespace zarn::api;

extern "C" {

int ZarnFramePictureIsWhole(const ZarnMovie* movie) {
  const zarn::Movie* m = Inside(movie);
  return m && m->picture.pictureWhole ? 1 : 0;
}

int ZarnFramePacketIsWhole(const ZarnMovie* movie) {
  const zarn::Movie* m = Inside(movie);
  if (!m || !m->reading.packet) return 0;
  zarn::PacketPart audio{};
  zarn::PacketPart picture{};
  // The track asked for is trackCount, one past the last valid index, so no real track is singled
  // out. The two parts are dropped; the answer is whether the split succeeds.
  return zarn::SplitFramePacket(zarn::FramePacket{m->reading.packet, m->reading.packetSize}, m->file.trackCount,
                                m->file.trackCount, &audio, &picture)
             ? 1
             : 0;
}

// Once `out` is known to be non-null it is cleared before the other checks, so every later failure
// leaves the caller with a null handle.
ZarnResult ZarnOpenTrackDecoder(const ZarnMovie* movie, uint32_t index, ZarnTrackDecoder** out) {
  const zarn::Movie* m = Inside(movie);
  if (!out) return Fail(ZARN_ERROR_INVALID_ARGUMENT);
  *out = nullptr;
  if (!m) return Fail(ZARN_ERROR_INVALID_ARGUMENT);
  if (index >= m->file.trackCount) return Fail(ZARN_ERROR_NO_SUCH_TRACK);
  const std::uint32_t format = m->file.trackFormats[index];
  const zarn::Allocator* allocator = movie->UsedAllocator();
  zarn::AudioDecoder* decoder =
      zarn::OpenAudioDecoder(zarn::TrackSampleRate(format), zarn::TrackChannels(format), allocator);
  if (!decoder) {
    // The decoder's reason stays as the text.
    const unsigned rate = zarn::TrackSampleRate(format);
    const unsigned channels = zarn::TrackChannels(format);
    // A null decoder can mean a bad format or a failed allocation, so the format is tested again
    // to tell them apart: 3 channels give UNSUPPORTED, 44100 Hz with 2 channels gives
    // OUT_OF_MEMORY.
    return rate == 0 || (channels != 1 && channels != 2) ? ZARN_ERROR_UNSUPPORTED : ZARN_ERROR_OUT_OF_MEMORY;
  }
  void* memory = zarn::Allocate(allocator, sizeof(ZarnTrackDecoder));
  if (!memory) {
    // No handle owns the decoder yet, so it would leak if it were not closed here.
    zarn::CloseAudioDecoder(decoder);
    return Fail(ZARN_ERROR_OUT_OF_MEMORY);
  }
  *out = new (memory) ZarnTrackDecoder{decoder, index};
  return ZARN_OK;
}

// Decodes the track's part of the movie's current packet and hands it to `sink` piece by piece; a
// false return from the sink ends the call at once. The decoder carries its overlap from one call
// to the next, so frames have to be decoded in order for their sound to join.
ZarnResult ZarnDecodeTrackPart(ZarnTrackDecoder* decoder, const ZarnMovie* movie, ZarnPcmSink sink, void* context) {
  const zarn::Movie* m = Inside(movie);
  // The track is checked again because `movie` need not be the one the decoder was opened with,
  // and the index goes into that movie's track arrays below.
  if (!decoder || !m || !sink || decoder->track >= m->file.trackCount) return Fail(ZARN_ERROR_INVALID_ARGUMENT);
  zarn::PacketPart audio{};
  zarn::PacketPart picture{};
  if (!m->reading.packet || !zarn::SplitFramePacket(zarn::FramePacket{m->reading.packet, m->reading.packetSize},
                                                    m->file.trackCount, decoder->track, &audio, &picture)) {
    return Fail(ZARN_ERROR_DAMAGED, "The frame's packet is damaged.");
  }
  if (audio.size == 0) return ZARN_OK;  // no sound for this track in this frame
  zarn::AudioPacket packet{};
  if (!zarn::ReadAudioPacket(audio.bytes, audio.size, &packet)) {
    return Fail(ZARN_ERROR_DAMAGED, "The track's part of the frame is damaged.");
  }
  // A part yields at most what its track's buffer holds: a count beyond that is damage.
  const std::uint32_t format = m->file.trackFormats[decoder->track];
  const std::uint32_t most = std::min(m->file.trackBufferSizes[decoder->track], zarn::kMostTrackPartBytes);
  const bool overfull = packet.pcmBytes > most;
  std::uint32_t remaining = overfull ? most : packet.pcmBytes;
  std::uint32_t given = 0;
  const std::uint8_t* at = packet.blocks;
  while (remaining > 0) {
    const std::int16_t* samples = nullptr;
    std::uint32_t bytes = 0;
    // A block of zero bytes would leave `remaining` unchanged and the loop without an end.
    if (!zarn::DecodeAudioBlock(decoder->decoder, at, packet.end, &samples, &bytes, &at) || bytes == 0) break;
    // The last block is cut to what is still owed: with 1000 bytes remaining, a block of 3840
    // passes on 1000.
    if (bytes > remaining) bytes = remaining;
    remaining -= bytes;
    given += bytes;
    // `samples` points into the decoder's own buffer, which the next block overwrites, so the sink
    // has to use or copy the bytes before it returns.
    if (!sink(context, samples, bytes)) return ZARN_STOPPED;
  }
  if (remaining == 0 && !overfull) return ZARN_OK;
  // The blocks ran out before the count: silence for the rest, but never more than
  // fills the frame's own time, so that sound the data does not hold stays as long as
  // the pictures it goes with.
  const std::uint32_t frameBytes = zarn::TotalPcmBytes(2 * zarn::TrackSampleRate(format) * zarn::TrackChannels(format),
                                                       1, m->file.headerRateNumerator, m->file.headerRateDenominator);
  const std::uint32_t sampleBytes = 2 * zarn::TrackChannels(format);
  // With 5000 bytes remaining, a frame time of 7056 and 3840 given, the silence is min(5000, 3216)
  // = 3216 bytes. It is 0 when the sound given already fills the frame.
  std::uint32_t silence = frameBytes > given ? std::min(remaining, frameBytes - given) : 0;
  // Cuts to whole samples of all channels, 4 bytes for stereo, so that the sound after it keeps
  // its channels in place.
  silence -= silence % sampleBytes;
  static constexpr std::int16_t kSilence[2048] = {};
  while (silence > 0) {
    // kSilence spans 4096 bytes, so 5000 bytes of silence go out as 4096 and then 904.
    const std::uint32_t bytes = silence < sizeof kSilence ? silence : static_cast<std::uint32_t>(sizeof kSilence);
    silence -= bytes;
    if (!sink(context, kSilence, bytes)) return ZARN_STOPPED;
  }
  // The sink has received the decoded sound and any silence by now, so this failure does not mean
  // that nothing was delivered.
  return Fail(ZARN_ERROR_DAMAGED, overfull ? "The track's part of the frame declares more sound than its track holds."
                                           : "The track's part of the frame ends before its sound does.");
}

void ZarnCloseTrackDecoder(ZarnTrackDecoder* decoder) {
  if (!decoder) return;
  // The decoder goes first, since its pointer is read from the handle freed below.
  zarn::CloseAudioDecoder(decoder->decoder);
  decoder->~ZarnTrackDecoder();
  zarn::Free(decoder);
}

}  // extern "C"
