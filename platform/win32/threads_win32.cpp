/*
 * Threads, locks, events, sleeping and a processor count, built on Win32 handles and critical
 * sections. The creating functions return a heap record that owns its kernel handle, or null when
 * the handle or the record cannot be had; the matching join or destroy call closes the handle and
 * frees the record. A thread is created suspended and runs its entry once resumed. Joining ends
 * the record's life, so its pointer must not be used afterwards.
 */
#include <windows.h>

#include <new>

#include "platform/threads.h"

namespace zarn::platform {

struct Thread {
  HANDLE handle = nullptr;
  ThreadEntry entry = nullptr;
  void* argument = nullptr;
  bool resumed = false;
};

namespace {
DWORD WINAPI ThreadMain(LPVOID raw) {
  auto* t = static_cast<Thread*>(raw);
  t->entry(t->argument);
  return 0;
}
}  // namespace

Thread* CreateSuspendedThread(ThreadEntry entry, void* argument, std::uint32_t stackBytes) {
  auto* t = new (std::nothrow) Thread;
  if (!t) return nullptr;
  // Both fields are set before the thread exists, as ThreadMain reads them from this record.
  t->entry = entry;
  t->argument = argument;
  DWORD id = 0;
  t->handle = ::CreateThread(nullptr, stackBytes, ThreadMain, t, CREATE_SUSPENDED, &id);
  if (!t->handle) {
    delete t;
    return nullptr;
  }
  return t;
}

void ResumeThread(Thread* t) {
  if (!t || t->resumed) return;
  t->resumed = true;
  ::ResumeThread(t->handle);
}

void JoinThread(Thread* t) {
  if (!t) return;
  // A thread still suspended would never finish and the endless wait below would not return; for
  // one already resumed this does nothing.
  ResumeThread(t);
  ::WaitForSingleObject(t->handle, INFINITE);
  ::CloseHandle(t->handle);
  delete t;
}

struct RecursiveLock {
  HANDLE mutex;
};

RecursiveLock* CreateRecursiveLock() {
  HANDLE m = ::CreateMutexA(nullptr, FALSE, nullptr);
  if (!m) return nullptr;
  auto* l = new (std::nothrow) RecursiveLock{m};
  if (!l) ::CloseHandle(m);
  return l;
}

void DestroyRecursiveLock(RecursiveLock* l) {
  if (!l) return;
  ::CloseHandle(l->mutex);
  delete l;
}

void Lock(RecursiveLock* l) { ::WaitForSingleObject(l->mutex, INFINITE); }
bool TryLock(RecursiveLock* l) { return ::WaitForSingleObject(l->mutex, 0) == WAIT_OBJECT_0; }
void Unlock(RecursiveLock* l) { ::ReleaseMutex(l->mutex); }

namespace {
CRITICAL_SECTION* Native(unsigned char* storage) { return reinterpret_cast<CRITICAL_SECTION*>(storage); }
}  // namespace

Mutex::Mutex() {
  // The critical section is built inside native_, so the checks keep it from outgrowing or
  // misaligning that storage.
  static_assert(sizeof(CRITICAL_SECTION) <= sizeof native_ && alignof(CRITICAL_SECTION) <= 8);
  ::InitializeCriticalSection(::new (native_) CRITICAL_SECTION);
}
Mutex::~Mutex() { ::DeleteCriticalSection(Native(native_)); }
void Mutex::Lock() { ::EnterCriticalSection(Native(native_)); }
void Mutex::Unlock() { ::LeaveCriticalSection(Native(native_)); }

struct Event {
  HANDLE handle;
};

Event* CreateAutoResetEvent() {
  // Auto-reset and unsignalled at first: one signal lets one wait through, and signals with no
  // wait between them count as one.
  HANDLE h = ::CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (!h) return nullptr;
  auto* e = new (std::nothrow) Event{h};
  if (!e) ::CloseHandle(h);
  return e;
}

void DestroyEvent(Event* e) {
  if (!e) return;
  ::CloseHandle(e->handle);
  delete e;
}

void SignalEvent(Event* e) { ::SetEvent(e->handle); }

bool WaitEvent(Event* e, std::uint32_t ms) { return ::WaitForSingleObject(e->handle, ms) == WAIT_OBJECT_0; }

void SleepMilliseconds(std::uint32_t ms) { ::Sleep(ms); }

std::uint32_t ProcessorCount() {
  DWORD_PTR process = 0, system = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0) {
    std::uint32_t count = 0;
    // Each turn clears the lowest set bit: 1011 becomes 1010, 1000, then 0, which counts 3
    // processors.
    for (; process != 0; process &= process - 1) ++count;
    return count;
  }
  SYSTEM_INFO info;
  ::GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? info.dwNumberOfProcessors : 1;
}

}  // namespace zarn::platform
