// SPDX-License-Identifier: MIT
#include "parallel.h"

#include <algorithm>
#include <atomic>
#include <cfenv>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#elif defined(__unix__) || defined(__APPLE__)
#include <pthread.h>
#endif

namespace dawson_python {

namespace {

// The default floating-point environment for the life of one part of a loop: round to nearest,
// gradual underflow, no trap, and on x86 the x87 unit at its 64-bit precision. The caller's own
// environment comes back afterwards, its exception flags as they were, so that NumPy reports no
// intermediate overflow (beyond |x| of about 3e24 the continued fraction overflows by design) and
// every part, on whatever thread, rounds the same way.
class DefaultEnvironment {
 public:
  DefaultEnvironment() {
    std::fegetenv(&saved_);
    std::fesetenv(FE_DFL_ENV);
  }
  ~DefaultEnvironment() { std::fesetenv(&saved_); }
  DefaultEnvironment(const DefaultEnvironment&) = delete;
  DefaultEnvironment& operator=(const DefaultEnvironment&) = delete;

 private:
  std::fenv_t saved_;
};

using Work = std::function<void(std::size_t, std::size_t)>;

// One loop split into `parts` parts, which any thread may claim; the caller waits for `done`.
struct Job {
  const Work* work;
  std::size_t n, parts;
  std::atomic<std::size_t> next{0}, done{0};
  std::mutex mutex;
  std::condition_variable finished;

  // Runs parts until none is left unclaimed.
  void help() {
    for (std::size_t part; (part = next.fetch_add(1)) < parts;) {
      {
        const DefaultEnvironment environment;
        (*work)(n * part / parts, n * (part + 1) / parts);
      }
      if (done.fetch_add(1) + 1 == parts) {
        const std::lock_guard<std::mutex> lock(mutex);
        finished.notify_all();
      }
    }
  }
};

// Worker threads that wait for jobs; several callers (Python threads without the GIL) may submit
// at once, each helping with its own job. The threads are detached and never stopped: the pool
// lives as long as the process.
class Pool {
 public:
  // As many workers as the system gives, up to `workers`: with fewer, or none, the callers do
  // the rest of the parts themselves.
  explicit Pool(unsigned workers) {
    try {
      for (unsigned i = 0; i < workers; ++i) std::thread([this] { serve(); }).detach();
    } catch (const std::exception&) {
    }
  }

  // False, with nothing done, if the job cannot be queued (out of memory).
  bool run(std::size_t n, std::size_t parts, const Work& work) {
    std::shared_ptr<Job> job;
    try {
      job = std::make_shared<Job>();
      job->work = &work;
      job->n = n;
      job->parts = parts;
      const std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(job);
    } catch (const std::exception&) {
      return false;
    }
    wake_.notify_all();
    job->help();
    withdraw(job);
    std::unique_lock<std::mutex> lock(job->mutex);
    job->finished.wait(lock, [&] { return job->done.load() == job->parts; });
    return true;
  }

 private:
  void serve() {
    for (;;) {
      std::shared_ptr<Job> job;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return !queue_.empty(); });
        job = queue_.front();
      }
      job->help();
      withdraw(job);
    }
  }

  // Takes a job whose parts are all claimed off the queue (whoever gets there first).
  void withdraw(const std::shared_ptr<Job>& job) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto it = std::find(queue_.begin(), queue_.end(), job);
    if (it != queue_.end()) queue_.erase(it);
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<Job>> queue_;
};

unsigned threads = 1;
// The pool and the lock that guards its making. After fork the child has only the thread that
// forked: it forgets the parent's pool (its threads are gone, its locks may be held) and, on first
// use, makes its own. Both are leaked on purpose, so no destructor runs while a thread waits.
std::mutex* pool_mutex = new std::mutex;
Pool* pool = nullptr;

void forget_pool_in_child() {
  pool_mutex = new std::mutex;
  pool = nullptr;
}

// The pool, or none where it cannot be made (out of memory).
Pool* shared_pool() {
  const std::lock_guard<std::mutex> lock(*pool_mutex);
  if (!pool) pool = new (std::nothrow) Pool(threads - 1);
  return pool;
}

}  // namespace

unsigned usable_cores() {
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0)
    return static_cast<unsigned>(std::max(CPU_COUNT(&set), 1));
#endif
  return std::max(std::thread::hardware_concurrency(), 1u);
}

void set_thread_count(unsigned count) {
  threads = std::max(count, 1u);
  // Before any pool exists, so that no fork can come between its making and the handler.
#if defined(__unix__) || defined(__APPLE__)
  static const bool registered = pthread_atfork(nullptr, nullptr, forget_pool_in_child) == 0;
  (void)registered;
#endif
}
unsigned thread_count() { return threads; }

void parallel_for(std::size_t n, std::size_t grain, const Work& work) {
  // A few parts per thread, so that a thread slowed by others on its core does not hold up the
  // rest; none smaller than the grain, below which the threads' hand-over costs more than it saves.
  const std::size_t parts = std::min<std::size_t>(n / std::max<std::size_t>(grain, 1), 4 * threads);
  // Nothing here may throw into NumPy's C code: without a pool or a job the caller does it all.
  Pool* const shared = threads == 1 || parts < 2 ? nullptr : shared_pool();
  if (!shared || !shared->run(n, parts, work)) {
    const DefaultEnvironment environment;
    work(0, n);
  }
}

}  // namespace dawson_python
