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
  const StreamReader& r = m->reader;
  const std::uint32_t newest[kHistoryCount] = {
      decodeStart, m->audioTime, m->videoTime, m->blitTime, r.foregroundTime, r.idleFillTime.load(),
      r.busyFillTime.load()};
  for (std::uint32_t i = 0; i < kHistoryCount; ++i) {
    std::memmove(m->history[i] + 1, m->history[i], m->historyBytes);
    m->history[i][0] = newest[i];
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
  while (remaining > 0) {
    // A ring short of room hands what it can to the output first.
    if (m->soundRingSize - m->soundRingFilled < remaining) movie_detail::MoveRingToOutput(m);
    if (m->soundRingFilled >= m->soundRingSize) break;
    const std::int16_t* samples = nullptr;
    std::uint32_t bytes = 0;
    if (!DecodeAudioBlock(m->audioDecoder, at, packet.end, &samples, &bytes, &at) || bytes == 0) break;
    if (bytes > remaining) bytes = remaining;
    remaining -= bytes;
    const std::uint32_t space = m->soundRingSize - m->soundRingFilled;
    if (bytes > space) bytes = space;
    m->soundRingFilled += bytes;
    const auto* from = reinterpret_cast<const std::uint8_t*>(samples);
    const auto toEnd = static_cast<std::uint32_t>(m->soundRingEnd - m->soundRingWrite);
    const std::uint32_t first = bytes < toEnd ? bytes : toEnd;
    std::memcpy(m->soundRingWrite, from, first);
    std::memcpy(m->soundRingStart, from + first, bytes - first);
    m->soundRingWrite = first < toEnd ? m->soundRingWrite + first : m->soundRingStart + (bytes - first);
  }
  UnlockSound(m);
}

void DecodePicture(Movie* m, const PacketPart& picture) {
  if (!m->copySkipped) std::memset(m->changedBlocks, 0, m->changedBlocksCount);
  movie_detail::ReaderTurn(m);
  m->pictureWhole = 0;
  if (!picture.bytes) return;  // a damaged packet keeps the previous picture
  const std::uint32_t older = m->currentPlaneSet;
  const std::uint32_t target = older ^ 1u;
  const VideoPictures pictures{.current = PlaneSetAt(m->planeSets[target], m->lumaPitch, m->lumaRows),
                               .reference = PlaneSetAt(m->planeSets[older], m->lumaPitch, m->lumaRows),
                               .currentAlpha = m->alphaPlanes[target],
                               .referenceAlpha = m->alphaPlanes[older],
                               .changedMap = m->changedBlocks,
                               .frameWidth = m->frameWidth,
                               .frameHeight = m->frameHeight,
                               .lumaPitch = m->lumaPitch,
                               .lumaRows = m->lumaRows};
  const CodedVideoFrame frame{.data = picture.bytes,
                              .size = picture.size,
                              .keyFrame = IsKeyEntry(m->frameIndex[m->currentFrame - 1]),
                              .workingFlags = m->openFlags,
                              .headerFlags = m->headerFlags};
  // The decoder's guards count where the data did not hold the picture (streams that
  // run out before it is drawn, sections outside the data); they are touched only when
  // they fire. The decode threads do not count them: a movie that has them is marked by
  // its packet alone.
  VideoChecks checks{};
  VideoChecks* counted = m->decodeWorkers == nullptr ? &checks : nullptr;
  DecodeVideoFrame(pictures, frame, m->valueStreamBuffers, counted, m->decodeWorkers);
  m->pictureWhole = checks.Total() == 0 ? 1u : 0u;
  m->currentPlaneSet = target;
}

// The chosen track's part and the picture data of the loaded packet; both empty for a
// damaged packet. track = trackCount asks for the picture alone.
void SplitLoadedPacket(const Movie* m, std::uint32_t track, PacketPart* audio, PacketPart* picture) {
  if (!SplitFramePacket(FramePacket{m->packet, m->packetSize}, m->trackCount, track, audio, picture)) {
    *audio = PacketPart{};
    *picture = PacketPart{};
  }
}

}  // namespace

