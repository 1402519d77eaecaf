// A small pool of worker threads for the encoder's parallel loops.
//
// Run(count, job) calls job(index, worker) for every index in [0, count) on the pool's
// threads and the calling thread, and returns when all calls have returned. Worker
// numbers are 0 .. Workers() - 1 (0 is the calling thread), so a job can use scratch
// memory of its worker's own. The threads are started once and wait between loops.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace zarn::encoder {

class ThreadPool {
 public:
  // threads: workers in all, the calling thread included (at least 1).
  explicit ThreadPool(std::uint32_t threads);
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  std::uint32_t Workers() const { return static_cast<std::uint32_t>(threads_.size()) + 1; }
  // job: any callable as job(index, worker); it is called through a plain pointer, so
  // a loop allocates nothing.
  template <typename F>
  void Run(std::uint32_t count, F&& job) {
    using Callable = std::remove_reference_t<F>;
    RunJob(count, {const_cast<void*>(static_cast<const void*>(&job)),
                   [](void* context, std::uint32_t index, std::uint32_t worker) {
                     (*static_cast<Callable*>(context))(index, worker);
                   }});
  }

 private:
  struct Job {
    void* context;
    void (*call)(void* context, std::uint32_t index, std::uint32_t worker);
  };
  void RunJob(std::uint32_t count, const Job& job);
  void Work(std::uint32_t worker);
  void Drain(std::uint32_t worker);

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  const Job* job_ = nullptr;
  std::uint32_t count_ = 0;
  std::uint32_t next_ = 0;
  std::uint32_t busy_ = 0;
  std::uint64_t generation_ = 0;
  bool stopping_ = false;
};

}  // namespace zarn::encoder
