// The process-wide reading and sound services. Movies are opened and closed on one
// thread, so the two pointers need no lock.
#include "io/service.h"

namespace zarn {

namespace {

struct SharedServices {
  Service* reading = nullptr;
  Service* sound = nullptr;
};

SharedServices& Shared() {
  static SharedServices services;
  return services;
}

Service*& Slot(SharedServiceKind kind) {
  return kind == SharedServiceKind::Reading ? Shared().reading : Shared().sound;
}

}  // namespace

Service* SharedService(SharedServiceKind kind) { return Slot(kind); }

Service* AcquireSharedService(SharedServiceKind kind) {
  Service*& slot = Slot(kind);
  if (!slot) slot = CreateService(kind == SharedServiceKind::Reading ? kReadingServiceRate : kSoundServiceRate);
  return slot;
}

void ForgetSharedServices(std::uint32_t stopped) {
  if (stopped & ReadingServiceStopped) Shared().reading = nullptr;
  if (stopped & SoundServiceStopped) Shared().sound = nullptr;
}

bool JoinSharedService(SharedServiceKind kind, ServiceClient* client, PriorityFunction priority, WorkFunction work) {
  Service* service = AcquireSharedService(kind);
  if (!service) return false;
  StartService(service);
  if (AddClient(service, client, priority, work)) return true;
  // A service nobody uses is not kept.
  if (!service->clients) {
    StopService(service);
    Slot(kind) = nullptr;
  }
  return false;
}

std::uint32_t LeaveSharedServices(ServiceClient* readingClient, ServiceClient* soundClient) {
  // A client without a lock never joined.
  if (readingClient && !readingClient->lock) readingClient = nullptr;
  if (soundClient && !soundClient->lock) soundClient = nullptr;
  Service* reading = readingClient ? Shared().reading : nullptr;
  Service* sound = soundClient ? Shared().sound : nullptr;
  if (!reading) readingClient = nullptr;
  if (!sound) soundClient = nullptr;
  if (!readingClient && !soundClient) return 0;
  std::uint32_t stopped = RemoveClients(reading, readingClient, sound, soundClient, true);
  ForgetSharedServices(stopped);
  return stopped;
}

}  // namespace zarn
