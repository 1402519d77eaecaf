// The cursor over a movie's frames: one packet a step, and the seek that sets it.
//
// The packets carry the sound ahead of the pictures (the first one most), so the sound
// that plays with frame k lies in earlier packets than its picture. A seek to frame k
// therefore first steps through the packets holding the sound of frame k's time (from
// one packet with sound before it, which settles the sound decoder and is then
// dropped), then lets the library seek to frame k, which decodes the pictures from the
// key frame before it; the steps after that load one packet each, sound and picture.
#include <cstring>

#include "base/crc32.h"
#include "web/module/web_movie.h"

namespace {

using zarn::web::Cursor;

// Sound from a track decoder into the step's buffer: what lies before the cursor's
// skip position is dropped, what goes past the buffer too (the decode then stops).
struct SoundSink {
  ZarnWebMovie* movie;
  std::uint32_t bytes;

  static int Take(void* context, const int16_t* samples, uint32_t bytes) {
    auto* sink = static_cast<SoundSink*>(context);
    ZarnWebMovie* m = sink->movie;
    const auto* from = reinterpret_cast<const std::uint8_t*>(samples);
    const std::uint64_t position = m->soundPosition;
    m->soundPosition += bytes;
    if (m->soundPosition <= m->cursor.soundSkip) return 1;
    if (position < m->cursor.soundSkip) {
      const auto before = static_cast<std::uint32_t>(m->cursor.soundSkip - position);
      from += before;
      bytes -= before;
    }
    const std::uint32_t room = m->pcmCapacity - sink->bytes;
    const std::uint32_t taken = bytes < room ? bytes : room;
    std::memcpy(reinterpret_cast<std::uint8_t*>(m->pcm) + sink->bytes, from, taken);
    sink->bytes += taken;
    return taken == bytes ? 1 : 0;
  }
};

void LoadPacket(ZarnWebMovie* m, std::uint32_t k) {
  if (m->cursor.loaded != zarn::web::kNone && m->cursor.loaded + 1 == k) ZarnNextFrame(m->movie);
  else ZarnGoToFrame(m->movie, k + 1);
  m->cursor.loaded = k;
}

// The loaded packet's part of the chosen track, into the step's buffer.
void TakeSound(ZarnWebMovie* m, std::uint32_t k, ZarnWebFrame& out) {
  if (!m->decoder || k < m->cursor.soundFrom) return;
  m->soundPosition = m->map.SoundBefore(k);
  SoundSink sink{m, 0};
  ZarnDecodeTrackPart(m->decoder, m->movie, &SoundSink::Take, &sink);
  // The position goes on as the frame map counts, whatever the part really yielded.
  m->soundPosition = m->map.SoundBefore(k + 1);
  // Padding to whole samples, should a damaged part end inside one.
  const std::uint32_t align = 2 * m->info.channels;
  while (sink.bytes % align != 0 && sink.bytes < m->pcmCapacity) {
    reinterpret_cast<std::uint8_t*>(m->pcm)[sink.bytes++] = 0;
  }
  out.pcmBytes = sink.bytes;
  if (m->checksums) out.pcmCrc = zarn::Crc32(reinterpret_cast<const std::uint8_t*>(m->pcm), sink.bytes, out.pcmCrc);
  out.pcmTotal += sink.bytes;
}

void DescribePicture(ZarnWebMovie* m, std::uint32_t k, ZarnWebFrame& out) {
  ZarnPicture picture = ZARN_INIT(ZarnPicture);
  ZarnGetPicture(m->movie, &picture);
  out.frame = k + 1;
  out.luma = picture.luma;
  out.cb = picture.cb;
  out.cr = picture.cr;
  out.alpha = picture.alpha;
  out.lumaCrc = m->checksums ? zarn::PlaneCrc32(picture.luma, picture.lumaPitch, picture.width, picture.height) : 0;
}

}  // namespace

