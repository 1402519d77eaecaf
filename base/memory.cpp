/*
 * Hands out 32-byte-aligned blocks by asking for 64 bytes extra and moving the start forward. The
 * distance moved is kept just before the block, so Free can find the underlying memory from the
 * pointer alone. Separately, one static buffer holds the last error text, and each new text
 * overwrites it.
 */
#include "base/memory.h"

#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdlib>
#endif

namespace zarn {

namespace {

constexpr std::uint32_t kSlack = 64;
constexpr unsigned char kGlobalMemory = 0;

char lastErrorText[256];

unsigned char* TakeUnderlying(std::uint32_t bytes) {
#ifdef _WIN32
  HGLOBAL handle = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, bytes);
  if (!handle) return nullptr;
  void* locked = ::GlobalLock(handle);
  if (!locked) {
    ::GlobalFree(handle);
    return nullptr;
  }
  return static_cast<unsigned char*>(locked);
#else
  return static_cast<unsigned char*>(std::malloc(bytes));
#endif
}

void ReleaseUnderlying(unsigned char* start) {
#ifdef _WIN32
  // Only the locked pointer was kept, so the handle is looked up from it.
  HGLOBAL handle = ::GlobalHandle(start);
  if (!handle) return;
  ::GlobalUnlock(handle);
  ::GlobalFree(handle);
#else
  std::free(start);
#endif
}

}  // namespace

void* Allocate(std::uint32_t size) {
  // The top 64 sizes would wrap the underlying request; they cannot be met anyway.
  if (size == 0 || size > 0xFFFFFFFFu - kSlack) return nullptr;
  unsigned char* start = TakeUnderlying(size + kSlack);
  if (!start) return nullptr;
  // A start with remainder 16 moves 48 bytes, one with remainder 0 moves 64. At least 33 bytes
  // precede the block, enough for both marks, and at most the whole slack is used.
  auto distance = static_cast<unsigned char>(64 - (reinterpret_cast<std::uintptr_t>(start) % 32));
  unsigned char* block = start + distance;
  block[-1] = distance;
  block[-2] = kGlobalMemory;
  return block;
}

void Free(void* block) {
  if (!block) return;
  auto* p = static_cast<unsigned char*>(block);
  ReleaseUnderlying(p - p[-1]);
}

void SetLastErrorText(const char* text) {
  if (!text) text = "";
  std::size_t n = std::strlen(text);
  if (n > sizeof lastErrorText - 1) n = sizeof lastErrorText - 1;
  std::memcpy(lastErrorText, text, n);
  lastErrorText[n] = 0;
}

const char* GetLastErrorText() { return lastErrorText; }

}  // namespace zarn
