// The buffer queue on waveOut: the device opened without a callback, each buffer's
// header a WAVEHDR whose done flag the device sets from its own thread.
#include <windows.h>

#include <mmsystem.h>

#include <new>

#include "sound_drivers/platform_devices.h"
#include "sound_drivers/win32/wave_format.h"

namespace zarn {

namespace {

// Rounded up to a multiple of 8, so headers laid end to end stay aligned: 44 would become 48, and
// 48 stays 48.
constexpr std::uint32_t kHeaderBytes = (sizeof(WAVEHDR) + 7) & ~std::uint32_t{7};

HWAVEOUT Device(QueueDevice* device) { return reinterpret_cast<HWAVEOUT>(device); }
WAVEHDR* Header(void* header) { return static_cast<WAVEHDR*>(header); }

QueueDevice* Open(const PcmFormat& format) {
  const WAVEFORMATEX wave = win32::WaveFormatOf(format);
  HWAVEOUT device = nullptr;
  // With no callback, the header's done flag is the only sign that a buffer has finished, which
  // Done polls.
  if (waveOutOpen(&device, WAVE_MAPPER, &wave, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) return nullptr;
  return reinterpret_cast<QueueDevice*>(device);
}

void Prepare(QueueDevice* device, void* header, std::uint8_t* data, std::uint32_t bytes) {
  // Built in the caller's storage and zeroed, as the flags must be clear before the header is
  // prepared.
  WAVEHDR* h = ::new (header) WAVEHDR{};
  h->lpData = reinterpret_cast<LPSTR>(data);
  h->dwBufferLength = bytes;
  waveOutPrepareHeader(Device(device), h, sizeof(WAVEHDR));
  // A buffer not yet written counts as done, and so as free to fill.
  h->dwFlags |= WHDR_DONE;
}

void Write(QueueDevice* device, void* header, std::uint32_t bytes) {
  WAVEHDR* h = Header(header);
  h->dwBufferLength = bytes;
  // Cleared before the hand-over: once written, the device may set the flag at any moment, and
  // clearing it later could erase that.
  h->dwFlags &= ~static_cast<DWORD>(WHDR_DONE);
  waveOutWrite(Device(device), h, sizeof(WAVEHDR));
}

// The device's thread sets the flag: read it afresh every time.
bool Done(const void* header) {
  return (*static_cast<const volatile DWORD*>(&static_cast<const WAVEHDR*>(header)->dwFlags) & WHDR_DONE) != 0;
}

// Stops playback and has the device mark its queued buffers done.
void Reset(QueueDevice* device) { waveOutReset(Device(device)); }

void Unprepare(QueueDevice* device, void* header, std::uint32_t bytes) {
  WAVEHDR* h = Header(header);
  // Write may have changed the length, so the caller's value is put back before unpreparing.
  h->dwBufferLength = bytes;
  waveOutUnprepareHeader(Device(device), h, sizeof(WAVEHDR));
  h->dwFlags |= WHDR_DONE;
}

void Pause(QueueDevice* device) { waveOutPause(Device(device)); }
void Restart(QueueDevice* device) { waveOutRestart(Device(device)); }
// The low 16 bits are the left level and the high 16 the right.
void SetVolume(QueueDevice* device, std::uint32_t leftRight) { waveOutSetVolume(Device(device), leftRight); }
void Close(QueueDevice* device) { waveOutClose(Device(device)); }

}  // namespace

const QueueDeviceOps kPlatformQueueDevice = {
    .name = "waveOut",
    .headerBytes = kHeaderBytes,
    .Open = &Open,
    .Prepare = &Prepare,
    .Write = &Write,
    .Done = &Done,
    .Reset = &Reset,
    .Unprepare = &Unprepare,
    .Pause = &Pause,
    .Restart = &Restart,
    .SetVolume = &SetVolume,
    .Close = &Close,
};

}  // namespace zarn
