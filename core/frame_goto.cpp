// Loading a frame's packet, and stepping from one frame to the next.
#include <cstring>

#include "audio/audio_decoder.h"
#include "format/format.h"
#include "core/frame_schedule.h"
#include "core/movie.h"
#include "core/movie_internal.h"
#include "io/service.h"
#include "io/stream_reader.h"

namespace zarn {

namespace {

// How the first frame is reached.
enum class FirstFrame {
  Restart,  // a jump: the sound ring and the clock start afresh
  Join,     // the next pass of a loop: its sound follows the last pass's without a gap
};

void LoadFrame(Movie* movie, std::uint32_t n, FirstFrame first) {
  if (n == 0) n = 1;
  // Only the frames the index was checked for can be loaded.
  if (n > movie->frameCount) n = movie->frameCount;
  const std::uint32_t k = n - 1;
  if (HasSoundTrack(movie)) PumpSound(movie);
  movie->shownFrame = movie->currentFrame;
  if (k == 0 && first == FirstFrame::Restart) {
    if (movie->soundOn) {
      SetSoundOn(movie, 0);
      SetSoundOn(movie, 1);
    }
    movie_detail::RestartClock(movie);
  } else if (k == 0 && HasSoundTrack(movie)) {
    // The track starts again: its first block is decoded as a stream's first (as the
    // movie's own decoding of it is), behind the sound still in the ring and the
    // output; the clock runs on.
    LockSound(movie);
    RestartAudioDecoder(movie->audioDecoder);
    UnlockSound(movie);
  }
  const std::uint32_t offset = EntryOffset(movie->frameIndex[k]);
  const std::uint32_t size = EntryOffset(movie->frameIndex[k + 1]) - offset;
  if (!movie->memoryData) {
    StreamReader* reader = &movie->reader;
    // A short read ends the stream; the decode then stops.
    reader->ReadFrame(reader, k, offset, const_cast<std::uint8_t*>(movie->packet), size);
  } else {
    movie->packet = movie->memoryData + (offset - EntryOffset(movie->frameIndex[0]));
  }
  movie->packetSize = size;
  movie->soundAhead = 0;
  movie_detail::StoreCurrentFrame(movie, n);
  // The first pass ran its sound out with its last frames; the next one's first packet
  // brings the lead back, and goes into the ring now rather than at its frame, so
  // that the output has it before it runs dry.
  if (k == 0 && first == FirstFrame::Join) movie_detail::DecodeSoundAhead(movie);
  if (HasSoundTrack(movie)) PumpSound(movie);
}

// After an underrun the sound resumes where the pictures are, and nothing of it is
// thrown away: what the ring and the output hold stays, and silence goes in front of
// it until they hold the lead the sound had over the pictures (the one measured while
// it played, else prebufferBytes). The read-ahead ring is topped up meanwhile and the
// clock restarts. Both locks are held so that neither service runs meanwhile.
void Reprime(Movie* movie) {
  LockClients(&movie->soundClient, &movie->ioClient);
  if (!movie->memoryData) {
    StreamReader* reader = &movie->reader;
    while (FillPercent(*reader) < 90) {
      if (reader->FillStep(reader) == 0) break;
    }
  }
  movie->soundSkips += 1;
  const std::uint32_t lead = movie_detail::SoundLead(movie);
  const std::uint32_t wanted = movie->leadTarget != 0 ? movie->leadTarget : movie->prebufferBytes;
  const std::uint32_t room = movie->soundRingSize - movie->soundRingFilled;
  std::uint32_t missing = lead < wanted ? wanted - lead : 0;
  if (missing > room) missing = room;
  missing &= ~3u;  // whole sample frames
  if (missing != 0) {
    auto at = static_cast<std::uint32_t>(movie->soundRingRead - movie->soundRingStart);
    at = at >= missing ? at - missing : at + movie->soundRingSize - missing;
    movie->soundRingRead = movie->soundRingStart + at;
    // Silence in front of what is left, wrapping at the ring's end.
    const std::uint32_t toEnd = movie->soundRingSize - at;
    const std::uint32_t first = missing < toEnd ? missing : toEnd;
    std::memset(movie->soundRingRead, 0, first);
    std::memset(movie->soundRingStart, 0, missing - first);
    movie->soundRingFilled += missing;
  }
  // The lead is back where it settled; one still being learnt is learnt again.
  if (movie->leadTarget != 0) {
    movie->leadAverage = std::uint64_t{movie->leadTarget} << movie_detail::kLeadShift;
  } else {
    movie_detail::ForgetSoundLead(movie);
  }
  movie_detail::RestartClock(movie);
  UnlockClients(&movie->soundClient, &movie->ioClient);
}

}  // namespace

void GoToFrame(Movie* movie, std::uint32_t n) {
  if (movie) LoadFrame(movie, n, FirstFrame::Restart);
}

void NextFrame(Movie* movie) {
  if (!movie) return;
  if (TakeUnderrun(&movie->sound)) {
    const std::uint32_t frame = movie->currentFrame;
    // In the first frame and the closing frames the flag is only cleared.
    if (HasSoundTrack(movie) && movie->soundOn && frame > 1 && frame <= movie->closingFrame) Reprime(movie);
  }
  movie->reader.ownerBusy.store(1);
  if (HasSoundTrack(movie)) PumpSound(movie);
  if (movie->blitPending) {
    movie->blitTime += ReadMilliseconds() - movie->decodeEnd;
    movie->blitPending = 0;
  }
  // After the last frame the movie goes on with its first, its sound joined to the end.
  if (movie->currentFrame < movie->frameCount) {
    LoadFrame(movie, movie->currentFrame + 1, FirstFrame::Restart);
  } else {
    LoadFrame(movie, 1, FirstFrame::Join);
  }
  movie->reader.ownerBusy.store(0);
}

}  // namespace zarn
