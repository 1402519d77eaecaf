// Opening each movie from the place its name points at: a file of its own, a file at
// an offset, or the player's own executable at an offset.
#include "base/memory.h"
#include "core/movie.h"
#include "player/player_state.h"
#include "player/player_texts.h"

namespace zarn::player {

bool Player::OpenFromSource() {
  const bool inOwnFile = !name_.empty() && name_.At(0) == ':';
  if (!ResolveMovieName(name_.view(), run_.executablePath, source_, platform::FileExists)) {
    // A name whose offset is no decimal number, or that does not fit.
    SetLastErrorText(inOwnFile ? kOwnFileError : kFileError);
    return false;
  }

  // The one-shot settings the next open takes.
  if (options_.frameRateNumerator != -1 && options_.frameRateDenominator != -1) {
    SetPlaybackFrameRate(static_cast<std::uint32_t>(options_.frameRateNumerator),
                         static_cast<std::uint32_t>(options_.frameRateDenominator));
  }
  if (options_.soundTrackId != 0) SetSoundTrackId(options_.soundTrackId);
  if (options_.readSpeed != 0) SetSimulatedReadSpeed(options_.readSpeed);
  if (options_.readBufferSize != -1) SetReadBufferSize(static_cast<std::uint32_t>(options_.readBufferSize));

  if (source_.kind == MovieSourceKind::File) {
    movie_ = OpenMovie(source_.fileName, options_.openFlags);
    return movie_ != nullptr;
  }
  // The player opens the file itself and hands the core the handle at the movie's start;
  // it keeps the handle until the movie is closed.
  const char* failure = source_.kind == MovieSourceKind::OwnExecutable ? kOwnFileError : kFileError;
  file_ = platform::OpenFileForReading(source_.fileName, platform::FileSharing::ReadOnly);
  if (file_ == platform::kNoFile || !platform::SeekFile(file_, source_.offset)) {
    CloseCurrentMovie();
    SetLastErrorText(failure);
    return false;
  }
  movie_ = OpenMovie(&file_, options_.openFlags | OpenByHandle);
  if (movie_ == nullptr) CloseCurrentMovie();
  return movie_ != nullptr;
}

}  // namespace zarn::player
