/*
 * Hands out 32-byte aligned blocks cut from larger underlying requests, and keeps the last error
 * text per thread. Allocate writes what Free needs just below the block: the distance back to the
 * underlying start, the kind of memory and, for a caller's allocator, its release function and
 * context. Free therefore needs only the pointer, but it must be exactly the one Allocate
 * returned.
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
constexpr unsigned char kCallersMemory = 1;

// What a caller's block keeps before its distance and kind bytes (p is a multiple of
// 32 and at least 33 bytes lie before it, so both fit, aligned, from p - 32).
struct CallersBlock {
  void (*release)(void* context, void* block);
  void* context;
};
static_assert(sizeof(CallersBlock) <= 30 && alignof(CallersBlock) <= 16);
constexpr std::size_t kCallersBlockAt = 32;

thread_local char lastErrorText[256];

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
  HGLOBAL handle = ::GlobalHandle(start);
  if (!handle) return;
  ::GlobalUnlock(handle);
  ::GlobalFree(handle);
#else
  std::free(start);
#endif
}

}  // namespace

void* Allocate(std::uint32_t size) { return Allocate(nullptr, size); }

void* Allocate(const Allocator* allocator, std::uint32_t size) {
  // The top 64 sizes would wrap the underlying request; they cannot be met anyway.
  if (size == 0 || size > 0xFFFFFFFFu - kSlack) return nullptr;
  // An allocator lacking either function is passed over and the system's memory is used.
  const bool callers = allocator && allocator->allocate && allocator->release;
  unsigned char* start = callers ? static_cast<unsigned char*>(allocator->allocate(allocator->context, size + kSlack))
                                 : TakeUnderlying(size + kSlack);
  if (!start) return nullptr;
  // A start with remainder 16 gives 64 - 16 = 48, and an aligned one gives 64, so the block is
  // aligned and ends within the slack.
  auto distance = static_cast<unsigned char>(64 - (reinterpret_cast<std::uintptr_t>(start) % 32));
  unsigned char* block = start + distance;
  block[-1] = distance;
  block[-2] = callers ? kCallersMemory : kGlobalMemory;
  if (callers) {
    const CallersBlock kept{allocator->release, allocator->context};
    std::memcpy(block - kCallersBlockAt, &kept, sizeof kept);
  }
  return block;
}

void Free(void* block) {
  if (!block) return;
  auto* p = static_cast<unsigned char*>(block);
  if (p[-2] == kCallersMemory) {
    CallersBlock kept;
    // Copied out first, since the record lies inside the memory being released.
    std::memcpy(&kept, p - kCallersBlockAt, sizeof kept);
    kept.release(kept.context, p - p[-1]);
    return;
  }
  ReleaseUnderlying(p - p[-1]);
}

void SetLastErrorText(const char* text) {
  if (!text) text = "";
  std::size_t n = std::strlen(text);
  if (n > sizeof lastErrorText - 1) n = sizeof lastErrorText - 1;
  // The text may be this same buffer, as returned by GetLastErrorText, so the ranges can overlap.
  std::memmove(lastErrorText, text, n);
  lastErrorText[n] = 0;
}

// Points into the calling thread's buffer, so that thread's next SetLastErrorText changes the text
// behind it.
const char* GetLastErrorText() { return lastErrorText; }

}  // namespace zarn
