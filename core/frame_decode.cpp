// DecodeFrame: the loaded frame's sound into the sound ring, its picture into the next
// plane set, and the one-second histories.
#include <cstring>

#include "audio/audio_decoder.h"
#include "format/format.h"
#include "core/frame_schedule.h"
#include "core/movie.h"
#include "core/movie_internal.h"
#include "io/stream_reader.h"
#include "video/decode_frame.h"

namespace zarn {

namespace {

void ShiftHistories(Movie* m, std::uint32_t decodeStart) {
  const StreamReader& r = m->reading.reader;
  const std::uint32_t newest[kHistoryCount] = {decodeStart,          m->accounts.audioTime, m->accounts.videoTime,
                                               m->accounts.blitTime, r.foregroundTime,      r.idleFillTime.load(),
                                               r.busyFillTime.load()};
  for (std::uint32_t i = 0; i < kHistoryCount; ++i) {
    std::memmove(m->accounts.history[i] + 1, m->accounts.history[i], m->accounts.historyBytes);
    m->accounts.history[i][0] = newest[i];
  }
}

// Decodes the chosen track's part of the packet into the sound ring; what does not
// fit is dropped.
void DecodeSound(Movie* m, const PacketPart& audio) {
  AudioPacket packet{};
  if (audio.size == 0 || !ReadAudioPacket(audio.bytes, audio.size, &packet)) return;
  LockSound(m);
  std::uint32_t remaining = packet.pcmBytes;
  const std::uint8_t* at = packet.blocks;
  while (remaining > 0 && m->audio.soundRingFilled < m->audio.soundRingSize) {
    const std::int16_t* samples = nullptr;
    std::uint32_t bytes = 0;
    if (!DecodeAudioBlock(m->audio.audioDecoder, at, packet.end, &samples, &bytes, &at) || bytes == 0) break;
    if (bytes > remaining) bytes = remaining;
    remaining -= bytes;
    const std::uint32_t space = m->audio.soundRingSize - m->audio.soundRingFilled;
    if (bytes > space) bytes = space;
    m->audio.soundRingFilled += bytes;
    const auto* from = reinterpret_cast<const std::uint8_t*>(samples);
    const auto toEnd = static_cast<std::uint32_t>(m->audio.soundRingEnd - m->audio.soundRingWrite);
    const std::uint32_t first = bytes < toEnd ? bytes : toEnd;
    std::memcpy(m->audio.soundRingWrite, from, first);
    std::memcpy(m->audio.soundRingStart, from + first, bytes - first);
    m->audio.soundRingWrite =
        first < toEnd ? m->audio.soundRingWrite + first : m->audio.soundRingStart + (bytes - first);
  }
  UnlockSound(m);
}

void DecodePicture(Movie* m, const PacketPart& picture) {
  if (!m->picture.copySkipped) std::memset(m->picture.changedBlocks, 0, m->picture.changedBlocksCount);
  movie_detail::ReaderTurn(m);
  m->picture.pictureWhole = 0;
  if (!picture.bytes) return;  // a damaged packet keeps the previous picture
  const std::uint32_t older = m->picture.currentPlaneSet;
  const std::uint32_t target = older ^ 1u;
  const VideoPictures pictures{
      .current = PlaneSetAt(m->picture.planeSets[target], m->picture.lumaPitch, m->picture.lumaRows),
      .reference = PlaneSetAt(m->picture.planeSets[older], m->picture.lumaPitch, m->picture.lumaRows),
      .currentAlpha = m->picture.alphaPlanes[target],
      .referenceAlpha = m->picture.alphaPlanes[older],
      .changedMap = m->picture.changedBlocks,
      .frameWidth = m->file.frameWidth,
      .frameHeight = m->file.frameHeight,
      .lumaPitch = m->picture.lumaPitch,
      .lumaRows = m->picture.lumaRows};
  const CodedVideoFrame frame{.data = picture.bytes,
                              .size = picture.size,
                              .keyFrame = IsKeyEntry(m->file.frameIndex[m->schedule.currentFrame - 1]),
                              .workingFlags = m->openFlags,
                              .headerFlags = m->file.headerFlags};
  // The decoder's guards count where the data did not hold the picture (streams that
  // run out before it is drawn, sections outside the data); they are touched only when
  // they fire. The decode threads do not count them: a movie that has them is marked by
  // its packet alone.
  VideoChecks checks{};
  VideoChecks* counted = m->picture.decodeWorkers == nullptr ? &checks : nullptr;
  DecodeVideoFrame(pictures, frame, m->picture.valueStreamBuffers, counted, m->picture.decodeWorkers);
  m->picture.pictureWhole = checks.Total() == 0 ? 1u : 0u;
  m->picture.currentPlaneSet = target;
}

// The chosen track's part and the picture data of the loaded packet; both empty for a
// damaged packet. track = trackCount asks for the picture alone.
void SplitLoadedPacket(const Movie* m, std::uint32_t track, PacketPart* audio, PacketPart* picture) {
  if (!SplitFramePacket(FramePacket{m->reading.packet, m->reading.packetSize}, m->file.trackCount, track, audio,
                        picture)) {
    *audio = PacketPart{};
    *picture = PacketPart{};
  }
}

}  // namespace

void movie_detail::DecodeLoadedPicture(Movie* movie) {
  PacketPart audio{};
  PacketPart picture{};
  SplitLoadedPacket(movie, movie->file.trackCount, &audio, &picture);
  DecodePicture(movie, picture);
}

std::uint32_t DecodeFrame(Movie* movie) {
  if (!movie || movie->schedule.decodedFrame == movie->schedule.currentFrame) return 0;
  StreamReader* reader = &movie->reading.reader;
  reader->ownerBusy.store(1);
  const std::uint32_t decodeStart = ReadMilliseconds();
  movie->accounts.decodeStart = decodeStart;
  ShiftHistories(movie, decodeStart);
  if (movie->schedule.playStart == 0) {
    // The first decode: its window reaches back one frame, and the fills of the open
    // do not count as playback reading.
    if (movie->accounts.roundedFps > 1 && movie->file.headerRateNumerator) {
      movie->accounts.history[0][1] =
          decodeStart - static_cast<std::uint32_t>(std::uint64_t{movie->file.headerRateDenominator} * 1000 /
                                                   movie->file.headerRateNumerator);
    }
    reader->busyFillTime.store(0);
    reader->idleFillTime.store(0);
    movie->schedule.playStart = decodeStart;
  } else if (HasSoundTrack(movie)) {
    PumpSound(movie);
  }
  movie->accounts.frameStartTime = decodeStart;
  if (reader->ended.load()) movie->reading.readFailed = 1;
  if (movie->reading.readFailed) {
    reader->ownerBusy.store(0);
    return 1;
  }

  PacketPart audio{};
  PacketPart picture{};
  const std::uint32_t track =
      HasSoundTrack(movie) ? static_cast<std::uint32_t>(movie->audio.soundTrack) : movie->file.trackCount;
  SplitLoadedPacket(movie, track, &audio, &picture);
  if (HasSoundTrack(movie)) DecodeSound(movie, audio);
  const std::uint32_t audioDone = ReadMilliseconds();

  if (movie->schedule.videoOn) DecodePicture(movie, picture);
  if (HasSoundTrack(movie)) PumpSound(movie);

  movie->picture.changedRectCount = -1;
  movie->schedule.framesDecoded += 1;
  const std::uint32_t now = ReadMilliseconds();
  if (movie->schedule.clockBase == 0)
    movie_detail::AnchorClock(movie->schedule, movie->schedule.clock.now ? movie_detail::PlayingTime(movie->schedule) : now);
  movie->accounts.decodeEnd = now;
  movie->accounts.audioTime += audioDone - decodeStart;
  movie->accounts.videoTime += movie->accounts.decodeEnd - audioDone;
  movie->schedule.decodedFrame = movie->schedule.shownFrame = movie->schedule.currentFrame;
  reader->ownerBusy.store(0);
  return 0;
}

}  // namespace zarn
