// The service thread: one turn per period, and within a turn the cycle that serves the
// clients most urgent first until none has anything left to do.
#include "io/service.h"
#include "io/service_thread.h"

namespace zarn {

namespace {

bool StillRunning(const Service* service) { return service->state.load() == ServiceRunning; }

// Asks every client how urgent it is and links those with work into a list sorted by
// falling priority; a client goes in front of the first entry that is not more urgent,
// so among equals the one asked last leads.
ServiceClient* SortByPriority(Service* service) {
  ServiceClient* sorted = nullptr;
  for (ServiceClient* client = service->clients; client; client = client->next) {
    std::uint32_t priority = client->priorityFunction(client, service->tick);
    if (priority == 0) continue;
    client->priority = priority;
    ServiceClient** link = &sorted;
    while (*link && (*link)->priority > priority) link = &(*link)->sortedNext;
    client->sortedNext = *link;
    *link = client;
  }
  return sorted;
}

// The first of the most urgent clients whose lock is free at once (a client without a
// lock is always free); null when every one tried is busy.
ServiceClient* TakeFirstFree(ServiceClient* sorted) {
  std::uint32_t tried = 0;
  for (ServiceClient* client = sorted; client && tried < kClientsTriedPerRound; client = client->sortedNext, ++tried) {
    if (!client->lock || platform::TryLock(client->lock)) return client;
  }
  return nullptr;
}

// Serves clients one unit of work at a time until none asks for more, or the service
// stops running. The caller holds the service lock.
void RunCycle(Service* service) {
  for (;;) {
    if (!StillRunning(service)) return;
    ServiceClient* sorted = SortByPriority(service);
    if (!sorted) return;
    ServiceClient* client = TakeFirstFree(sorted);
    if (!client) {
      // The playing thread holds every lock we tried; let it finish, then ask again.
      if (service->busyYield) {
        service->busyYield(service);
      } else {
        platform::SleepMilliseconds(0);
      }
      continue;
    }
    client->workFunction(client, service->tick);
    if (client->lock) platform::Unlock(client->lock);
  }
}

}  // namespace

bool ServiceTurn(Service* service) {
  platform::Lock(service->serviceLock);
  const std::uint32_t state = service->state.load();
  if (state == ServiceStopping) {
    platform::Unlock(service->serviceLock);
    return false;
  }
  if (state == ServiceRunning && service->clients) {
    ++service->tick;
    RunCycle(service);
  }
  platform::Unlock(service->serviceLock);
  return true;
}

namespace service_detail {

void ServiceThreadMain(void* raw) {
  auto* service = static_cast<Service*>(raw);
  while (!platform::WaitEvent(service->wakeEvent, service->period)) {
    if (!ServiceTurn(service)) return;
  }
}

}  // namespace service_detail

}  // namespace zarn
