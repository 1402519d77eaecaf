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

// Below this rate a device is opened at a whole multiple of the output's rate, each
// sample played that many times over (see Playback).
inline constexpr std::uint32_t kLowestDeviceRate = 8000;

// A playback device and what stands between it and the output's callback. A device
// runs its callback once a period and its close waits for the period under way, so an
// output at a few hertz (a damaged track, or a frame rate changed far down) would take
// minutes for each: below kLowestDeviceRate the device runs at `repeat` times the
// output's rate instead and every sample the callback gives is played `repeat` times.
// The record stays where it was opened until it is closed (the device holds its address).
struct Playback {
  SDL_AudioDeviceID id = 0;
  SDL_AudioCallback callback = nullptr;
  void* user = nullptr;
  std::uint32_t repeat = 1;      // device samples for each sample of the output
  std::uint32_t blockAlign = 0;  // bytes of one sample frame of the output
  std::uint32_t owed = 0;        // copies of `held` still to play
  std::uint8_t held[4] = {};     // the output's last sample frame
  std::uint8_t* scratch = nullptr;  // the output's frames for one call (repeat > 1)
};

// Opens a playback device for the format into *playback, running its callback at once
// (the callback itself plays silence until it has data). False when none opens.
// *periodBytes: bytes of the output's format that one call of the callback takes.
bool OpenPlayback(const PcmFormat& format, SDL_AudioCallback callback, void* user, std::uint32_t* periodBytes,
                  Playback* playback);
// Closes the device: no callback runs after it.
void ClosePlayback(Playback* playback);
void PausePlayback(Playback* playback, bool pause);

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
