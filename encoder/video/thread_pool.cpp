/*
 * Shares a loop's indexes, one at a time under one mutex, between the caller and threads that
 * sleep between loops. RunJob publishes the job and raises generation_ to wake them; all draw from
 * next_ until it reaches count_.
 */
#include "encoder/video/thread_pool.h"

namespace zarn::encoder {

namespace {

// A WebAssembly build without shared memory has no threads to start: the calling
// thread does all the work.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr bool kThreadsStart = false;
#else
constexpr bool kThreadsStart = true;
#endif

}  // namespace

ThreadPool::ThreadPool(std::uint32_t threads) {
  if (!kThreadsStart) return;
  // Numbers start at 1 because the caller is worker 0: threads = 4 starts three.
  for (std::uint32_t k = 1; k < threads; ++k) threads_.emplace_back([this, k] { Work(k); });
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the mutex, or a worker between its test and its sleep would miss the wake-up.
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

// Takes indexes until none is left; called with the mutex unlocked.
void ThreadPool::Drain(std::uint32_t worker) {
  for (;;) {
    std::uint32_t index;
    const Job* job;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (next_ >= count_) return;
      index = next_++;
      job = job_;
    }
    job->call(job->context, index, worker);
  }
}

void ThreadPool::Work(std::uint32_t worker) {
  std::uint64_t seen = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      if (stopping_) return;
      seen = generation_;
      // Counted under the lock that saw the new generation, so RunJob cannot return while this
      // worker holds its job.
      ++busy_;
    }
    Drain(worker);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      --busy_;
    }
    done_.notify_all();
  }
}

void ThreadPool::RunJob(std::uint32_t count, const Job& job) {
  if (count == 0) return;
  if (threads_.empty() || count == 1) {
    for (std::uint32_t k = 0; k < count; ++k) job.call(job.context, k, 0);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job_ = &job;
    count_ = count;
    next_ = 0;
    ++generation_;
  }
  wake_.notify_all();
  Drain(0);
  std::unique_lock<std::mutex> lock(mutex_);
  // With every index handed out, a last call may still be running; busy_ covers that.
  done_.wait(lock, [&] { return next_ >= count_ && busy_ == 0; });
  job_ = nullptr;
}

}  // namespace zarn::encoder
