#include "video/decode_workers.h"

#include <atomic>
#include <new>

#include "base/memory.h"
#include "platform/threads.h"
#include "video/band_records.h"
#include "video/bit_reader.h"

namespace zarn {

namespace {

constexpr std::uint32_t kMaxThreads = 16;
constexpr std::uint32_t kMaxTasks = 3;
constexpr std::uint32_t kMaxPlanes = 4;
// Bands a task may have read ahead of the drawing.
constexpr std::uint32_t kRingBands = 8;
constexpr std::uint32_t kUnknown = 0xFFFFFFFFu;
// The stack a thread needs: a plane's streams and trees and a block's values.
constexpr std::uint32_t kWorkerStackBytes = 64 * 1024;

inline void Pause() {
#if defined(__i386__) || defined(__x86_64__)
  __builtin_ia32_pause();
#endif
}

// The bands a task has read and not yet seen drawn: slot s takes the task's bands
// s, s + kRingBands, ... in turn, each once the one before it there is drawn.
struct Ring {
  std::uint8_t* memory = nullptr;
  std::uint32_t slotBytes = 0;
  std::uint32_t next = 0;  // the task's next band (its own thread only)
  std::atomic<std::uint32_t> free[kRingBands];  // the band each slot may take next
  std::uint32_t used[kRingBands] = {};          // record bytes of the band in each slot

  void Reset() {
    next = 0;
    for (std::uint32_t s = 0; s < kRingBands; ++s) free[s].store(s, std::memory_order_relaxed);
  }
};

struct BandedPlane {
  PlaneTarget target{};
  Ring* ring = nullptr;
  std::uint32_t first = 0;               // the ring band of the plane's band 0
  std::atomic<std::uint32_t> read{0};    // bands recorded and ready
  std::atomic<std::uint32_t> taken{0};   // bands a drawer has claimed
  std::atomic<std::uint32_t> total{0};   // the plane's bands, kUnknown while it is read
};

struct TaskRun {
  PlaneTask* task = nullptr;
  const ValueStreamBuffers* buffers = nullptr;
  Ring* ring = nullptr;
  std::uint32_t firstPlane = 0;  // its planes in DecodeWorkers::planes
};

struct WorkerStart {
  DecodeWorkers* workers;
  std::uint32_t index;
};

}  // namespace

struct DecodeWorkers {
  void* block = nullptr;  // the allocation that holds this record, its rings and buffers
  std::uint32_t threads = 0;
  std::uint32_t helpers = 0;  // threads - 1
  platform::Thread* thread[kMaxThreads] = {};
  platform::Event* start[kMaxThreads] = {};
  platform::Event* done = nullptr;
  WorkerStart starts[kMaxThreads] = {};
  std::atomic<bool> quit{false};
  std::atomic<std::uint32_t> busy{0};
  Ring rings[kMaxTasks];
  ValueStreamBuffers buffers[kMaxTasks - 1] = {};

  // The frame in hand.
  const std::uint8_t* data = nullptr;
  std::uint32_t size = 0;
  bool early = false;
  BandedPlane planes[kMaxPlanes];
  std::uint32_t planeCount = 0;
  TaskRun runs[kMaxTasks];
  std::uint32_t taskCount = 0;
  std::int32_t helperTask[kMaxThreads] = {};  // the task each woken helper reads

  bool DrawOne();
  bool AllTaken() const;
  void DrawUntilDone();
  void RunTask(TaskRun& run);
};

namespace {

// Gives the recorder the ring's slots, drawing what it can while a slot is still full.
class TaskSink final : public BandSink {
 public:
  TaskSink(DecodeWorkers& workers, Ring& ring, BandedPlane& plane) : workers_(workers), ring_(ring), plane_(plane) {}

  std::uint8_t* BeginBand(std::uint32_t band) override {
    if (band == 0) plane_.first = ring_.next;
    seq_ = ring_.next++;
    const std::uint32_t slot = seq_ % kRingBands;
    while (ring_.free[slot].load(std::memory_order_acquire) != seq_) {
      if (!workers_.DrawOne()) Pause();
    }
    bands_ = band + 1;
    return ring_.memory + std::size_t{slot} * ring_.slotBytes;
  }

  void EndBand(std::uint32_t band, std::uint32_t bytes) override {
    ring_.used[seq_ % kRingBands] = bytes;
    plane_.read.store(band + 1, std::memory_order_release);
  }

  std::uint32_t bands() const { return bands_; }

