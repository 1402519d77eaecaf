// The looping buffer on DirectSound, loaded at run time from "DSOUND.DLL" through
// "DirectSoundCreate": one shared object, one looping secondary buffer per output, and
// on the first open of a new object a primary buffer set to that output's format.
#include <windows.h>

#include "sound_drivers/platform_devices.h"
#include "sound_drivers/win32/wave_format.h"

namespace zarn {

namespace {

// The two interfaces as far as the driver calls them. A COM object starts with a
// pointer to its method table, the methods in the interface's order with the object
// first; slots the driver never calls are kept as plain pointers.
struct DsBuffer;
struct DsObject;

// Four DWORDs and a pointer: 16 + 4 = 20 bytes in a 32-bit process, 24 in a 64-bit one.
// DirectSound reads the first field to learn which layout it was given, so it must hold the size
// of this very struct.
struct DsBufferDesc {
  DWORD size;
  DWORD flags;
  DWORD bufferBytes;
  DWORD reserved;
  WAVEFORMATEX* format;
};

// Calls go by slot position, not by name. GetStatus is slot 9, so a 32-bit process finds it 36
// bytes into the table; adding, dropping or moving a field above it would make the call land in
// another method.
struct DsBufferMethods {
  void* queryInterface;
  void* addRef;
  ULONG(WINAPI* Release)(DsBuffer* self);
  void* getCaps;
  HRESULT(WINAPI* GetCurrentPosition)(DsBuffer* self, DWORD* play, DWORD* write);
  void* getFormat;
  void* getVolume;
  void* getPan;
  void* getFrequency;
  HRESULT(WINAPI* GetStatus)(DsBuffer* self, DWORD* status);
  void* initialize;
  HRESULT(WINAPI* Lock)(DsBuffer* self, DWORD offset, DWORD bytes, void** first, DWORD* firstBytes, void** second,
                        DWORD* secondBytes, DWORD flags);
  HRESULT(WINAPI* Play)(DsBuffer* self, DWORD reserved, DWORD priority, DWORD flags);
  HRESULT(WINAPI* SetCurrentPosition)(DsBuffer* self, DWORD position);
  HRESULT(WINAPI* SetFormat)(DsBuffer* self, const WAVEFORMATEX* format);
  HRESULT(WINAPI* SetVolume)(DsBuffer* self, LONG volume);
  HRESULT(WINAPI* SetPan)(DsBuffer* self, LONG pan);
  HRESULT(WINAPI* SetFrequency)(DsBuffer* self, DWORD frequency);
  HRESULT(WINAPI* Stop)(DsBuffer* self);
  HRESULT(WINAPI* Unlock)(DsBuffer* self, void* first, DWORD firstBytes, void* second, DWORD secondBytes);
  HRESULT(WINAPI* Restore)(DsBuffer* self);
};
// Instances come from DirectSound and are only reached through pointers, so declaring the leading
// table pointer is enough.
struct DsBuffer {
  const DsBufferMethods* methods;
};

// Ends at the last method called here; the interface's later slots can stay undeclared because the
// table is never copied or allocated.
struct DsObjectMethods {
  void* queryInterface;
  void* addRef;
  ULONG(WINAPI* Release)(DsObject* self);
  HRESULT(WINAPI* CreateSoundBuffer)(DsObject* self, const DsBufferDesc* desc, DsBuffer** buffer, void* outer);
  void* getCaps;
  void* duplicateSoundBuffer;
  HRESULT(WINAPI* SetCooperativeLevel)(DsObject* self, HWND window, DWORD level);
};
struct DsObject {
  const DsObjectMethods* methods;
};

using CreateFunction = HRESULT(WINAPI*)(const GUID* device, DsObject** object, void* outer);

constexpr DWORD kPrimaryBuffer = 0x1;
// Frequency, pan and volume controls, global focus, the accurate play cursor.
constexpr DWORD kSecondaryFlags = 0x180E0;
// DirectSound lets a program change the primary buffer's format only from this level up.
constexpr DWORD kPriorityLevel = 2;
constexpr DWORD kPlayLooping = 1;
constexpr HRESULT kBufferLost = static_cast<HRESULT>(0x88780096);
static_assert(sizeof(void*) != 4 || sizeof(DsBufferDesc) == 20, "the buffer description of 20 bytes");

// Process-wide: the library and its entry, the window for the cooperative level, the
// primary buffer waiting to be set up by the next open, and the one it made.
struct Process {
  HMODULE library = nullptr;
  CreateFunction create = nullptr;
  HWND window = nullptr;
  // Set by Create when the cooperative level is granted; cleared by the first PrepareOutput after
  // that, or by Release.
  bool primaryPending = false;
  // Holds one reference, given up in Release or when PrepareOutput replaces the buffer.
  DsBuffer* primary = nullptr;
};
Process& P() {
  static Process p;
  return p;
}

// The driver's opaque handles are the COM pointers themselves, with no wrapper to allocate or
// free.
DsObject* Object(LoopingDevice* device) { return reinterpret_cast<DsObject*>(device); }
DsBuffer* Buffer(LoopingBuffer* buffer) { return reinterpret_cast<DsBuffer*>(buffer); }

// A lost buffer is also a failure code, so it has to be tested first or it would come out as
// Failed.
DeviceCall Result(HRESULT hr) {
  if (hr == kBufferLost) return DeviceCall::Lost;
  return SUCCEEDED(hr) ? DeviceCall::Ok : DeviceCall::Failed;
}

// The process's top-level window of its own module; else any window of the process;
// else the active window.
HWND FindWindowOfProcess() {
  const DWORD self = GetCurrentProcessId();
  const HINSTANCE module = GetModuleHandleA(nullptr);
  HWND chosen = nullptr;
  // Walks the top-level windows in Z order, from the top down, without stopping at the first
  // match.
  for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    if (owner != self) continue;
    const bool ours = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(w, GWLP_HINSTANCE)) == module &&
                      !(GetWindowLongA(w, GWL_STYLE) & WS_CHILD);
    // A window of the main module replaces any earlier choice, while another one is taken only if
    // nothing is chosen yet. With the order other A, own B, other C, own D, the choice goes A, B,
    // B, D.
    if (ours || !chosen) chosen = w;
  }
  return chosen ? chosen : GetActiveWindow();
}

