// The sound of an open: the track it plays, its output, its sound ring and its audio
// decoder, and the rate the output plays at.
#include <cstring>

#include "audio/audio_decoder.h"
#include "base/memory.h"
#include "core/movie.h"
#include "core/movie_internal.h"
#include "format/format.h"
#include "sound/sound_driver.h"

namespace zarn {

using movie_detail::ToU32;

namespace {

// The movie's whole audio length at the output's bytes per second: its frames at the
// playback rate when the sound follows a changed frame rate, else at the movie's own.
std::uint32_t MovieAudioBytes(std::uint64_t bytesPerSecond, const Movie& m) {
  const bool scaled =
      m.schedule.rateNumerator != 0 && m.schedule.rateDenominator != 0 && m.file.headerRateNumerator != 0;
  const std::uint32_t numerator = scaled ? m.schedule.rateNumerator : m.file.headerRateNumerator;
  const std::uint32_t denominator = scaled ? m.schedule.rateDenominator : m.file.headerRateDenominator;
  return TotalAudioBytes(ToU32(bytesPerSecond), m.file.frameCount, numerator, denominator);
}

void ForgetSound(MovieAudio& audio) {
  std::memset(static_cast<void*>(&audio.sound), 0, sizeof audio.sound);
  audio.soundOn = 0;
  audio.eightBitOutput = 0;
}

}  // namespace

namespace movie_detail {

std::int32_t ChooseTrack(const MovieFile& file, OpenFlags flags, std::uint32_t id) {
  if (file.trackCount == 0) return -1;
  if (!(flags & UseTrack)) return 0;
  if (id == kNotSet) return -1;
  for (std::uint32_t i = 0; i < file.trackCount; ++i) {
    if (file.trackIds[i] == id) return static_cast<std::int32_t>(i);
  }
  return -1;
}

void OpenSound(Movie* m, std::int32_t track, const OpenSettings& settings) {
  m->audio.soundTrack = -1;
  const OpenSettings::OwnSoundOutput own = settings.soundOutput;
  const OpenSoundOutputFn open = own.open ? nullptr : InstalledSoundOutput();
  if (track < 0 || (!own.open && !open)) return;
  const std::uint32_t format = m->file.trackFormats[track];
  if (!TrackPlayable(format)) return;
  const std::uint32_t storedRate = TrackSampleRate(format);
  const std::uint32_t rate = PlaybackSoundRate(*m, storedRate);
  // An output of the caller's takes the ring's 16-bit samples as they are.
  const std::uint32_t bits = own.open ? 16 : TrackBits(format);
  const std::uint32_t channels = TrackChannels(format);
  const std::uint32_t totalBytes = MovieAudioBytes(std::uint64_t{rate} * bits / 8 * channels, *m);
  const std::uint32_t opened =
      own.open ? own.open(own.context, &m->audio.sound, rate, bits, channels, m->openFlags, totalBytes)
               : open(&m->audio.sound, rate, bits, channels, m->openFlags, totalBytes);
  if (!opened) {
    ForgetSound(m->audio);  // a failed open may have left slots behind
    return;
  }
  m->audio.sound.size = sizeof(SoundOutput);  // the driver's open clears the whole record
  if (!own.open) CountOpenedSoundOutput();
  m->audio.eightBitOutput = bits == 8 ? 1u : 0u;
  m->audio.soundOn = 1;
  std::uint64_t ringSize = (std::uint64_t{m->file.trackBufferSizes[track]} + 255) & ~std::uint64_t{255};
  if (ringSize > kMostTrackPartBytes) ringSize = kMostTrackPartBytes;
  m->audio.soundRingSize = static_cast<std::uint32_t>(ringSize);
  auto* ring = static_cast<std::uint8_t*>(m->audio.soundRingSize ? Allocate(settings.allocator, m->audio.soundRingSize)
                                                                 : nullptr);
  AudioDecoder* decoder = ring ? OpenAudioDecoder(storedRate, channels, settings.allocator) : nullptr;
  if (!decoder) {
    // Without a ring or a decoder the track cannot be played.
    Free(ring);
    if (m->audio.sound.ops.Close) m->audio.sound.ops.Close(&m->audio.sound);
    ForgetSound(m->audio);
    m->audio.soundRingSize = 0;
    return;
  }
  m->audio.soundRingMemory = ring;
  m->audio.soundRingStart = m->audio.soundRingWrite = m->audio.soundRingRead = ring;
  m->audio.soundRingEnd = ring + m->audio.soundRingSize;
  const std::uint32_t latency = m->audio.sound.soundLatency < 750 ? m->audio.sound.soundLatency : 750;
  std::uint64_t prebuffer = std::uint64_t{channels} * rate * 2 * (750 - latency) / 1000;
  prebuffer &= ~std::uint64_t{3};
  m->audio.prebufferBytes =
      prebuffer < m->audio.soundRingSize ? static_cast<std::uint32_t>(prebuffer) : m->audio.soundRingSize;
  m->audio.audioDecoder = decoder;
  m->audio.soundRingFilled = 0;
  m->audio.soundTrack = track;
}

}  // namespace movie_detail

std::uint32_t PlaybackSoundRate(const Movie& m, std::uint32_t storedRate) {
  if (m.schedule.rateNumerator == 0 || m.schedule.rateDenominator == 0 || m.file.headerRateNumerator == 0)
    return storedRate;
  std::uint64_t numerator = 0;
  const std::uint64_t denominator = std::uint64_t{m.file.headerRateNumerator} * m.schedule.rateDenominator;
  if (__builtin_mul_overflow(std::uint64_t{storedRate} * m.file.headerRateDenominator,
                             std::uint64_t{m.schedule.rateNumerator}, &numerator)) {
    return 0xFFFFFFFFu;
  }
  return ToU32(numerator / denominator);
}

}  // namespace zarn
