/*
 * Opens an SDL playback device fed by the caller's callback, and scales samples in software.
 * OpenPlayback fills in the Playback record before it unpauses the device, because SDL's audio
 * thread may use it from then on. At ordinary rates SDL calls the caller's callback directly;
 * below the lowest device rate it calls Repeat, which requests fewer frames and keeps unfinished
 * repetitions in the record between calls. Gains stay outside that path: GainsFromDecibels makes
 * the factors that ApplyGains multiplies by.
 */
#include "sound_drivers/sdl/sdl_audio.h"

#include <cmath>
#include <cstring>

namespace zarn::sdl {

bool AcquireAudio() { return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0; }
void ReleaseAudio() { SDL_QuitSubSystem(SDL_INIT_AUDIO); }

namespace {

// The device's callback for an output below the lowest rate: the output's frames, each
// played `repeat` times.
void Repeat(void* user, Uint8* stream, int length) {
  Playback& p = *static_cast<Playback*>(user);
  const std::uint32_t align = p.blockAlign;
  std::uint32_t frames = static_cast<std::uint32_t>(length) / align;
  std::uint8_t* out = stream;
  for (; frames > 0 && p.owed > 0; --frames, --p.owed, out += align) std::memcpy(out, p.held, align);
  if (frames == 0) return;
  // Rounds up so the last fresh frame may be only partly used. With repeat 3 and 128 device
  // frames, 43 are fetched, the last is played twice, and one copy stays owed to the next call.
  const std::uint32_t fresh = (frames + p.repeat - 1) / p.repeat;
  p.callback(p.user, p.scratch, static_cast<int>(fresh * align));
  for (std::uint32_t k = 0; k < fresh; ++k) {
    const std::uint32_t copies = frames < p.repeat ? frames : p.repeat;
    for (std::uint32_t c = 0; c < copies; ++c, out += align) std::memcpy(out, p.scratch + k * align, align);
    frames -= copies;
    if (copies < p.repeat) {
      std::memcpy(p.held, p.scratch + k * align, align);
      p.owed = p.repeat - copies;
    }
  }
}

}  // namespace

bool OpenPlayback(const PcmFormat& format, SDL_AudioCallback callback, void* user, std::uint32_t* periodBytes,
                  Playback* playback) {
  *playback = Playback{};
  if (format.rate == 0 || format.rate > 0x7FFFFFFFu || (format.bits != 8 && format.bits != 16) ||
      (format.channels != 1 && format.channels != 2)) {
    return false;
  }
  Playback& p = *playback;
  p.callback = callback;
  p.user = user;
  p.blockAlign = format.BlockAlign();
  // Rounds up so the device rate reaches the minimum: 3000 Hz gives repeat 3 and a device at 9000
  // Hz.
  p.repeat = format.rate < kLowestDeviceRate ? (kLowestDeviceRate + format.rate - 1) / format.rate : 1;
  const std::uint64_t rate = std::uint64_t{format.rate} * p.repeat;
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(rate);
  want.format = format.bits == 8 ? AUDIO_U8 : AUDIO_S16LSB;
  want.channels = static_cast<Uint8>(format.channels);
  // About a hundredth of a second per call, a power of two.
  Uint16 samples = 64;
  while (samples < 4096 && samples < rate / 100) samples = static_cast<Uint16>(samples * 2);
  want.samples = samples;
  want.callback = p.repeat > 1 ? &Repeat : callback;
  want.userdata = p.repeat > 1 ? static_cast<void*>(playback) : user;
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts to whatever the device takes, and the callback
  // always sees the output's own format.
  if (p.repeat > 1) p.scratch = new std::uint8_t[std::size_t{4096} * p.blockAlign];
  p.id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  // The scratch buffer holds 4096 frames, so a larger period could overrun it in Repeat.
  // ClosePlayback copes with a zero id and frees the scratch buffer.
  if (p.id == 0 || have.samples > 4096) {
    ClosePlayback(playback);
    return false;
  }
  *periodBytes = (std::uint32_t{have.samples} + p.repeat - 1) / p.repeat * p.blockAlign;
  SDL_PauseAudioDevice(p.id, 0);
  return true;
}

void ClosePlayback(Playback* playback) {
  // Closing comes first: it waits for a running callback, which may still be using the scratch
  // buffer.
  if (playback->id != 0) SDL_CloseAudioDevice(playback->id);
  delete[] playback->scratch;
  *playback = Playback{};
}

void PausePlayback(Playback* playback, bool pause) {
  if (playback->id != 0) SDL_PauseAudioDevice(playback->id, pause ? 1 : 0);
}

namespace {

std::uint32_t GainFromDecibels(std::int32_t hundredths) {
  if (hundredths >= 0) return 0x10000;
  if (hundredths <= -10000) return 0;
  // Amplitude falls tenfold per 20 dB, hence the 2000: -600 gives about 0.501, or 32846.
  return static_cast<std::uint32_t>(std::lround(std::pow(10.0, hundredths / 2000.0) * 65536.0));
}

}  // namespace

ChannelGains GainsFromDecibels(std::int32_t left, std::int32_t right) {
  return ChannelGains{GainFromDecibels(left), GainFromDecibels(right)};
}

void ApplyGains(std::uint8_t* samples, std::uint32_t bytes, const PcmFormat& format, ChannelGains gains) {
  if (gains.Unity()) return;
  // Gains are picked by position, so the data must begin with a left sample.
  const std::uint32_t perChannel[2] = {gains.left, format.channels == 2 ? gains.right : gains.left};
  if (format.bits == 8) {
    for (std::uint32_t i = 0; i < bytes; ++i) {
      // Scaling works around the midpoint 128: at half gain, 28 becomes -100, then -50, then 78.
      // Signed 64-bit arithmetic keeps negative values negative against the unsigned gain.
      const std::int64_t centred = std::int64_t{samples[i]} - 128;
      samples[i] = static_cast<std::uint8_t>(centred * perChannel[i % format.channels] / 0x10000 + 128);
    }
    return;
  }
  // An odd trailing byte is left unchanged.
  for (std::uint32_t i = 0; i + 1 < bytes; i += 2) {
    const auto value = static_cast<std::int16_t>(samples[i] | samples[i + 1] << 8);
    const auto scaled =
        static_cast<std::uint16_t>(static_cast<std::int16_t>(std::int64_t{value} * perChannel[i / 2 % format.channels] / 0x10000));
    samples[i] = static_cast<std::uint8_t>(scaled & 0xFF);
    samples[i + 1] = static_cast<std::uint8_t>(scaled >> 8);
  }
}

}  // namespace zarn::sdl
