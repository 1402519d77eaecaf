// Opening each movie from the place its name points at: a file of its own, a file at
// an offset, or the player's own executable at an offset.
#include "base/memory.h"
#include "core/movie.h"
#include "player/player_state.h"
#include "player/player_texts.h"

namespace zarn::player {

bool Player::OpenFromSource() {
  const bool inOwnFile = !name_.empty() && name_.At(0) == ':';
  sourceResolved_ = ResolveMovieName(name_.view(), run_.executablePath, source_, platform::FileExists);
  if (!sourceResolved_) {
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
  if (run_.maxPicturePixels != 0) SetMaxPicturePixels(run_.maxPicturePixels);
  if (run_.salvage) SetSalvage(true);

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

std::uint32_t ParseMaxPixels(const char* text) {
  if (text == nullptr) return 0;
  std::uint64_t value[2] = {0, 1};
  int part = 0;
  bool digits = false;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == 'x' && part == 0 && digits) {
      part = 1;
      value[1] = 0;
      digits = false;
      continue;
    }
    if (*p < '0' || *p > '9') return 0;
    value[part] = value[part] * 10 + static_cast<std::uint64_t>(*p - '0');
    digits = true;
    if (value[part] > std::uint64_t{kMaxPictureSide} * kMaxPictureSide) return 0;
  }
  const std::uint64_t pixels = value[0] * value[1];
  return digits && pixels <= std::uint64_t{kMaxPictureSide} * kMaxPictureSide ? static_cast<std::uint32_t>(pixels) : 0;
}

}  // namespace zarn::player
