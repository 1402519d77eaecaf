// The public calls of include/zarn/zarn.h that decode a track's sound for the program
// and check a frame's packet.
#include <new>

#include "audio/audio_decoder.h"
#include "base/memory.h"
#include "core/movie.h"
#include "format/format.h"
#include "zarn/zarn.h"

// Ties a decoder to one track index. It holds no movie, so the movie is passed again with each
// part to decode.
struct ZarnTrackDecoder {
  zarn::AudioDecoder* decoder;
  std::uint32_t track;
};

namespace {

const zarn::Movie* Inside(const ZarnMovie* movie) { return reinterpret_cast<const zarn::Movie*>(movie); }

}  // namespace

extern "C" {

int ZarnFramePacketIsWhole(const ZarnMovie* movie) {
  const zarn::Movie* m = Inside(movie);
  if (!m || !m->packet) return 0;
  // The split needs a track index, and trackCount is given for it: one past the last track, so it
  // names none. Only the success of the split counts, and both parts are discarded.
  zarn::PacketPart audio{};
  zarn::PacketPart picture{};
  return zarn::SplitFramePacket(zarn::FramePacket{m->packet, m->packetSize}, m->trackCount, m->trackCount, &audio,
                                &picture)
             ? 1
             : 0;
}

ZarnTrackDecoder* ZarnOpenTrackDecoder(const ZarnMovie* movie, uint32_t index) {
  const zarn::Movie* m = Inside(movie);
  if (!m || index >= m->trackCount) {
    zarn::SetLastErrorText("The movie has no such track.");
    return nullptr;
  }
  const std::uint32_t format = m->trackFormats[index];
  zarn::AudioDecoder* decoder = zarn::OpenAudioDecoder(zarn::TrackSampleRate(format), zarn::TrackChannels(format));
  // OpenAudioDecoder has already set the error text.
  if (!decoder) return nullptr;
  void* memory = zarn::Allocate(sizeof(ZarnTrackDecoder));
  if (!memory) {
    // Nothing else holds the decoder yet, so it would leak if it were not closed here.
    zarn::CloseAudioDecoder(decoder);
    zarn::SetLastErrorText("Out of memory.");
    return nullptr;
  }
  return new (memory) ZarnTrackDecoder{decoder, index};
}

// Returns 1 when the declared sound was delivered or there was none, -1 when the sink stopped it,
// and 0 for bad input or a part filled up with silence. Pass parts in playing order, since each
// block is cross-faded with the one before.
int ZarnDecodeTrackPart(ZarnTrackDecoder* decoder, const ZarnMovie* movie, ZarnPcmSink sink, void* context) {
  const zarn::Movie* m = Inside(movie);
  if (!decoder || !m || !sink || !m->packet) return 0;
  zarn::PacketPart audio{};
  zarn::PacketPart picture{};
  if (!zarn::SplitFramePacket(zarn::FramePacket{m->packet, m->packetSize}, m->trackCount, decoder->track, &audio,
                              &picture)) {
    return 0;
  }
  if (audio.size == 0) return 1;  // no sound for this track in this frame
  zarn::AudioPacket packet{};
  if (!zarn::ReadAudioPacket(audio.bytes, audio.size, &packet)) return 0;
  std::uint32_t remaining = packet.pcmBytes;
  const std::uint8_t* at = packet.blocks;
  while (remaining > 0) {
    const std::int16_t* samples = nullptr;
    std::uint32_t bytes = 0;
    // A block of no bytes also ends the loop, because `remaining` would never shrink.
    if (!zarn::DecodeAudioBlock(decoder->decoder, at, packet.end, &samples, &bytes, &at) || bytes == 0) break;
    // The last block is cut to the declared count: with 5000 bytes declared and blocks of 3840,
    // the second delivers 1160.
    if (bytes > remaining) bytes = remaining;
    remaining -= bytes;
    if (!sink(context, samples, bytes)) return -1;
  }
  if (remaining == 0) return 1;
  // The blocks ran out before the count the part declares: silence for the rest.
  static constexpr std::int16_t kSilence[2048] = {};
  while (remaining > 0) {
    // The silent buffer holds 4096 bytes, so 5000 missing bytes go out as 4096 and then 904.
    const std::uint32_t bytes = remaining < sizeof kSilence ? remaining : static_cast<std::uint32_t>(sizeof kSilence);
    remaining -= bytes;
    if (!sink(context, kSilence, bytes)) return -1;
  }
  return 0;
}

void ZarnCloseTrackDecoder(ZarnTrackDecoder* decoder) {
  if (!decoder) return;
  // The inner decoder goes first, while the record that points to it still exists.
  zarn::CloseAudioDecoder(decoder->decoder);
  decoder->~ZarnTrackDecoder();
  zarn::Free(decoder);
}

}  // extern "C"