void movie_detail::DecodeLoadedPicture(Movie* movie) {
  PacketPart audio{};
  PacketPart picture{};
  SplitLoadedPacket(movie, movie->trackCount, &audio, &picture);
  DecodePicture(movie, picture);
}

bool movie_detail::DecodeSoundAhead(Movie* movie) {
  if (!HasSoundTrack(movie) || !movie->soundOn || movie->readFailed || movie->reader.ended.load()) return false;
  PacketPart audio{};
  PacketPart picture{};
  SplitLoadedPacket(movie, static_cast<std::uint32_t>(movie->soundTrack), &audio, &picture);
  AudioPacket packet{};
  if (audio.size != 0 && ReadAudioPacket(audio.bytes, audio.size, &packet) &&
      packet.pcmBytes > movie->soundRingSize - movie->soundRingFilled) {
    return false;  // not all of it would fit: it waits for its frame
  }
  const std::uint32_t start = ReadMilliseconds();
  DecodeSound(movie, audio);
  movie->audioTime += ReadMilliseconds() - start;
  movie->soundAhead = 1;
  return true;
}

std::uint32_t DecodeFrame(Movie* movie) {
  if (!movie || movie->decodedFrame == movie->currentFrame) return 0;
  StreamReader* reader = &movie->reader;
  reader->ownerBusy.store(1);
  const std::uint32_t decodeStart = ReadMilliseconds();
  movie->decodeStart = decodeStart;
  ShiftHistories(movie, decodeStart);
  if (!movie->playStarted) {
    // The first decode: its window reaches back one frame, and the fills of the open
    // do not count as playback reading.
    if (movie->roundedFps > 1 && movie->headerRateNumerator) {
      movie->history[0][1] = decodeStart - static_cast<std::uint32_t>(
                                               std::uint64_t{movie->headerRateDenominator} * 1000 /
                                               movie->headerRateNumerator);
    }
    reader->busyFillTime.store(0);
    reader->idleFillTime.store(0);
    movie->playStart = decodeStart;
    movie->playStarted = 1;
  } else if (HasSoundTrack(movie)) {
    PumpSound(movie);
  }
  movie->frameStartTime = decodeStart;
  movie->frameTimePending = 1;
  if (reader->ended.load()) movie->readFailed = 1;
  if (movie->readFailed) {
    reader->ownerBusy.store(0);
    return 1;
  }

  PacketPart audio{};
  PacketPart picture{};
  const std::uint32_t track = HasSoundTrack(movie) ? static_cast<std::uint32_t>(movie->soundTrack) : movie->trackCount;
  SplitLoadedPacket(movie, track, &audio, &picture);
  if (HasSoundTrack(movie)) {
    if (!movie->soundAhead) DecodeSound(movie, audio);
    movie->soundAhead = 0;
    LockSound(movie);
    movie_detail::FollowSoundDevice(movie, movie_detail::SoundLead(movie));
    UnlockSound(movie);
  }
  const std::uint32_t audioDone = ReadMilliseconds();

  if (movie->videoOn) DecodePicture(movie, picture);
  if (HasSoundTrack(movie)) PumpSound(movie);

  movie->changedRectCount = -1;
  movie->framesDecoded += 1;
  const std::uint32_t now = ReadMilliseconds();
  if (!movie->clockAnchored) movie_detail::AnchorClock(movie, movie->clock.now ? movie_detail::PlayingTime(movie) : now);
  movie->decodeEnd = now;
  movie->blitPending = 1;
  movie->audioTime += audioDone - decodeStart;
  movie->videoTime += movie->decodeEnd - audioDone;
  movie->decodedFrame = movie->shownFrame = movie->currentFrame;
  reader->ownerBusy.store(0);
  return 0;
}

}  // namespace zarn
