// The process-wide one-shot open settings and the registered reader factory. One
// thread opens movies, so they need no lock.
#include "core/movie.h"
#include "core/movie_internal.h"

namespace zarn {

namespace {

// Each field rests at its "nothing asked" value: kNotSet for the numbers, 0 for the denominator,
// null for the factory. A setter overwrites what is pending, so the last call before a take wins.
struct OneShotSettings {
  std::uint32_t rateNumerator = kNotSet;
  std::uint32_t rateDenominator = 0;
  std::uint32_t readBufferSize = kNotSet;
  std::uint32_t readSpeed = kNotSet;
  std::uint32_t soundTrackId = kNotSet;
  std::uint32_t memoryImageSize = kNotSet;
  ReaderFactory readerFactory = nullptr;
};

// A function-local static is built on first use, so a setter called during another file's static
// initialisation still finds it ready.
OneShotSettings& Settings() {
  static OneShotSettings settings;
  return settings;
}

// Reading also clears: after SetReadBufferSize(65536) the first take answers 65536 and the next
// kNotSet, so a value can't leak into a later open.
std::uint32_t Take(std::uint32_t& value) {
  std::uint32_t taken = value;
  value = kNotSet;
  return taken;
}

}  // namespace

void SetPlaybackFrameRate(std::uint32_t numerator, std::uint32_t denominator) {
  Settings().rateNumerator = numerator;
  Settings().rateDenominator = denominator;
}
void SetReadBufferSize(std::uint32_t bytes) { Settings().readBufferSize = bytes; }
void SetSimulatedReadSpeed(std::uint32_t bytesPerSecond) { Settings().readSpeed = bytesPerSecond; }
void SetSoundTrackId(std::uint32_t id) { Settings().soundTrackId = id; }
void SetMemoryImageSize(std::uint32_t bytes) { Settings().memoryImageSize = bytes; }
void RegisterReaderFactory(ReaderFactory factory) { Settings().readerFactory = factory; }

namespace movie_detail {

// Numerator and denominator are taken and reset as a pair, so no stale half remains; the
// denominator goes back to 0, which Take would not do.
FrameRateSetting TakePlaybackFrameRate() {
  OneShotSettings& s = Settings();
  FrameRateSetting taken{s.rateNumerator, s.rateDenominator};
  s.rateNumerator = kNotSet;
  s.rateDenominator = 0;
  return taken;
}
std::uint32_t TakeReadBufferSize() { return Take(Settings().readBufferSize); }
std::uint32_t TakeSimulatedReadSpeed() { return Take(Settings().readSpeed); }
std::uint32_t TakeSoundTrackId() { return Take(Settings().soundTrackId); }
std::uint32_t TakeMemoryImageSize() { return Take(Settings().memoryImageSize); }
// The registration is used up too: without a new RegisterReaderFactory call the next take answers
// null.
ReaderFactory TakeReaderFactory() {
  ReaderFactory factory = Settings().readerFactory;
  Settings().readerFactory = nullptr;
  return factory;
}

}  // namespace movie_detail
}  // namespace zarn
