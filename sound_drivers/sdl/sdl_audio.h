// What the two SDL audio devices share: SDL's audio subsystem, a playback device in the
// output's own format fed from a callback on SDL's audio thread, and the channel gains
// that stand in for a device volume.
#pragma once
#include <SDL.h>

#include <cstdint>

#include "sound_drivers/pcm_format.h"

namespace zarn::sdl {

// SDL's audio subsystem, counted by SDL: false when no audio driver starts (none
// installed, or SDL_AUDIODRIVER names one that cannot run).
bool AcquireAudio();
void ReleaseAudio();

// A playback device for the format, running its callback at once (the callback itself
// plays silence until it has data). 0 when none opens. *periodBytes: bytes one call of
// the callback takes.
SDL_AudioDeviceID OpenPlayback(const PcmFormat& format, SDL_AudioCallback callback, void* user,
                               std::uint32_t* periodBytes);

// Per-channel gains, 16.16 (0x10000 = as it is).
struct ChannelGains {
  std::uint32_t left = 0x10000;
  std::uint32_t right = 0x10000;
  bool Unity() const { return left == 0x10000 && right == 0x10000; }
};
// Gains for attenuations in hundredths of a decibel (0 = full, -10000 = silent); a
// mono stream takes the left one.
ChannelGains GainsFromDecibels(std::int32_t left, std::int32_t right);
// Scales samples in place (mono streams by the left gain).
void ApplyGains(std::uint8_t* samples, std::uint32_t bytes, const PcmFormat& format, ChannelGains gains);

}  // namespace zarn::sdl