extern "C" {

int ZarnWebStep(ZarnWebMovie* m) {
  if (!m || !m->movie) return ZARN_WEB_END;
  Cursor& c = m->cursor;
  ZarnWebFrame& out = m->frame;
  out.frame = 0;
  out.damaged = 0;
  out.pcmBytes = 0;
  if (c.ended || c.next >= m->info.frameCount) return ZARN_WEB_END;
  const std::uint32_t k = c.next++;
  bool decoded = false;
  if (c.seekTo != zarn::web::kNone && k == c.seekTo) {
    c.seekTo = zarn::web::kNone;
    decoded = ZarnSeekToFrame(m->movie, k + 1) == ZARN_OK;
    c.loaded = k;
    if (!decoded) {
      c.ended = true;
      return ZARN_WEB_CUT;
    }
  } else {
    LoadPacket(m, k);
  }
  // A damaged packet shows the previous picture and plays no sound, as zrn decode
  // writes it.
  if (ZarnFramePacketIsWhole(m->movie)) TakeSound(m, k, out);
  else out.damaged = 1;
  if (c.seekTo != zarn::web::kNone) return ZARN_WEB_SOUND;  // on the way to a seek's frame
  if (!decoded && ZarnDecodeFrame(m->movie) < 0) {
    c.ended = true;
    return ZARN_WEB_CUT;
  }
  ++m->picturesSinceConversion;
  DescribePicture(m, k, out);
  return ZARN_WEB_PICTURE;
}

uint32_t ZarnWebSeek(ZarnWebMovie* m, uint32_t frame) {
  if (!m || !m->movie) return 0;
  const std::uint32_t count = m->info.frameCount;
  const std::uint32_t k = frame == 0 ? 0 : (frame > count ? count - 1 : frame - 1);
  Cursor& c = m->cursor;
  c.ended = false;
  c.seekTo = k;
  c.soundFrom = count;
  c.soundSkip = 0;
  if (m->decoder) {
    // A fresh decoder, as at the start; one packet of sound before the first one kept
    // settles it for a place further on.
    ZarnCloseTrackDecoder(m->decoder);
    if (ZarnOpenTrackDecoder(m->movie, static_cast<std::uint32_t>(m->info.track), &m->decoder) != ZARN_OK) {
      m->info.track = -1;  // out of memory: the movie plays on silently
    }
  }
  if (m->decoder) {
    // The stream position of frame k's time: k frame durations of samples.
    const std::uint64_t numerator = m->info.rateNumerator;
    const std::uint64_t ticks = std::uint64_t{k} * m->info.rateDenominator;  // k / fps = ticks / numerator
    const std::uint64_t seconds = ticks / numerator;
    // Beyond some hundred years of sound (a rate no movie plays at) there is none.
    if (seconds < (std::uint64_t{1} << 32)) {
      const std::uint64_t samples = seconds * m->info.sampleRate + ticks % numerator * m->info.sampleRate / numerator;
      c.soundSkip = samples * 2 * m->info.channels;
      const std::uint32_t holding = m->map.FrameHoldingSound(c.soundSkip);
      if (holding < count) c.soundFrom = m->map.SoundFrameBefore(holding);
    }
  }
  c.next = c.soundFrom < k ? c.soundFrom : k;
  m->frame.pcmCrc = 0;
  m->frame.pcmTotal = 0;
  // The pictures decoded on the way are not converted: the next conversion is whole.
  m->picturesSinceConversion = 2;
  return k + 1;
}

uint32_t ZarnWebFrameAtTime(const ZarnWebMovie* m, uint32_t milliseconds) {
  if (!m || !m->movie) return 0;
  // floor(ms x fps / 1000) frames have passed.
  const std::uint64_t passed =
      std::uint64_t{milliseconds} * m->info.rateNumerator / (std::uint64_t{1000} * m->info.rateDenominator);
  return passed >= m->info.frameCount ? m->info.frameCount : static_cast<std::uint32_t>(passed) + 1;
}

}  // extern "C"
