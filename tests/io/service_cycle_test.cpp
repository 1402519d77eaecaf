// The service cycle, driven directly on a service whose thread never runs: the order of
// urgency, ties, the round of 16 lock tries with busy locks, and the two movie rules.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "io/service.h"
#include "io/stream_reader.h"
#include "platform/threads.h"
#include "tests/io/io_test_files.h"

namespace zarn {
namespace {

// A client that asks with a fixed priority for a given number of work units, and logs
// each unit it gets.
struct FakeClient {
  std::string name;
  std::uint32_t priority = 0;
  int units = 0;
  std::vector<std::string>* log = nullptr;
  std::vector<std::uint32_t> ticks;
  ServiceClient client;
};

std::uint32_t FakePriority(ServiceClient* c, std::uint32_t) {
  auto* f = static_cast<FakeClient*>(c->context);
  return f->units > 0 ? f->priority : 0;
}

void FakeWork(ServiceClient* c, std::uint32_t tick) {
  auto* f = static_cast<FakeClient*>(c->context);
  --f->units;
  f->ticks.push_back(tick);
  f->log->push_back(f->name);
}

// Holds a set of locks on another thread until told to let go.
class LockHolder {
 public:
  explicit LockHolder(std::vector<platform::RecursiveLock*> locks) : locks_(std::move(locks)) {
    thread_ = std::thread([this] {
      for (auto* l : locks_) platform::Lock(l);
      held_.store(true);
      while (!release_.load()) platform::SleepMilliseconds(1);
      for (auto* l : locks_) platform::Unlock(l);
    });
    while (!held_.load()) platform::SleepMilliseconds(1);
  }
  // Returns once every lock is free again.
  void Release() {
    release_.store(true);
    if (thread_.joinable()) thread_.join();
  }
  ~LockHolder() { Release(); }

 private:
  std::vector<platform::RecursiveLock*> locks_;
  std::atomic<bool> held_{false};
  std::atomic<bool> release_{false};
  std::thread thread_;
};

class ServiceCycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    service = CreateService(kReadingServiceRate);
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(service->period, 200u);
    EXPECT_EQ(service->tick, 1u);
    EXPECT_EQ(service->state, ServiceCreated);
    // The thread stays suspended: the test takes its turns for it.
    service->state = ServiceRunning;
  }
  void TearDown() override { Reset(false); }
  // Frees the service with its thread (which never ran) and the clients' locks; with
  // `again`, starts over with a new service.
  void Reset(bool again) {
    StopService(service);
    for (auto& f : fakes) CloseLock(f->client);
    fakes.clear();
    log.clear();
    service = nullptr;
    if (again) SetUp();
  }
  static void CloseLock(ServiceClient& c) {
    platform::DestroyRecursiveLock(c.lock);
    c.lock = nullptr;
  }
  FakeClient& Add(const std::string& name, std::uint32_t priority, int units, WorkFunction work = FakeWork) {
    fakes.push_back(std::make_unique<FakeClient>());
    FakeClient& f = *fakes.back();
    f.name = name;
    f.priority = priority;
    f.units = units;
    f.log = &log;
    f.client.context = &f;
    EXPECT_TRUE(AddClient(service, &f.client, FakePriority, work));
    return f;
  }

  Service* service = nullptr;
  std::vector<std::unique_ptr<FakeClient>> fakes;
  std::vector<std::string> log;
};

TEST_F(ServiceCycleTest, ServesTheMostUrgentUntilNothingIsLeft) {
  Add("low", 10, 2);
  Add("top", 0x80000001u, 1);  // priorities compare unsigned
  Add("mid", 20, 3);
  EXPECT_EQ(service->clientCount, 3u);
  EXPECT_TRUE(ServiceTurn(service));
  EXPECT_EQ(log, (std::vector<std::string>{"top", "mid", "mid", "mid", "low", "low"}));
  EXPECT_EQ(service->tick, 2u);
  EXPECT_EQ(fakes[0]->ticks, (std::vector<std::uint32_t>{2, 2}));
  // Nothing left to do: the next turn counts a tick and serves no one.
  log.clear();
  EXPECT_TRUE(ServiceTurn(service));
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(service->tick, 3u);
}

