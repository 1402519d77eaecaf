/*
 * Drives the platform thread, lock and event wrappers with real threads and reads the outcome back
 * on the test's own thread. The std::thread helpers are joined before their results are checked,
 * so a plain bool can carry the answer, and the lock and the event are destroyed only after the
 * last join.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/threads.h"

namespace zarn::platform {
namespace {

TEST(Threads, SuspendedThreadRunsOnlyAfterResume) {
  std::atomic<int> ran{0};
  Thread* t = CreateSuspendedThread([](void* a) { static_cast<std::atomic<int>*>(a)->store(1); }, &ran,
                                    kServiceStackBytes);
  ASSERT_NE(t, nullptr);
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
  // No ResumeThread came before, so the join itself has to let the body run: ran goes from 0 to 1
  // instead of the wait hanging.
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
  // Lock and TryLock took two holds, so two Unlocks are needed; after just one the second helper
  // would still be refused.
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
