// Services on their own threads: starting, pausing one or two, stopping when the last
// client leaves, the process-wide pair, and a reader filled by its service while the
// playing thread reads.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "io/service.h"
#include "io/stream_reader.h"
#include "platform/threads.h"
#include "tests/io/io_test_files.h"

namespace zarn {
namespace {

// A client that wants one unit of work per tick and signals when it got some.
struct CountingClient {
  std::atomic<int> served{0};
  platform::Event* servedEvent = platform::CreateAutoResetEvent();
  ServiceClient client;
  CountingClient() { client.context = this; }
  ~CountingClient() { platform::DestroyEvent(servedEvent); }
  // Waits until the service has served the client again (long guard; never a timing rule).
  bool WaitServed() { return platform::WaitEvent(servedEvent, 20000); }
};

void CountingWork(ServiceClient* c, std::uint32_t tick) {
  auto* counting = static_cast<CountingClient*>(c->context);
  counting->served.fetch_add(1);
  c->lastTick = tick;
  platform::SignalEvent(counting->servedEvent);
}

// True when another thread cannot take the lock right now.
bool HeldElsewhere(platform::RecursiveLock* lock) {
  bool got = false;
  std::thread other([&] {
    got = platform::TryLock(lock);
    if (got) platform::Unlock(lock);
  });
  other.join();
  return !got;
}

TEST(Service, RateZeroGivesNoService) { EXPECT_EQ(CreateService(0), nullptr); }

TEST(Service, RunsItsClientsOnceStartedAndStopsWhenTheLastLeaves) {
  Service* service = CreateService(1000);
  ASSERT_NE(service, nullptr);
  EXPECT_EQ(service->period, 1u);
  CountingClient a, b;
  ASSERT_TRUE(AddClient(service, &a.client, SoundPriority, CountingWork));
  StartService(service);
  EXPECT_EQ(service->state, ServiceRunning);
  ASSERT_TRUE(a.WaitServed());
  ASSERT_TRUE(AddClient(service, &b.client, SoundPriority, CountingWork));
  ASSERT_TRUE(b.WaitServed());
  EXPECT_NE(a.client.lock, nullptr);

  // Without stop-when-empty the service outlives its clients.
  EXPECT_EQ(RemoveClients(service, &a.client, nullptr, nullptr, false), 0u);
  EXPECT_EQ(a.client.lock, nullptr);
  EXPECT_EQ(service->clientCount, 1u);
  EXPECT_EQ(service->clients, &b.client);
  EXPECT_EQ(service->state, ServiceRunning);
  ASSERT_TRUE(b.WaitServed());
  EXPECT_EQ(RemoveClients(nullptr, nullptr, service, &b.client, true), SoundServiceStopped);
  EXPECT_EQ(b.client.lock, nullptr);
}

TEST(Service, PausingOneOrTwoServicesHoldsTheirLocksUntilStarted) {
  Service* first = CreateService(1000);
  Service* second = CreateService(1000);
  ASSERT_TRUE(first && second);
  CountingClient a, b;
  ASSERT_TRUE(AddClient(first, &a.client, SoundPriority, CountingWork));
  ASSERT_TRUE(AddClient(second, &b.client, SoundPriority, CountingWork));
  StartService(first);
  StartService(second);
  ASSERT_TRUE(a.WaitServed());
  ASSERT_TRUE(b.WaitServed());

  PauseService(first, second);
  EXPECT_EQ(first->state, ServicePaused);
  EXPECT_EQ(second->state, ServicePaused);
  EXPECT_TRUE(HeldElsewhere(first->serviceLock));
  EXPECT_TRUE(HeldElsewhere(second->serviceLock));
  // Paused, neither thread can be inside a cycle: their clients' locks are free.
  EXPECT_FALSE(HeldElsewhere(a.client.lock));
  const int servedWhilePaused = a.served.load();
  EXPECT_EQ(a.served.load(), servedWhilePaused);

  StartService(first);
  StartService(second);
  EXPECT_EQ(first->state, ServiceRunning);
  ASSERT_TRUE(a.WaitServed());
  ASSERT_TRUE(b.WaitServed());

  PauseService(first);
  EXPECT_EQ(first->state, ServicePaused);
  EXPECT_EQ(second->state, ServiceRunning);
  StartService(first);
  ASSERT_TRUE(a.WaitServed());

  EXPECT_EQ(RemoveClients(first, &a.client, second, &b.client, true), ReadingServiceStopped | SoundServiceStopped);
}

TEST(Service, APauseWaitsForTheCycleUnderWay) {
  Service* service = CreateService(1000);
  ASSERT_NE(service, nullptr);
  static std::atomic<bool> inWork, mayFinish, finished;
  inWork = false;
  mayFinish = false;
  finished = false;
  ServiceClient client;
  ASSERT_TRUE(AddClient(
      service, &client, [](ServiceClient*, std::uint32_t) -> std::uint32_t { return finished.load() ? 0 : 1; },
      [](ServiceClient*, std::uint32_t) {
        inWork = true;
        while (!mayFinish.load()) platform::SleepMilliseconds(1);
        finished = true;
      }));
  StartService(service);
  while (!inWork.load()) platform::SleepMilliseconds(1);
  bool finishedWhenPaused = false;
  std::thread pauser([&] {
    PauseService(service);
    finishedWhenPaused = finished.load();
    StartService(service);
  });
  mayFinish = true;
  pauser.join();
  EXPECT_TRUE(finishedWhenPaused);
  EXPECT_EQ(RemoveClients(service, &client, nullptr, nullptr, true), ReadingServiceStopped);
}

TEST(Service, AServicePausedBeforeItRanStillStarts) {
  Service* service = CreateService(1000);
  ASSERT_NE(service, nullptr);
  CountingClient a;
  ASSERT_TRUE(AddClient(service, &a.client, SoundPriority, CountingWork));
  PauseService(service);
  StartService(service);
  ASSERT_TRUE(a.WaitServed());
  StopService(service);
  platform::DestroyRecursiveLock(a.client.lock);
}

TEST(SharedServices, TwoMoviesShareOneServiceThatEndsWithTheLast) {
  ASSERT_EQ(SharedService(SharedServiceKind::Reading), nullptr);
  CountingClient first, second, sound;
  ASSERT_TRUE(JoinSharedService(SharedServiceKind::Reading, &first.client, SoundPriority, CountingWork));
  Service* reading = SharedService(SharedServiceKind::Reading);
  ASSERT_NE(reading, nullptr);
  EXPECT_EQ(reading->period, 200u);
  ASSERT_TRUE(JoinSharedService(SharedServiceKind::Reading, &second.client, SoundPriority, CountingWork));
  EXPECT_EQ(SharedService(SharedServiceKind::Reading), reading);
  EXPECT_EQ(reading->clientCount, 2u);
  ASSERT_TRUE(JoinSharedService(SharedServiceKind::Sound, &sound.client, SoundPriority, CountingWork));
  EXPECT_EQ(SharedService(SharedServiceKind::Sound)->period, 50u);

  // The first movie closes: the service stays for the second.
  EXPECT_EQ(LeaveSharedServices(&first.client, nullptr), 0u);
  EXPECT_EQ(SharedService(SharedServiceKind::Reading), reading);
  EXPECT_EQ(reading->clientCount, 1u);
  ASSERT_TRUE(second.WaitServed());
  // A movie that never joined leaves nothing.
  CountingClient stranger;
  EXPECT_EQ(LeaveSharedServices(&stranger.client, nullptr), 0u);
  // The second closes: both of its services go, and are forgotten.
  EXPECT_EQ(LeaveSharedServices(&second.client, &sound.client), ReadingServiceStopped | SoundServiceStopped);
  EXPECT_EQ(SharedService(SharedServiceKind::Reading), nullptr);
  EXPECT_EQ(SharedService(SharedServiceKind::Sound), nullptr);

  // The next movie gets a new one.
  ASSERT_TRUE(JoinSharedService(SharedServiceKind::Reading, &first.client, SoundPriority, CountingWork));
  EXPECT_NE(SharedService(SharedServiceKind::Reading), nullptr);
  EXPECT_EQ(LeaveSharedServices(&first.client, nullptr), ReadingServiceStopped);
}

// The playing thread reads a whole movie through the ring while the reading service
// fills it: every byte arrives in order, whoever read it.
TEST(SharedServices, ReadingServiceFillsTheRingWhileThePlayerReads) {
  constexpr std::uint32_t kMovie = 300000;
  test::TempMovieFile file(kMovie);
  StreamReader reader;
  ASSERT_TRUE(OpenFileReader(&reader, file.name(), 0));
  std::vector<unsigned char> ring(5 * 4096);
  reader.SetBuffer(&reader, ring.data(), ring.size(), kMovie, 0);
  ServiceClient client;
  client.context = &reader;
  InstallClientLockHooks(&reader, &client);
  Service* service = CreateService(1000);
  ASSERT_NE(service, nullptr);
  StartService(service);
  ASSERT_TRUE(AddClient(service, &client, ReadingPriority, ReadingWork));

  std::vector<unsigned char> out(3001);
  std::uint32_t position = 0;
  while (position < kMovie) {
    std::uint32_t size = std::min<std::uint32_t>(3001, kMovie - position);
    reader.ownerBusy = 1;
    ASSERT_EQ(reader.ReadFrame(&reader, 0, position, out.data(), size), size);
    for (std::uint32_t i = 0; i < size; ++i) ASSERT_EQ(out[i], test::PatternByte(position + i)) << position + i;
    position += size;
    // The decode's own turn: one fill when the ring is below 75 percent and the lock is
    // free at once.
    if (!reader.busyFilling && FillPercent(reader) < 75 && TryLockClient(&client)) {
      reader.FillStep(&reader);
      UnlockClient(&client);
    }
    reader.ownerBusy = 0;
    platform::SleepMilliseconds(0);
  }
  EXPECT_EQ(RemoveClients(service, &client, nullptr, nullptr, true), ReadingServiceStopped);
  EXPECT_EQ(reader.bytesRead, kMovie);
  EXPECT_EQ(reader.ended, 0u);
  reader.CloseReader(&reader);
}

}  // namespace
}  // namespace zarn
