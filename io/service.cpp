// Creating, starting, pausing and stopping services, and adding and removing clients.
#include "io/service.h"

#include <new>

#include "base/memory.h"
#include "io/service_thread.h"

namespace zarn {

namespace {

void ReleaseParts(Service* service) {
  platform::DestroyEvent(service->wakeEvent);
  platform::DestroyRecursiveLock(service->serviceLock);
  service->~Service();
  Free(service);
}

// Takes the client out of the service's list; false when it was not in it.
bool Unlink(Service* service, ServiceClient* client) {
  for (ServiceClient** link = &service->clients; *link; link = &(*link)->next) {
    if (*link == client) {
      *link = client->next;
      client->next = nullptr;
      client->sortedNext = nullptr;
      if (service->clientCount) --service->clientCount;
      return true;
    }
  }
  return false;
}

// Ends the thread of a service whose lock the caller holds (paused), and frees it.
void StopPaused(Service* service) {
  platform::SignalEvent(service->wakeEvent);
  service->state.store(ServiceStopping);
  // The thread may be waiting for the lock; let it see the stop. A thread that never ran
  // is resumed by the join and finds the event signalled.
  platform::Unlock(service->serviceLock);
  platform::JoinThread(service->thread);
  service->thread = nullptr;
  ReleaseParts(service);
}

void CloseClientLock(ServiceClient* client) {
  platform::DestroyRecursiveLock(client->lock);
  client->lock = nullptr;
}

}  // namespace

Service* CreateService(std::uint32_t rate) {
  if (rate == 0) return nullptr;
  void* memory = Allocate(sizeof(Service));
  if (!memory) return nullptr;
  auto* service = new (memory) Service;
  service->state.store(ServiceCreated);
  service->tick = 1;
  service->period = 1000 / rate;
  service->wakeEvent = platform::CreateAutoResetEvent();
  service->serviceLock = platform::CreateRecursiveLock();
  if (service->wakeEvent && service->serviceLock) {
    service->thread =
        platform::CreateSuspendedThread(service_detail::ServiceThreadMain, service, platform::kServiceStackBytes);
  }
  if (!service->thread) {
    ReleaseParts(service);
    return nullptr;
  }
  return service;
}

void StartService(Service* service) {
  if (!service) return;
  std::uint32_t was = service->state.exchange(ServiceRunning);
  // Resuming is harmless for a thread that already runs, and a service paused before
  // it ever started must still get its thread going.
  platform::ResumeThread(service->thread);
  // Only a paused service's lock is the caller's to release.
  if (was == ServicePaused) platform::Unlock(service->serviceLock);
}

void PauseService(Service* service) { PauseService(service, nullptr); }

void PauseService(Service* first, Service* second) {
  if (first == second) second = nullptr;
  // Tell both threads first, so each ends its cycle at once; then wait for the locks.
  // Only the pausing thread ever waits for a service lock while holding another, so the
  // order of the waits cannot deadlock.
  if (first) first->state.store(ServicePausing);
  if (second) second->state.store(ServicePausing);
  if (first) platform::Lock(first->serviceLock);
  if (second) platform::Lock(second->serviceLock);
  if (first) first->state.store(ServicePaused);
  if (second) second->state.store(ServicePaused);
}

bool AddClient(Service* service, ServiceClient* client, PriorityFunction priority, WorkFunction work) {
  if (!service || !client || !priority || !work) return false;
  platform::RecursiveLock* lock = platform::CreateRecursiveLock();
  if (!lock) return false;
  platform::Lock(service->serviceLock);
  client->lock = lock;
  client->priorityFunction = priority;
  client->workFunction = work;
  client->sortedNext = nullptr;
  client->priority = 0;
  client->next = service->clients;
  service->clients = client;
  ++service->clientCount;
  platform::Unlock(service->serviceLock);
  return true;
}

std::uint32_t RemoveClients(Service* readingService, ServiceClient* readingClient, Service* soundService,
                            ServiceClient* soundClient, bool stopWhenEmpty) {
  if (!readingClient) readingService = nullptr;
  if (!soundClient) soundService = nullptr;
  Service* second = soundService == readingService ? nullptr : soundService;
  PauseService(readingService, second);

  if (readingService) Unlink(readingService, readingClient);
  if (soundService) Unlink(soundService, soundClient);

  std::uint32_t stopped = 0;
  auto settle = [&](Service* service, std::uint32_t bits) {
    if (stopWhenEmpty && !service->clients) {
      StopPaused(service);
      stopped |= bits;
    } else {
      StartService(service);
    }
  };
  if (readingService) {
    std::uint32_t bits = ReadingServiceStopped | (readingService == soundService ? SoundServiceStopped : 0);
    settle(readingService, bits);
  }
  if (second) settle(second, SoundServiceStopped);

  if (readingService) CloseClientLock(readingClient);
  if (soundService) CloseClientLock(soundClient);
  return stopped;
}

void StopService(Service* service) {
  if (!service) return;
  if (service->state.load() != ServicePaused) PauseService(service);
  StopPaused(service);
}

}  // namespace zarn
