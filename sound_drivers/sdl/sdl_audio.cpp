#include "sound_drivers/sdl/sdl_audio.h"

#include <cmath>

namespace zarn::sdl {

bool AcquireAudio() { return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0; }
void ReleaseAudio() { SDL_QuitSubSystem(SDL_INIT_AUDIO); }

SDL_AudioDeviceID OpenPlayback(const PcmFormat& format, SDL_AudioCallback callback, void* user,
                               std::uint32_t* periodBytes) {
  if (format.rate == 0 || format.rate > 0x7FFFFFFFu || (format.bits != 8 && format.bits != 16) ||
      (format.channels != 1 && format.channels != 2)) {
    return 0;
  }
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(format.rate);
  want.format = format.bits == 8 ? AUDIO_U8 : AUDIO_S16LSB;
  want.channels = static_cast<Uint8>(format.channels);
  // About a hundredth of a second per call, a power of two.
  Uint16 samples = 64;
  while (samples < 4096 && samples < format.rate / 100) samples = static_cast<Uint16>(samples * 2);
  want.samples = samples;
  want.callback = callback;
  want.userdata = user;
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts to whatever the device takes, and the callback
  // always sees the output's own format.
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (id == 0) return 0;
  *periodBytes = std::uint32_t{have.samples} * format.BlockAlign();
  SDL_PauseAudioDevice(id, 0);
  return id;
}

namespace {

std::uint32_t GainFromDecibels(std::int32_t hundredths) {
  if (hundredths >= 0) return 0x10000;
  if (hundredths <= -10000) return 0;
  return static_cast<std::uint32_t>(std::lround(std::pow(10.0, hundredths / 2000.0) * 65536.0));
}

}  // namespace

ChannelGains GainsFromDecibels(std::int32_t left, std::int32_t right) {
  return ChannelGains{GainFromDecibels(left), GainFromDecibels(right)};
}

void ApplyGains(std::uint8_t* samples, std::uint32_t bytes, const PcmFormat& format, ChannelGains gains) {
  if (gains.Unity()) return;
  const std::uint32_t perChannel[2] = {gains.left, format.channels == 2 ? gains.right : gains.left};
  if (format.bits == 8) {
    for (std::uint32_t i = 0; i < bytes; ++i) {
      const std::int64_t centred = std::int64_t{samples[i]} - 128;
      samples[i] = static_cast<std::uint8_t>(centred * perChannel[i % format.channels] / 0x10000 + 128);
    }
    return;
  }
  for (std::uint32_t i = 0; i + 1 < bytes; i += 2) {
    const auto value = static_cast<std::int16_t>(samples[i] | samples[i + 1] << 8);
    const auto scaled =
        static_cast<std::uint16_t>(static_cast<std::int16_t>(std::int64_t{value} * perChannel[i / 2 % format.channels] / 0x10000));
    samples[i] = static_cast<std::uint8_t>(scaled & 0xFF);
    samples[i + 1] = static_cast<std::uint8_t>(scaled >> 8);
  }
}

}  // namespace zarn::sdl