// May be called repeatedly: after a success it returns at once, and if only the entry point was
// not found, the library stays loaded and just the lookup is tried again.
bool Load() {
  Process& p = P();
  if (p.create) return true;
  if (!p.library) {
    const UINT previous = SetErrorMode(0x8000);  // no dialog for a missing file
    HMODULE library = LoadLibraryA("DSOUND.DLL");
    // The error mode belongs to the whole process, so the previous one is put back whether or not
    // the load worked.
    SetErrorMode(previous);
    if (reinterpret_cast<UINT_PTR>(library) < 32) return false;
    p.library = library;
  }
  p.create = reinterpret_cast<CreateFunction>(reinterpret_cast<void*>(GetProcAddress(p.library, "DirectSoundCreate")));
  return p.create != nullptr;
}

// Needs a successful Load first; without the entry point it answers null. The window is searched
// for once and then kept for later objects.
LoopingDevice* Create() {
  Process& p = P();
  DsObject* object = nullptr;
  if (!p.create || FAILED(p.create(nullptr, &object, nullptr)) || !object) return nullptr;
  if (!p.window) p.window = FindWindowOfProcess();
  // A refused level does not fail the call: the object is still returned, and PrepareOutput then
  // leaves the primary buffer alone.
  if (SUCCEEDED(object->methods->SetCooperativeLevel(object, p.window, kPriorityLevel))) p.primaryPending = true;
  return reinterpret_cast<LoopingDevice*>(object);
}

void Release(LoopingDevice* device) {
  Process& p = P();
  // The primary buffer belongs to the object it came from.
  if (p.primary) {
    p.primary->methods->Release(p.primary);
    p.primary = nullptr;
  }
  // A request left over from this object must not carry over to the next one.
  p.primaryPending = false;
  Object(device)->methods->Release(Object(device));
}

void PrepareOutput(LoopingDevice* device, const PcmFormat& format) {
  Process& p = P();
  if (!p.primaryPending) return;
  // Cleared before the attempt, so a failure below is not retried on every open; outputs then play
  // with the primary format left as it was.
  p.primaryPending = false;
  // DirectSound wants a primary buffer described with zero bytes and no format; the format is set
  // afterwards through SetFormat.
  const DsBufferDesc desc{sizeof(DsBufferDesc), kPrimaryBuffer, 0, 0, nullptr};
  DsBuffer* primary = nullptr;
  if (FAILED(Object(device)->methods->CreateSoundBuffer(Object(device), &desc, &primary, nullptr)) || !primary) return;
  WAVEFORMATEX wave = win32::WaveFormatOf(format);
  primary->methods->SetFormat(primary, &wave);
  // A primary buffer that keeps playing keeps the mixer running while no secondary buffer sounds,
  // which avoids restarting it for each one.
  primary->methods->Play(primary, 0, 0, kPlayLooping);
  if (p.primary) p.primary->methods->Release(p.primary);
  p.primary = primary;
}