TEST_F(ServiceCycleTest, AmongEqualsTheClientAskedLastLeads) {
  // Added a, b, c: the list runs c, b, a, and each later one goes in front of its equals.
  Add("a", 5, 1);
  Add("b", 5, 1);
  Add("c", 5, 1);
  EXPECT_EQ(service->clients, &fakes[2]->client);
  ServiceTurn(service);
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(ServiceCycleTest, TurnsDoNothingUnlessRunningWithClients) {
  struct Case {
    const char* name;
    std::uint32_t state;
    bool withClient, keepsRunning;
    std::uint32_t tickAfter;
  };
  const Case cases[] = {
      {"running without clients", ServiceRunning, false, true, 1},
      {"paused", ServicePaused, true, true, 1},
      {"pausing", ServicePausing, true, true, 1},
      {"never started", ServiceCreated, true, true, 1},
      {"stopping", ServiceStopping, true, false, 1},
      {"running", ServiceRunning, true, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.withClient && fakes.empty()) Add("x", 1, 100);
    service->state = c.state;
    EXPECT_EQ(ServiceTurn(service), c.keepsRunning);
    EXPECT_EQ(service->tick, c.tickAfter);
    EXPECT_EQ(log.size(), c.tickAfter == 2 ? 100u : 0u);
  }
  service->state = ServiceRunning;
}

TEST_F(ServiceCycleTest, ABusyLockSendsTheCycleToTheNextClientAndThenRetries) {
  FakeClient& held = Add("held", 100, 1);
  Add("free", 50, 1);
  LockHolder holder({held.client.lock});
  static LockHolder* current;
  static int yields;
  current = &holder;
  yields = 0;
  // Only "held" is left and its lock is busy: let the holder go, then the retry serves it.
  service->busyYield = [](Service*) {
    ++yields;
    current->Release();
  };
  ServiceTurn(service);
  EXPECT_EQ(log, (std::vector<std::string>{"free", "held"}));
  EXPECT_EQ(yields, 1);
}

TEST_F(ServiceCycleTest, OnlyTheSixteenMostUrgentAreTried) {
  for (std::uint32_t busy : {15u, 16u}) {
    SCOPED_TRACE(busy);
    Reset(true);
    std::vector<platform::RecursiveLock*> locks;
    for (std::uint32_t i = 0; i < busy; ++i) {
      locks.push_back(Add("busy" + std::to_string(i), 1000 - i, 1).client.lock);
    }
    Add("free", 1, 1);
    LockHolder holder(locks);
    static int yields;
    yields = 0;
    // When every lock tried is busy, end the cycle instead of waiting for them.
    service->busyYield = [](Service* s) {
      ++yields;
      s->state = ServicePausing;
    };
    ServiceTurn(service);
    service->state = ServiceRunning;
    if (busy == 15) {
      EXPECT_EQ(log, (std::vector<std::string>{"free"}));  // the 16th most urgent was tried
    } else {
      EXPECT_TRUE(log.empty());  // the 17th is never tried
    }
    EXPECT_EQ(yields, 1);
    holder.Release();
  }
}

TEST_F(ServiceCycleTest, AStateChangeEndsTheCycle) {
  static Service* current;
  current = service;
  Add("stops", 9, 5, [](ServiceClient* c, std::uint32_t tick) {
    FakeWork(c, tick);
    current->state = ServicePausing;  // someone wants the service lock
  });
  Add("other", 3, 5);
  ServiceTurn(service);
  EXPECT_EQ(log, (std::vector<std::string>{"stops"}));
  service->state = ServiceRunning;
}

TEST(ServicePriorities, ReadingRule) {
  struct Case {
    const char* name;
    std::uint32_t buffered, fillTarget, lastTick, tick, priority;
  };
  const Case cases[] = {
      {"30 percent", 12288, 40960, 0, 2, 0xFFFFFFFFu - 30},
      {"empty", 0, 40960, 0, 2, 0xFFFFFFFFu},
      {"49 percent, served this tick", 20070, 40960, 2, 2, 0xFFFFFFFFu - 49},
      {"50 percent", 20480, 40960, 0, 2, 0x80000000u},
      {"70 percent, last served at 5", 28672, 40960, 5, 9, 0x80000000u - 5},
      {"full, served this tick", 40960, 40960, 9, 9, 0},
      {"nothing wanted", 0, 0, 3, 4, 0x80000000u - 3},
  };
  for (const Case& c : cases) {
    StreamReader reader;
    reader.buffered = c.buffered;
    reader.fillTarget = c.fillTarget;
    ServiceClient client;
    client.context = &reader;
    client.lastTick = c.lastTick;
    EXPECT_EQ(ReadingPriority(&client, c.tick), c.priority) << c.name;
  }
}

TEST(ServicePriorities, SoundRule) {
  ServiceClient client;
  client.lastTick = 0;
  EXPECT_EQ(SoundPriority(&client, 2), 0xFFFFFFFFu);
  client.lastTick = 7;
  EXPECT_EQ(SoundPriority(&client, 9), 0xFFFFFFFFu - 7);
  EXPECT_EQ(SoundPriority(&client, 7), 0u);
}

// Two movies' rings on one reading service: the fuller one logs nothing until the
// emptier one is half full.
class ReadingCycleTest : public ServiceCycleTest {
 protected:
  struct Movie {
    std::string name;
    std::unique_ptr<test::TempMovieFile> file;
    StreamReader reader;
    std::vector<unsigned char> ring;
    ServiceClient client;
  };
  Movie& AddMovie(const std::string& name, std::uint32_t blocks, std::uint32_t fileSize = 200000) {
    movies.push_back(std::make_unique<Movie>());
    Movie& m = *movies.back();
    m.name = name;
    m.file = std::make_unique<test::TempMovieFile>(fileSize);
    EXPECT_TRUE(OpenFileReader(&m.reader, m.file->name(), 0));
    m.ring.assign(40960, 0);
    m.reader.SetBuffer(&m.reader, m.ring.data(), 40960, 200000, 0);
    InstallClientLockHooks(&m.reader, &m.client);
    m.client.context = &m.reader;
    EXPECT_TRUE(AddClient(service, &m.client, ReadingPriority, LoggedReadingWork));
    for (std::uint32_t i = 0; i < blocks; ++i) EXPECT_EQ(m.reader.FillStep(&m.reader), 4096);
    unsigned char none = 0;
    m.reader.ReadFrame(&m.reader, 0, kContinueOffset, &none, 0);  // sets the fill target
    EXPECT_EQ(m.reader.fillTarget, 40960u);
    return m;
  }
  static void LoggedReadingWork(ServiceClient* c, std::uint32_t tick) {
    for (auto& m : current->movies) {
      if (&m->client == c) current->log.push_back(m->name);
    }
    ReadingWork(c, tick);
  }
  void SetUp() override {
    ServiceCycleTest::SetUp();
    current = this;
  }
  void TearDown() override {
    ServiceCycleTest::TearDown();
    for (auto& m : movies) {
      CloseLock(m->client);
      m->reader.CloseReader(&m->reader);
    }
  }

  static ReadingCycleTest* current;
  std::vector<std::unique_ptr<Movie>> movies;
};
ReadingCycleTest* ReadingCycleTest::current = nullptr;

TEST_F(ReadingCycleTest, HalfEmptyRingIsFilledFirstThenEachRingGetsOneBlock) {
  Movie& low = AddMovie("30%", 3);
  Movie& high = AddMovie("70%", 7);
  EXPECT_EQ(FillPercent(low.reader), 30u);
  EXPECT_EQ(FillPercent(high.reader), 70u);

  ServiceTurn(service);  // tick 2
  // 30 -> 40 -> 50 percent block by block, then one block for the ring at 70 percent.
  EXPECT_EQ(log, (std::vector<std::string>{"30%", "30%", "70%"}));
  EXPECT_EQ(low.reader.buffered, 20480u);
  EXPECT_EQ(high.reader.buffered, 32768u);
  EXPECT_EQ(low.client.lastTick, 2u);
  EXPECT_EQ(high.client.lastTick, 2u);

  // Both at least half full: one block each per tick, the one served longest ago first
  // (ahead of the order a tie would give).
  log.clear();
  high.client.lastTick = 1;
  ServiceTurn(service);  // tick 3
  EXPECT_EQ(log, (std::vector<std::string>{"70%", "30%"}));
}

TEST_F(ReadingCycleTest, ARingThatCanGetNoMoreEndsTheCycle) {
  // A movie cut short (its file ends at 5000 bytes of 200000) leaves its ring less than
  // half full for good; it must not keep the service busy for ever.
  Movie& cut = AddMovie("cut", 0, 5000);
  ServiceTurn(service);
  EXPECT_EQ(log, (std::vector<std::string>{"cut", "cut", "cut"}));  // 4096, 904 and the end
  EXPECT_EQ(cut.reader.ended, 1u);
  EXPECT_EQ(cut.reader.buffered, 5000u);
  log.clear();
  ServiceTurn(service);
  EXPECT_EQ(log, (std::vector<std::string>{"cut"}));  // once per tick, nothing read
}

}  // namespace
}  // namespace zarn
