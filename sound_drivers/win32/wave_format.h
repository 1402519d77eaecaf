// The system's PCM format record for an output's format.
#pragma once
#include <windows.h>

#include <mmsystem.h>

#include "sound_drivers/pcm_format.h"

namespace zarn::win32 {

inline WAVEFORMATEX WaveFormatOf(const PcmFormat& f) {
  WAVEFORMATEX w{};
  w.wFormatTag = WAVE_FORMAT_PCM;
  w.nChannels = static_cast<WORD>(f.channels);
  w.nSamplesPerSec = f.rate;
  w.nAvgBytesPerSec = static_cast<DWORD>(f.BytesPerSecond());
  w.nBlockAlign = static_cast<WORD>(f.BlockAlign());
  w.wBitsPerSample = static_cast<WORD>(f.bits);
  w.cbSize = 0;
  return w;
}

}  // namespace zarn::win32
