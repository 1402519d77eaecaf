// Threads, recursive locks, plain locks, auto-reset events and sleeps.
#pragma once
#include <cstdint>

namespace zarn::platform {

struct Thread;
struct RecursiveLock;
struct Event;

using ThreadEntry = void (*)(void* argument);

// The stack size the services ask for; a platform with a larger minimum uses that.
inline constexpr std::uint32_t kServiceStackBytes = 12288;

// Creates a thread that does not run until ResumeThread; null on failure.
Thread* CreateSuspendedThread(ThreadEntry entry, void* argument, std::uint32_t stackBytes);
void ResumeThread(Thread* thread);
// Waits for the thread to end (resuming it first if it never ran) and releases it.
void JoinThread(Thread* thread);

RecursiveLock* CreateRecursiveLock();
void DestroyRecursiveLock(RecursiveLock* lock);
void Lock(RecursiveLock* lock);
// Takes the lock only if it is free (or already held by this thread) at once.
bool TryLock(RecursiveLock* lock);
void Unlock(RecursiveLock* lock);

// A plain lock that lives inside the record it guards: it is made with the record (a
// function-local static one is made once, by whichever thread comes first), its making
// cannot fail and it needs no release of its own. Not recursive; hold it briefly.
class Mutex {
 public:
  Mutex();
  ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;
  void Lock();
  void Unlock();

 private:
  // The system's lock, made in place (each system's file checks that it fits).
  alignas(8) unsigned char native_[48];
};

// Holds a Mutex for the rest of the scope.
class MutexHold {
 public:
  explicit MutexHold(Mutex& mutex) : mutex_(mutex) { mutex_.Lock(); }
  ~MutexHold() { mutex_.Unlock(); }
  MutexHold(const MutexHold&) = delete;
  MutexHold& operator=(const MutexHold&) = delete;

 private:
  Mutex& mutex_;
};

// Auto-reset event, initially clear.
Event* CreateAutoResetEvent();
void DestroyEvent(Event* event);
void SignalEvent(Event* event);
// Waits up to milliseconds; true when signalled (which clears it), false on time-out.
bool WaitEvent(Event* event, std::uint32_t milliseconds);

// Sleeps; zero gives up the rest of the time slice.
void SleepMilliseconds(std::uint32_t milliseconds);

// The processors this process may run on (at least 1).
std::uint32_t ProcessorCount();

}  // namespace zarn::platform