LoopingBuffer* CreateBuffer(LoopingDevice* device, const PcmFormat& format, std::uint32_t bytes) {
  WAVEFORMATEX wave = win32::WaveFormatOf(format);
  const DsBufferDesc desc{sizeof(DsBufferDesc), kSecondaryFlags, bytes, 0, &wave};
  DsBuffer* buffer = nullptr;
  if (FAILED(Object(device)->methods->CreateSoundBuffer(Object(device), &desc, &buffer, nullptr))) return nullptr;
  return reinterpret_cast<LoopingBuffer*>(buffer);
}

void ReleaseBuffer(LoopingBuffer* buffer) { Buffer(buffer)->methods->Release(Buffer(buffer)); }

// A range running past the end of the buffer comes back in two parts, the second starting at the
// buffer's beginning; otherwise the second is null with zero bytes. The region is written only on
// success.
DeviceCall Lock(LoopingBuffer* buffer, std::uint32_t offset, std::uint32_t bytes, LockedRegion* region) {
  DsBuffer* b = Buffer(buffer);
  void* first = nullptr;
  void* second = nullptr;
  DWORD firstBytes = 0;
  DWORD secondBytes = 0;
  const HRESULT hr = b->methods->Lock(b, offset, bytes, &first, &firstBytes, &second, &secondBytes, 0);
  if (SUCCEEDED(hr)) *region = LockedRegion{first, firstBytes, second, secondBytes};
  return Result(hr);
}

void Unlock(LoopingBuffer* buffer, const LockedRegion& r) {
  Buffer(buffer)->methods->Unlock(Buffer(buffer), r.first, r.firstBytes, r.second, r.secondBytes);
}

// The looping flag makes the cursor wrap at the end instead of stopping there. A lost buffer is
// reported as Lost, distinct from other failures.
DeviceCall Play(LoopingBuffer* buffer) { return Result(Buffer(buffer)->methods->Play(Buffer(buffer), 0, 0, kPlayLooping)); }
void Stop(LoopingBuffer* buffer) { Buffer(buffer)->methods->Stop(Buffer(buffer)); }
// Brings back a lost buffer's memory but not its contents, which have to be written again.
void Restore(LoopingBuffer* buffer) { Buffer(buffer)->methods->Restore(Buffer(buffer)); }

// Passes on DirectSound's own status bits; a failed query reads as 0, the same as a stopped
// buffer.
std::uint32_t Status(LoopingBuffer* buffer) {
  DWORD status = 0;
  if (FAILED(Buffer(buffer)->methods->GetStatus(Buffer(buffer), &status))) return 0;
  return status;
}

// DWORD and uint32_t are distinct types here, so the positions go through locals; on failure the
// caller's values stay untouched.
bool GetCursors(LoopingBuffer* buffer, std::uint32_t* play, std::uint32_t* write) {
  DWORD p = 0;
  DWORD w = 0;
  if (FAILED(Buffer(buffer)->methods->GetCurrentPosition(Buffer(buffer), &p, &w))) return false;
  *play = p;
  *write = w;
  return true;
}

void SetPosition(LoopingBuffer* buffer, std::uint32_t offset) {
  Buffer(buffer)->methods->SetCurrentPosition(Buffer(buffer), offset);
}
void SetFrequency(LoopingBuffer* buffer, std::uint32_t hz) { Buffer(buffer)->methods->SetFrequency(Buffer(buffer), hz); }
void SetPan(LoopingBuffer* buffer, std::int32_t pan) { Buffer(buffer)->methods->SetPan(Buffer(buffer), pan); }
// In hundredths of a decibel, 0 being full volume: -600 is 6 dB down, about half the amplitude.
void SetVolume(LoopingBuffer* buffer, std::int32_t volume) {
  Buffer(buffer)->methods->SetVolume(Buffer(buffer), volume);
}
void SleepFor(std::uint32_t milliseconds) { ::Sleep(milliseconds); }

}  // namespace

const LoopingDeviceOps kPlatformLoopingDevice = {
    .name = "DirectSound",
    .Load = &Load,
    .Create = &Create,
    .Release = &Release,
    .PrepareOutput = &PrepareOutput,
    .CreateBuffer = &CreateBuffer,
    .ReleaseBuffer = &ReleaseBuffer,
    .Lock = &Lock,
    .Unlock = &Unlock,
    .Play = &Play,
    .Stop = &Stop,
    .Restore = &Restore,
    .Status = &Status,
    .GetCursors = &GetCursors,
    .SetPosition = &SetPosition,
    .SetFrequency = &SetFrequency,
    .SetPan = &SetPan,
    .SetVolume = &SetVolume,
    .Sleep = &SleepFor,
};

}  // namespace zarn
