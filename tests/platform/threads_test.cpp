/*
 * Runs the thread, lock and event wrappers on real threads: a suspended start, a recursive lock, a
 * mutex under contention and an auto-reset event. The main thread reads the plain bool and the
 * plain count only after a join, which orders the accesses; the flag it reads while its thread may
 * still be alive is atomic.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/threads.h"

namespace zarn::platform {
namespace {

TEST(Threads, SuspendedThreadRunsOnlyAfterResume) {
  std::atomic<int> ran{0};
  Thread* t = CreateSuspendedThread([](void* a) { static_cast<std::atomic<int>*>(a)->store(1); }, &ran,
                                    kServiceStackBytes);
  ASSERT_NE(t, nullptr);
  // Gives a thread that wrongly started at once time to store its 1; a slow machine cannot make a
  // correct run fail here.
  SleepMilliseconds(20);
  EXPECT_EQ(ran.load(), 0);
  ResumeThread(t);
  JoinThread(t);
  EXPECT_EQ(ran.load(), 1);
}

TEST(Threads, JoinRunsAThreadThatNeverStarted) {
  std::atomic<int> ran{0};
  Thread* t = CreateSuspendedThread([](void* a) { static_cast<std::atomic<int>*>(a)->store(1); }, &ran,
                                    kServiceStackBytes);
  ASSERT_NE(t, nullptr);
  // No ResumeThread came first, so the 1 below shows that JoinThread lets a suspended thread run
  // to its end.
  JoinThread(t);
  EXPECT_EQ(ran.load(), 1);
}

TEST(RecursiveLockTest, IsRecursiveAndExcludesOthers) {
  RecursiveLock* l = CreateRecursiveLock();
  ASSERT_NE(l, nullptr);
  Lock(l);
  EXPECT_TRUE(TryLock(l));  // the holder may take it again
  bool otherGot = true;
  std::thread other([&] {
    otherGot = TryLock(l);
    if (otherGot) Unlock(l);
  });
  other.join();
  EXPECT_FALSE(otherGot);
  // Lock and TryLock each took it once, so two unlocks are needed before another thread can get
  // it.
  Unlock(l);
  Unlock(l);
  std::thread after([&] {
    otherGot = TryLock(l);
    if (otherGot) Unlock(l);
  });
  after.join();
  EXPECT_TRUE(otherGot);
  DestroyRecursiveLock(l);
}

TEST(MutexTest, ExcludesEveryOtherThread) {
  // Four threads add to one plain count under the lock: not one addition is lost (and
  // the thread sanitizer sees every access ordered).
  Mutex guard;
  std::uint32_t count = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        MutexHold hold(guard);
        count = count + 1;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(count, 4u * 20000);
}

TEST(EventTest, AutoResetsAndTimesOut) {
  Event* e = CreateAutoResetEvent();
  ASSERT_NE(e, nullptr);
  EXPECT_FALSE(WaitEvent(e, 10));
  SignalEvent(e);
  EXPECT_TRUE(WaitEvent(e, 1000));
  EXPECT_FALSE(WaitEvent(e, 0));  // taken by the first wait
  std::thread signaller([&] {
    SleepMilliseconds(10);
    SignalEvent(e);
  });
  EXPECT_TRUE(WaitEvent(e, 5000));
  signaller.join();
  DestroyEvent(e);
}

}  // namespace
}  // namespace zarn::platform
