/*
 * Builds threads, recursive locks, in-place mutexes, auto-reset events and sleeps on pthreads. A
 * new thread starts at once in the system's eyes, but ThreadMain holds it at a gate, a flag with
 * its mutex and condition, until ResumeThread opens it. JoinThread opens the gate too, waits for
 * the end and frees the record, so the Thread pointer is dead afterwards. Events use the same
 * flag, mutex and condition pattern, with time-outs measured on the monotonic clock.
 */
#include <pthread.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <new>

#include "platform/threads.h"

namespace zarn::platform {

// Shared by the creator and the new thread, so it must live until the thread has ended; JoinThread
// deletes it only after pthread_join.
struct Thread {
  pthread_t handle{};
  ThreadEntry entry = nullptr;
  void* argument = nullptr;
  pthread_mutex_t gateMutex = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t gateCond = PTHREAD_COND_INITIALIZER;
  bool released = false;
};

namespace {

// The flag is tested under the mutex and again after each wake-up, so an early resume is not lost
// and a spurious wake-up does not start the entry.
void* ThreadMain(void* raw) {
  auto* t = static_cast<Thread*>(raw);
  pthread_mutex_lock(&t->gateMutex);
  while (!t->released) pthread_cond_wait(&t->gateCond, &t->gateMutex);
  pthread_mutex_unlock(&t->gateMutex);
  t->entry(t->argument);
  return nullptr;
}

// Raises the request to the system's minimum, then to whole pages. With a minimum of 16384 and
// 4096-byte pages, an unsanitized build turns 12288 into 16384 and 20000 into 20480.
std::size_t StackSizeFor(std::uint32_t requested) {
  std::size_t size = requested;
#ifdef ZARN_SANITIZED
  // Instrumented code needs far deeper frames.
  if (size < 1024 * 1024) size = 1024 * 1024;
#endif
  const auto minimum = static_cast<std::size_t>(PTHREAD_STACK_MIN);
  if (size < minimum) size = minimum;
  // Round up to whole pages.
  long page = sysconf(_SC_PAGESIZE);
  if (page > 0) size = (size + static_cast<std::size_t>(page) - 1) / static_cast<std::size_t>(page) * static_cast<std::size_t>(page);
  return size;
}

// Gives an absolute time for pthread_cond_timedwait. Both nanosecond parts are below one second,
// so one carry is enough: 1500 ms added to 10 s and 700000000 ns gives 12 s and 200000000 ns.
void DeadlineAfter(timespec* ts, std::uint32_t ms) {
  clock_gettime(CLOCK_MONOTONIC, ts);
  ts->tv_sec += ms / 1000;
  ts->tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
  if (ts->tv_nsec >= 1000000000L) {
    ts->tv_sec += 1;
    ts->tv_nsec -= 1000000000L;
  }
}

}  // namespace

Thread* CreateSuspendedThread(ThreadEntry entry, void* argument, std::uint32_t stackBytes) {
  auto* t = new (std::nothrow) Thread;
  if (!t) return nullptr;
  // Set before pthread_create, because the new thread may read the record before that call
  // returns.
  t->entry = entry;
  t->argument = argument;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, StackSizeFor(stackBytes));
  int rc = pthread_create(&t->handle, &attr, ThreadMain, t);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete t;
    return nullptr;
  }
  return t;
}

void ResumeThread(Thread* t) {
  if (!t) return;
  pthread_mutex_lock(&t->gateMutex);
  t->released = true;
  pthread_cond_signal(&t->gateCond);
  pthread_mutex_unlock(&t->gateMutex);
}

void JoinThread(Thread* t) {
  if (!t) return;
  // A thread still at the gate would never end and the join would hang. Its entry therefore runs
  // even if nobody resumed it; resuming twice does no harm.
  ResumeThread(t);
  pthread_join(t->handle, nullptr);
  pthread_mutex_destroy(&t->gateMutex);
  pthread_cond_destroy(&t->gateCond);
  delete t;
}

