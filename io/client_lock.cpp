// Client locks as the playing thread and the reader's hooks use them. A client that has
// no lock (it joined no service) is never contended, so its lock counts as taken.
#include "io/service.h"
#include "io/stream_reader.h"

namespace zarn {

namespace {

void HookLock(void* context) { LockClient(static_cast<ServiceClient*>(context)); }
bool HookTryLock(void* context) { return TryLockClient(static_cast<ServiceClient*>(context)); }
void HookUnlock(void* context) { UnlockClient(static_cast<ServiceClient*>(context)); }
void HookYield(void*) { platform::SleepMilliseconds(0); }

}  // namespace

void LockClient(ServiceClient* client) {
  if (client && client->lock) platform::Lock(client->lock);
}

bool TryLockClient(ServiceClient* client) {
  if (!client || !client->lock) return true;
  return platform::TryLock(client->lock);
}

void UnlockClient(ServiceClient* client) {
  if (client && client->lock) platform::Unlock(client->lock);
}

void LockClients(ServiceClient* first, ServiceClient* second) {
  // Service threads only ever try client locks, so waiting for one while holding the
  // other cannot deadlock.
  LockClient(first);
  if (second != first) LockClient(second);
}

void UnlockClients(ServiceClient* first, ServiceClient* second) {
  if (second != first) UnlockClient(second);
  UnlockClient(first);
}

void InstallClientLockHooks(StreamReader* reader, ServiceClient* client) {
  if (!reader) return;
  reader->LockHook = HookLock;
  reader->TryLockHook = HookTryLock;
  reader->UnlockHook = HookUnlock;
  reader->YieldHook = HookYield;
  reader->hookContext = client;
}

}  // namespace zarn