 private:
  DecodeWorkers& workers_;
  Ring& ring_;
  BandedPlane& plane_;
  std::uint32_t seq_ = 0;
  std::uint32_t bands_ = 0;
};

void WorkerMain(void* argument) {
  const WorkerStart& me = *static_cast<WorkerStart*>(argument);
  DecodeWorkers& w = *me.workers;
  for (;;) {
    while (!platform::WaitEvent(w.start[me.index], 60000)) {
    }
    if (w.quit.load(std::memory_order_acquire)) return;
    w.RunTask(w.runs[w.helperTask[me.index]]);
    w.DrawUntilDone();
    if (w.busy.fetch_sub(1, std::memory_order_acq_rel) == 1) platform::SignalEvent(w.done);
  }
}

}  // namespace

bool DecodeWorkers::DrawOne() {
  for (std::uint32_t p = 0; p < planeCount; ++p) {
    BandedPlane& plane = planes[p];
    std::uint32_t band = plane.taken.load(std::memory_order_relaxed);
    while (band < plane.read.load(std::memory_order_acquire)) {
      if (!plane.taken.compare_exchange_weak(band, band + 1, std::memory_order_acq_rel)) continue;
      Ring& ring = *plane.ring;
      const std::uint32_t seq = plane.first + band, slot = seq % kRingBands;
      DrawBand(ring.memory + std::size_t{slot} * ring.slotBytes, ring.used[slot], plane.target, band);
      ring.free[slot].store(seq + kRingBands, std::memory_order_release);
      return true;
    }
  }
  return false;
}

bool DecodeWorkers::AllTaken() const {
  for (std::uint32_t p = 0; p < planeCount; ++p) {
    const std::uint32_t total = planes[p].total.load(std::memory_order_acquire);
    if (total == kUnknown || planes[p].taken.load(std::memory_order_acquire) < total) return false;
  }
  return true;
}

void DecodeWorkers::DrawUntilDone() {
  // The readers are behind: wait for their next band. A band takes a few microseconds
  // to read, far less than a sleep and a wake-up would take (and the wake-up would
  // cost the reader), so the drawers do not sleep; they give the processor up at each
  // look, so that on a busy machine a reader waiting for it gets it.
  for (;;) {
    if (DrawOne()) continue;
    if (AllTaken()) return;
    platform::SleepMilliseconds(0);
  }
}

void DecodeWorkers::RunTask(TaskRun& run) {
  PlaneTask& task = *run.task;
  std::uint32_t end = 0;
  for (std::uint32_t i = 0; i < task.count; ++i) {
    BandedPlane& plane = planes[run.firstPlane + i];
    const PlaneJob& job = task.planes[i];
    const std::uint32_t from = job.follows ? end : job.start;
    if (job.follows && from >= size) {
      // The plane would start past the data: it and the planes after it are not read.
      for (std::uint32_t k = i; k < task.count; ++k) planes[run.firstPlane + k].total.store(0, std::memory_order_release);
      break;
    }
    VideoBitReader reader(data, size, from);
    TaskSink sink(*this, *run.ring, plane);
    RecordPlaneBands(reader, plane.target, *run.buffers, early, sink);
    plane.total.store(sink.bands(), std::memory_order_release);
    end = reader.Position();
  }
  task.end = end;
}

namespace {

// Ends and releases whatever threads and events the set has.
void StopWorkers(DecodeWorkers* w) {
  w->quit.store(true, std::memory_order_release);
  for (std::uint32_t i = 0; i < kMaxThreads; ++i) {
    if (w->thread[i] != nullptr) {
      platform::SignalEvent(w->start[i]);
      platform::JoinThread(w->thread[i]);
      w->thread[i] = nullptr;
    }
    if (w->start[i] != nullptr) platform::DestroyEvent(w->start[i]);
    w->start[i] = nullptr;
  }
  if (w->done != nullptr) platform::DestroyEvent(w->done);
  w->done = nullptr;
}

constexpr std::uint64_t Aligned(std::uint64_t n) { return (n + 63) & ~std::uint64_t{63}; }

}  // namespace

DecodeWorkers* CreateDecodeWorkers(std::uint32_t threads, std::uint32_t lumaPitch, std::uint32_t lumaRows,
                                   bool withAlpha) {
  if (threads < 2 || threads > kMaxThreads || lumaPitch < 16 || lumaRows < 16) return nullptr;
  const ValueStreamSizes streams = ValueStreamCapacities(lumaPitch);
  const std::uint64_t lumaSlot = BandRecordBytes(lumaPitch), chromaSlot = BandRecordBytes(lumaPitch / 2);
  // The luma task also reads the chroma planes of an early revision; the alpha ring
  // only with alpha.
  const std::uint64_t ringBytes[kMaxTasks] = {lumaSlot * kRingBands, chromaSlot * kRingBands,
                                              withAlpha ? lumaSlot * kRingBands : 0};
  std::uint64_t streamBytes = 0;
  for (std::uint32_t size : streams.bytes) streamBytes += (size + 3) & ~3u;
  std::uint64_t total = 64 + Aligned(sizeof(DecodeWorkers)) + (kMaxTasks - 1) * Aligned(streamBytes);
  for (std::uint64_t r : ringBytes) total += Aligned(r);
  if (total > 0x7FFFFFFFu) return nullptr;
  auto* block = static_cast<std::uint8_t*>(Allocate(static_cast<std::uint32_t>(total)));
  if (block == nullptr) return nullptr;
  std::uint8_t* at = block + ((64 - (reinterpret_cast<std::uintptr_t>(block) & 63)) & 63);
  static_assert(alignof(DecodeWorkers) <= 64);
  auto* w = new (at) DecodeWorkers;
  w->block = block;
  at += Aligned(sizeof(DecodeWorkers));
  for (std::uint32_t k = 0; k < kMaxTasks; ++k) {
    w->rings[k].memory = ringBytes[k] ? at : nullptr;
    w->rings[k].slotBytes = static_cast<std::uint32_t>(ringBytes[k] / kRingBands);
    at += Aligned(ringBytes[k]);
  }
  for (ValueStreamBuffers& b : w->buffers) {
    std::uint8_t* next = at;
    for (int k = 0; k < ValueStreamCount; ++k) {
      b.data[k] = next;
      b.capacity[k] = streams.bytes[k];
      next += (streams.bytes[k] + 3) & ~3u;
    }
    at += Aligned(streamBytes);
  }
  w->threads = threads;
  w->helpers = threads - 1;
  w->done = platform::CreateAutoResetEvent();
  bool ready = w->done != nullptr;
  for (std::uint32_t i = 0; ready && i < w->helpers; ++i) {
    w->starts[i] = {w, i};
    w->start[i] = platform::CreateAutoResetEvent();
    if (w->start[i] != nullptr) {
      w->thread[i] = platform::CreateSuspendedThread(&WorkerMain, &w->starts[i], kWorkerStackBytes);
    }
    ready = w->thread[i] != nullptr;
  }
  if (!ready) {
    StopWorkers(w);
    w->~DecodeWorkers();
    Free(block);
    return nullptr;
  }
  for (std::uint32_t i = 0; i < w->helpers; ++i) platform::ResumeThread(w->thread[i]);
  return w;
}

void DestroyDecodeWorkers(DecodeWorkers* workers) {
  if (workers == nullptr) return;
  StopWorkers(workers);
  void* block = workers->block;
  workers->~DecodeWorkers();
  Free(block);
}

std::uint32_t DecodeWorkerThreads(const DecodeWorkers* workers) { return workers ? workers->threads : 1; }

bool DecodeWorkersTakeAlpha(const DecodeWorkers* workers) {
  return workers != nullptr && workers->rings[kMaxTasks - 1].memory != nullptr;
}

void DecodePlanesOnWorkers(DecodeWorkers* w, const std::uint8_t* videoData, std::uint32_t videoBytes,
                           PlaneTask* tasks, std::uint32_t taskCount, const ValueStreamBuffers& callerBuffers,
                           bool earlyRevision) {
  w->data = videoData;
  w->size = videoBytes;
  w->early = earlyRevision;
  w->taskCount = taskCount < kMaxTasks ? taskCount : kMaxTasks;
  w->planeCount = 0;
  for (std::uint32_t k = 0; k < w->taskCount; ++k) {
    TaskRun& run = w->runs[k];
    run.task = &tasks[k];
    run.buffers = k == 0 ? &callerBuffers : &w->buffers[k - 1];
    run.ring = &w->rings[k];
    run.ring->Reset();
    run.firstPlane = w->planeCount;
    for (std::uint32_t i = 0; i < tasks[k].count && w->planeCount < kMaxPlanes; ++i) {
      BandedPlane& plane = w->planes[w->planeCount++];
      plane.target = tasks[k].planes[i].target;
      plane.ring = run.ring;
      plane.first = 0;
      plane.read.store(0, std::memory_order_relaxed);
      plane.taken.store(0, std::memory_order_relaxed);
      plane.total.store(kUnknown, std::memory_order_relaxed);
    }
    tasks[k].end = 0;
  }
  // Each task with planes goes to a helper, as long as there are helpers; the caller
  // reads what is left, then everyone with a task draws. Reading is the longer part of
  // a plane's decoding, so helpers without a task would only wait: they are not woken.
  std::uint32_t woken = 0;
  bool callerReads[kMaxTasks] = {};
  for (std::uint32_t k = 0; k < w->taskCount; ++k) {
    if (tasks[k].count == 0) continue;
    if (woken < w->helpers) w->helperTask[woken++] = static_cast<std::int32_t>(k);
    else callerReads[k] = true;
  }
  w->busy.store(woken, std::memory_order_relaxed);
  for (std::uint32_t i = 0; i < woken; ++i) platform::SignalEvent(w->start[i]);
  for (std::uint32_t k = 0; k < w->taskCount; ++k) {
    if (callerReads[k]) w->RunTask(w->runs[k]);
    else if (tasks[k].count == 0) w->RunTask(w->runs[k]);  // ends nothing: sets its end
  }
  w->DrawUntilDone();
  if (woken == 0) return;
  while (!platform::WaitEvent(w->done, 60000)) {
  }
}

}  // namespace zarn
