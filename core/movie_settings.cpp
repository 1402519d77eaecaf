// The process-wide one-shot open settings and the registered reader factory, for the
// player's opens. One thread opens the player's movies, so they need no lock; an open
// with settings of its own (OpenMovie with an OpenSettings) leaves them alone.
#include "core/movie.h"
#include "core/movie_internal.h"

namespace zarn {

namespace {

OpenSettings& OneShots() {
  static OpenSettings settings;
  return settings;
}

std::uint32_t Take(std::uint32_t& value) {
  const std::uint32_t taken = value;
  value = kNotSet;
  return taken;
}

}  // namespace

void SetPlaybackFrameRate(std::uint32_t numerator, std::uint32_t denominator) {
  OneShots().rateNumerator = numerator;
  OneShots().rateDenominator = denominator;
}
void SetReadBufferSize(std::uint32_t bytes) { OneShots().readBufferSize = bytes; }
void SetSimulatedReadSpeed(std::uint32_t bytesPerSecond) { OneShots().readSpeed = bytesPerSecond; }
void SetSoundTrackId(std::uint32_t id) { OneShots().soundTrackId = id; }
void SetMemoryImageSize(std::uint32_t bytes) { OneShots().memoryImageSize = bytes; }
void RegisterReaderFactory(ReaderFactory factory) { OneShots().readerFactory = factory; }
void SetMaxPicturePixels(std::uint32_t pixels) { OneShots().maxPicturePixels = pixels; }
void SetSalvage(bool salvage) { OneShots().salvage = salvage; }

namespace movie_detail {

OpenSettings TakeOneShotSettings(OpenFlags flags) {
  OpenSettings& s = OneShots();
  OpenSettings taken;
  if (flags & UseFrameRate) {
    taken.rateNumerator = Take(s.rateNumerator);
    taken.rateDenominator = s.rateDenominator;
    s.rateDenominator = 0;
  }
  if (flags & UseBufferSize) taken.readBufferSize = Take(s.readBufferSize);
  if (flags & UseReadSpeed) taken.readSpeed = Take(s.readSpeed);
  if (flags & UseTrack) taken.soundTrackId = Take(s.soundTrackId);
  if (flags & FromMemory) taken.memoryImageSize = Take(s.memoryImageSize);
  taken.readerFactory = s.readerFactory;
  s.readerFactory = nullptr;
  taken.maxPicturePixels = s.maxPicturePixels;
  s.maxPicturePixels = kDefaultMaxPicturePixels;
  taken.salvage = s.salvage;
  s.salvage = false;
  return taken;
}

}  // namespace movie_detail

Movie* OpenMovie(const void* source, OpenFlags flags) {
  return OpenMovie(source, flags, movie_detail::TakeOneShotSettings(flags));
}

}  // namespace zarn
