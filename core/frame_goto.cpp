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
  if (n > movie->file.frameCount) n = movie->file.frameCount;
  const std::uint32_t k = n - 1;
  if (HasSoundTrack(movie)) PumpSound(movie);
  movie->schedule.shownFrame = movie->schedule.currentFrame;
  if (k == 0 && first == FirstFrame::Restart) {
    if (movie->audio.soundOn) {
      SetSoundOn(movie, 0);
      SetSoundOn(movie, 1);
    }
    movie_detail::RestartClock(movie->schedule);
  } else if (k == 0 && HasSoundTrack(movie)) {
    // The track starts again: its first block is decoded as a stream's first (as the
    // movie's own decoding of it is), behind the sound still in the ring and the
    // output; the clock runs on.
    LockSound(movie);
    RestartAudioDecoder(movie->audio.audioDecoder);
    UnlockSound(movie);
  }
  const std::uint32_t offset = EntryOffset(movie->file.frameIndex[k]);
  const std::uint32_t size = EntryOffset(movie->file.frameIndex[k + 1]) - offset;
  if (!movie->reading.memoryData) {
    StreamReader* reader = &movie->reading.reader;
    // A short read ends the stream; the decode then stops.
    reader->ReadFrame(reader, k, offset, const_cast<std::uint8_t*>(movie->reading.packet), size);
  } else {
    movie->reading.packet = movie->reading.memoryData + (offset - EntryOffset(movie->file.frameIndex[0]));
  }
  movie->reading.packetSize = size;
  movie->audio.soundAhead = 0;
  movie_detail::StoreCurrentFrame(movie->schedule, n);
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
  LockClients(&movie->audio.soundClient, &movie->reading.ioClient);
  if (!movie->reading.memoryData) {
    StreamReader* reader = &movie->reading.reader;
    while (FillPercent(*reader) < 90) {
      if (reader->FillStep(reader) == 0) break;
    }
  }
  movie->accounts.soundSkips += 1;
  const std::uint32_t lead = movie_detail::SoundLead(movie);
  const std::uint32_t wanted = movie->audio.leadTarget != 0 ? movie->audio.leadTarget : movie->audio.prebufferBytes;
  const std::uint32_t room = movie->audio.soundRingSize - movie->audio.soundRingFilled;
  std::uint32_t missing = lead < wanted ? wanted - lead : 0;
  if (missing > room) missing = room;
  missing &= ~3u;  // whole sample frames
  if (missing != 0) {
    auto at = static_cast<std::uint32_t>(movie->audio.soundRingRead - movie->audio.soundRingStart);
    at = at >= missing ? at - missing : at + movie->audio.soundRingSize - missing;
    movie->audio.soundRingRead = movie->audio.soundRingStart + at;
    // Silence in front of what is left, wrapping at the ring's end.
    const std::uint32_t toEnd = movie->audio.soundRingSize - at;
    const std::uint32_t first = missing < toEnd ? missing : toEnd;
    std::memset(movie->audio.soundRingRead, 0, first);
    std::memset(movie->audio.soundRingStart, 0, missing - first);
    movie->audio.soundRingFilled += missing;
  }
  // The lead is back where it settled; one still being learnt is learnt again.
  if (movie->audio.leadTarget != 0) {
    movie->audio.leadAverage = std::uint64_t{movie->audio.leadTarget} << movie_detail::kLeadShift;
  } else {
    movie_detail::ForgetSoundLead(movie->audio);
  }
  movie_detail::RestartClock(movie->schedule);
  UnlockClients(&movie->audio.soundClient, &movie->reading.ioClient);
}

}  // namespace

void GoToFrame(Movie* movie, std::uint32_t n) {
  if (movie) LoadFrame(movie, n, FirstFrame::Restart);
}

void NextFrame(Movie* movie) {
  if (!movie) return;
  if (TakeUnderrun(&movie->audio.sound)) {
    const std::uint32_t frame = movie->schedule.currentFrame;
    // In the first frame and the closing frames the flag is only cleared.
    const bool sounding = HasSoundTrack(movie) && movie->audio.soundOn;
    if (sounding && frame > 1 && frame <= movie->schedule.closingFrame) Reprime(movie);
  }
  movie->reading.reader.ownerBusy.store(1);
  if (HasSoundTrack(movie)) PumpSound(movie);
  if (movie->accounts.blitPending) {
    movie->accounts.blitTime += ReadMilliseconds() - movie->accounts.decodeEnd;
    movie->accounts.blitPending = 0;
  }
  // After the last frame the movie goes on with its first, its sound joined to the end.
  if (movie->schedule.currentFrame < movie->file.frameCount) {
    LoadFrame(movie, movie->schedule.currentFrame + 1, FirstFrame::Restart);
  } else {
    LoadFrame(movie, 1, FirstFrame::Join);
  }
  movie->reading.reader.ownerBusy.store(0);
}

}  // namespace zarn