struct RecursiveLock {
  pthread_mutex_t mutex;
};

RecursiveLock* CreateRecursiveLock() {
  auto* l = new (std::nothrow) RecursiveLock;
  if (!l) return nullptr;
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  // Lets the owner lock again; each successful Lock or TryLock needs its own Unlock.
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  int rc = pthread_mutex_init(&l->mutex, &attr);
  pthread_mutexattr_destroy(&attr);
  if (rc != 0) {
    delete l;
    return nullptr;
  }
  return l;
}

void DestroyRecursiveLock(RecursiveLock* l) {
  if (!l) return;
  pthread_mutex_destroy(&l->mutex);
  delete l;
}

void Lock(RecursiveLock* l) { pthread_mutex_lock(&l->mutex); }
bool TryLock(RecursiveLock* l) { return pthread_mutex_trylock(&l->mutex) == 0; }
void Unlock(RecursiveLock* l) { pthread_mutex_unlock(&l->mutex); }

namespace {
pthread_mutex_t* Native(unsigned char* storage) { return reinterpret_cast<pthread_mutex_t*>(storage); }
}  // namespace

Mutex::Mutex() {
  static_assert(sizeof(pthread_mutex_t) <= sizeof native_ && alignof(pthread_mutex_t) <= 8);
  // A default mutex made statically: the initialiser cannot fail, as pthread_mutex_init can.
  ::new (native_) pthread_mutex_t PTHREAD_MUTEX_INITIALIZER;
}
Mutex::~Mutex() { pthread_mutex_destroy(Native(native_)); }
void Mutex::Lock() { pthread_mutex_lock(Native(native_)); }
void Mutex::Unlock() { pthread_mutex_unlock(Native(native_)); }

struct Event {
  pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
  // Has no initialiser here because it needs a clock attribute, which CreateAutoResetEvent gives
  // it.
  pthread_cond_t cond;
  bool signalled = false;
};

Event* CreateAutoResetEvent() {
  auto* e = new (std::nothrow) Event;
  if (!e) return nullptr;
  pthread_condattr_t attr;
  pthread_condattr_init(&attr);
  // Must be the clock DeadlineAfter reads; the default is the wall clock, against which those
  // deadlines would be meaningless.
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  int rc = pthread_cond_init(&e->cond, &attr);
  pthread_condattr_destroy(&attr);
  if (rc != 0) {
    delete e;
    return nullptr;
  }
  return e;
}

void DestroyEvent(Event* e) {
  if (!e) return;
  pthread_cond_destroy(&e->cond);
  pthread_mutex_destroy(&e->mutex);
  delete e;
}

// The flag stays set until a wait takes it, so a signal sent before the wait is kept, but two
// signals in a row release only one wait.
void SignalEvent(Event* e) {
  pthread_mutex_lock(&e->mutex);
  e->signalled = true;
  pthread_cond_signal(&e->cond);
  pthread_mutex_unlock(&e->mutex);
}

bool WaitEvent(Event* e, std::uint32_t ms) {
  timespec deadline;
  DeadlineAfter(&deadline, ms);
  pthread_mutex_lock(&e->mutex);
  while (!e->signalled) {
    if (pthread_cond_timedwait(&e->cond, &e->mutex, &deadline) == ETIMEDOUT) break;
  }
  // Read from the flag and not from the wait's result, so a signal that arrives just at the
  // time-out still counts.
  bool got = e->signalled;
  e->signalled = false;
  pthread_mutex_unlock(&e->mutex);
  return got;
}

void SleepMilliseconds(std::uint32_t ms) {
  if (ms == 0) {
    sched_yield();
    return;
  }
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  // nanosleep writes the time left back into ts, so a sleep broken by a signal goes on for the
  // remainder.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

std::uint32_t ProcessorCount() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  // The affinity mask may allow fewer processors than are online; if it cannot be read, the online
  // count is used.
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<std::uint32_t>(count);
  }
#endif
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<std::uint32_t>(online) : 1;
}

}  // namespace zarn::platform
