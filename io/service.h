// Background services: a thread that wakes at a fixed rate and serves a list of clients,
// one client record per open movie, most urgent first. One service tops up the movies'
// read-ahead rings, another feeds their sound outputs. Each client has its own recursive
// lock; whoever holds it keeps the service away from that movie.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/threads.h"

namespace zarn {

struct StreamReader;
struct Service;
struct ServiceClient;

// Turns per second of the two process-wide services.
inline constexpr std::uint32_t kReadingServiceRate = 5;
inline constexpr std::uint32_t kSoundServiceRate = 20;
// How many of the most urgent clients a cycle tries to lock in one round.
inline constexpr std::uint32_t kClientsTriedPerRound = 16;

// Service states.
inline constexpr std::uint32_t ServiceCreated = 0;   // thread suspended, never ran
inline constexpr std::uint32_t ServiceRunning = 1;
inline constexpr std::uint32_t ServicePaused = 2;    // another thread holds the service lock
inline constexpr std::uint32_t ServiceStopping = 3;
inline constexpr std::uint32_t ServicePausing = 4;

// RemoveClients' answer: which services were stopped and freed.
inline constexpr std::uint32_t ReadingServiceStopped = 1;
inline constexpr std::uint32_t SoundServiceStopped = 2;

// (client, tick) -> how urgent the client is now; 0 = nothing to do this cycle.
using PriorityFunction = std::uint32_t (*)(ServiceClient* client, std::uint32_t tick);
// (client, tick) -> one unit of work; called with the client's lock held.
using WorkFunction = void (*)(ServiceClient* client, std::uint32_t tick);

// A movie's registration with one service; embedded in the movie and cleared (all zero)
// before it is added.
struct ServiceClient {
  ServiceClient* next = nullptr;                  // next client of the same service
  platform::RecursiveLock* lock = nullptr;        // created by AddClient, closed by RemoveClients
  ServiceClient* sortedNext = nullptr;            // working fields of the cycle
  std::uint32_t priority = 0;
  PriorityFunction priorityFunction = nullptr;
  WorkFunction workFunction = nullptr;
  void* context = nullptr;      // what the functions work on (the reader, or the movie)
  std::uint32_t lastTick = 0;   // the service turn that last served this client
};

// A service, allocated with Allocate. The thread owns nothing but its turn: the client
// list, tick and counts are changed only with the service lock held.
struct Service {
  std::atomic<std::uint32_t> state{ServiceCreated};
  std::uint32_t period = 0;                       // 1000 / rate, milliseconds
  platform::Event* wakeEvent = nullptr;           // signalled only to end the thread
  platform::Thread* thread = nullptr;
  platform::RecursiveLock* serviceLock = nullptr; // held by the thread for a cycle, or by a pauser
  ServiceClient* clients = nullptr;
  std::uint32_t tick = 1;
  std::uint32_t clientCount = 0;
  // Called when every client lock a round tried was busy, before the round is retried;
  // null gives up the rest of the time slice.
  void (*busyYield)(Service* service) = nullptr;
};

// Allocates a service that turns `rate` times a second, with its thread created suspended;
// null (and nothing kept) when the thread, lock or event cannot be made, or rate is 0.
Service* CreateService(std::uint32_t rate);
// Lets the service run: resumes a thread that never ran, or ends the caller's pause.
// Starting a service that already runs changes nothing.
void StartService(Service* service);
// Stops the service's cycles and waits until the caller holds the service lock (for two
// services, both locks); StartService ends the pause. Null services are skipped.
void PauseService(Service* service);
void PauseService(Service* first, Service* second);
// Creates the client's lock and puts the client at the head of the service's list.
// False (client not added, no lock) when the lock cannot be made or a function is missing.
bool AddClient(Service* service, ServiceClient* client, PriorityFunction priority, WorkFunction work);
// Takes the clients out of their services (a null service or client is not involved),
// then stops and frees each service left without clients when stopWhenEmpty is set and
// starts the others again; closes the removed clients' locks. Returns the
// ReadingServiceStopped / SoundServiceStopped bits of the services freed.
std::uint32_t RemoveClients(Service* readingService, ServiceClient* readingClient, Service* soundService,
                            ServiceClient* soundClient, bool stopWhenEmpty);
// Ends the thread and frees the service whatever its clients (their locks stay theirs).
void StopService(Service* service);

// One wake-up of the service thread: takes the service lock, and when the service runs
// and has clients, counts one more tick and serves the clients until none has anything
// left to do. False when the service is stopping (the thread then ends). The thread
// calls this after each period; tests call it directly.
bool ServiceTurn(Service* service);

// Client locks with the hooks' rules: a client without a lock is always "taken".
void LockClient(ServiceClient* client);
bool TryLockClient(ServiceClient* client);
void UnlockClient(ServiceClient* client);
// Waits for both clients' locks (a null client is skipped).
void LockClients(ServiceClient* first, ServiceClient* second);
void UnlockClients(ServiceClient* first, ServiceClient* second);

// Binds the reader's four hooks to the client's lock: LockHook waits for it, TryLockHook
// takes it without waiting ("taken" when the client has no lock), UnlockHook releases it,
// YieldHook sleeps for zero milliseconds. Install them before the client is added to a
// service, so the service thread never sees a reader without its hooks.
void InstallClientLockHooks(StreamReader* reader, ServiceClient* client);

// The reading rule; the client's context is the movie's StreamReader.
// p = FillPercent; below 50 the emptiest ring comes first (0xFFFFFFFF - p), ahead of
// every ring at least half full, which gets one turn per tick, longest-waiting first
// (0x80000000 - lastTick; 0 once served this tick).
std::uint32_t ReadingPriority(ServiceClient* client, std::uint32_t tick);
// One fill step of the client's reader; lastTick = tick.
void ReadingWork(ServiceClient* client, std::uint32_t tick);
// The sound rule: once per tick, longest-waiting first (0xFFFFFFFF - lastTick; 0 once
// served this tick). The sound work (the core's pump) sets lastTick = tick itself.
std::uint32_t SoundPriority(ServiceClient* client, std::uint32_t tick);

// The two process-wide services, absent until first needed.
enum class SharedServiceKind { Reading, Sound };
// The service of that kind, or null when absent.
Service* SharedService(SharedServiceKind kind);
// The service of that kind, created (5 or 20 turns per second) when absent; null when it
// cannot be created.
Service* AcquireSharedService(SharedServiceKind kind);
// Forgets the services whose ReadingServiceStopped / SoundServiceStopped bits are set
// (they were freed by RemoveClients), so that the next movie creates them anew.
void ForgetSharedServices(std::uint32_t stopped);
// Acquires and starts the service of that kind and adds the client; false when the
// service or the client's lock cannot be made (the client then has no lock).
bool JoinSharedService(SharedServiceKind kind, ServiceClient* client, PriorityFunction priority, WorkFunction work);
// RemoveClients on the shared services with stop-when-empty, then forgets the stopped
// ones; a null client is not involved. Returns the stopped bits.
std::uint32_t LeaveSharedServices(ServiceClient* readingClient, ServiceClient* soundClient);

}  // namespace zarn
