// The process-wide reading and sound services. Movies may be opened and closed on
// several threads at once (the player uses one), so joining and leaving go one at a
// time: a service is made by the first movie that needs it and ended with the last.
#include <mutex>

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

std::mutex& JoiningLock() {
  static std::mutex lock;
  return lock;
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
  const std::lock_guard<std::mutex> hold(JoiningLock());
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
  if (!readingClient && !soundClient) return 0;
  const std::lock_guard<std::mutex> hold(JoiningLock());
  Service* reading = readingClient ? Shared().reading : nullptr;
  Service* sound = soundClient ? Shared().sound : nullptr;
  if (!reading) readingClient = nullptr;
  if (!sound) soundClient = nullptr;
  std::uint32_t stopped = RemoveClients(reading, readingClient, sound, soundClient, true);
  ForgetSharedServices(stopped);
  return stopped;
}

}  // namespace zarn
