// SPDX-License-Identifier: MIT
#include "parallel.h"

#include <algorithm>
#include <atomic>
#include <cfenv>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <semaphore>
#include <thread>

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#elif defined(__unix__) || defined(__APPLE__)
#include <pthread.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace dawson_python {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

// The calling thread works alone this long before it considers help: a call shorter than that
// never wakes a thread.
constexpr Clock::duration probe = microseconds(20);
// The least work that pays for one more thread. Waking one costs its waker a system call of a few
// microseconds, and the woken thread starts tens of microseconds later on an idle machine, later
// still on a busy one: it must find a good deal left to do.
constexpr Clock::duration share = microseconds(100);
// The work in one part that a thread claims: small enough that the threads finish together and a
// helper that the system takes off its core holds little back, large enough that claiming
// (one atomic addition on a shared line) and reading the clock cost nothing beside it.
constexpr Clock::duration part_time = microseconds(25);
// The longest the calling thread goes without asking `stop`.
constexpr Clock::duration stop_interval = milliseconds(50);
// How long an idle helper watches for new work before it sleeps: NumPy feeds a loop whose input
// it must cast in buffers of 8192 elements, microseconds apart.
constexpr Clock::duration spin_time = microseconds(50);

// The default floating-point environment for the life of one stretch of a loop: round to
// nearest, gradual underflow, no trap, and on x86 the x87 unit at its 64-bit precision. The
// caller's own environment comes back afterwards, its exception flags as they were, so that NumPy
// reports no intermediate overflow (beyond |x| of about 3e24 the continued fraction overflows by
// design) and every part, on whatever thread, rounds the same way.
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

void relax() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#else
  std::this_thread::yield();
#endif
}

// What is left of one loop once its caller asks for help: elements [next, n) in parts of `part`,
// claimed by whoever comes first. It lives on its caller's stack: the caller returns only when no
// helper is inside it (`inside`, counted under the pool's lock).
struct Job {
  Work work;
  std::size_t n, part;
  std::atomic<std::size_t> next;
  unsigned slots;       // helpers wanted
  unsigned joined = 0;  // helpers that came
  unsigned inside = 0;  // helpers still working on it
  Job* queued_next = nullptr;

  // Claims and computes parts until none is left.
  void run_parts() {
    for (std::size_t begin; (begin = next.fetch_add(part, std::memory_order_relaxed)) < n;)
      work.call(work.context, begin, std::min(begin + part, n));
  }
};

// Worker threads that sleep until a caller wants help; several callers (Python threads without
// the GIL) may want it at once. A caller wakes at most two, and each helper that joins wakes up
// to two more while the job wants more, so that waking many costs no one thread many system
// calls. Nothing here allocates once the threads exist: the queue and the list of sleepers are
// linked through the jobs and the workers themselves. The threads are detached and never
// stopped: the pool lives as long as the process.
class Pool {
 public:
  // Starts threads until there are `workers` (as many as the system gives).
  void grow(unsigned workers) {
    const std::lock_guard<std::mutex> lock(mutex_);
    while (size_ < workers) {
      try {
        Worker* const worker = new Worker;
        std::thread([this, worker] { serve(*worker); }).detach();
      } catch (const std::exception&) {
        return;
      }
      ++size_;
    }
  }

  // Offers the job to the helpers.
  void post(Job& job) {
    Worker* wake[2];
    unsigned count = 0;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      Job** end = &queue_;
      while (*end) end = &(*end)->queued_next;
      *end = &job;
      queued_.fetch_add(1, std::memory_order_relaxed);
      count = recruit(job, wake);
    }
    for (unsigned i = 0; i < count; ++i) wake[i]->wake.release();
  }

  // Takes the job off the queue, if it is still there, and waits until no helper is inside it.
  void finish(Job& job) {
    std::unique_lock<std::mutex> lock(mutex_);
    unlink(job);
    finished_.wait(lock, [&] { return job.inside == 0; });
  }

 private:
  struct Worker {
    std::binary_semaphore wake{0};
    Worker* idle_next = nullptr;
  };

  // Under the lock: up to two sleepers to wake for the job, taken off the idle list, while the
  // helpers that came and those already woken fall short of what it wants.
  unsigned recruit(const Job& job, Worker* (&wake)[2]) {
    unsigned count = 0;
    while (count < 2 && idle_ && job.joined + waking_ < job.slots) {
      wake[count++] = idle_;
      idle_ = idle_->idle_next;
      ++waking_;
    }
    return count;
  }

  void unlink(Job& job) {
    for (Job** p = &queue_; *p; p = &(*p)->queued_next) {
      if (*p == &job) {
        *p = job.queued_next;
        job.queued_next = nullptr;
        queued_.fetch_sub(1, std::memory_order_relaxed);
        return;
      }
    }
  }

  // Under the lock: the first queued job, joined (and taken off the queue once it has all the
  // helpers it wants), with the sleepers its remaining slots call for; or none.
  Job* join(Worker* (&wake)[2], unsigned& count) {
    Job* const job = queue_;
    if (!job) return nullptr;
    ++job->joined;
    ++job->inside;
    if (job->joined >= job->slots) unlink(*job);
    count = recruit(*job, wake);
    return job;
  }

  void serve(Worker& me) {
    for (;;) {
      Worker* wake[2];
      unsigned count = 0;
      Job* job = nullptr;
      // Watch for a while; then, unless a job came meanwhile, sleep.
      for (auto until = Clock::now() + spin_time; !job && Clock::now() < until;) {
        for (int i = 0; i < 64 && !queued_.load(std::memory_order_relaxed); ++i) relax();
        if (queued_.load(std::memory_order_relaxed)) {
          const std::lock_guard<std::mutex> lock(mutex_);
          job = join(wake, count);
        }
      }
      if (!job) {
        {
          const std::lock_guard<std::mutex> lock(mutex_);
          job = join(wake, count);
          if (!job) {
            me.idle_next = idle_;
            idle_ = &me;
          }
        }
        if (!job) {
          me.wake.acquire();
          const std::lock_guard<std::mutex> lock(mutex_);
          --waking_;
          job = join(wake, count);
        }
      }
      for (unsigned i = 0; i < count; ++i) wake[i]->wake.release();
      if (!job) continue;
      {
        const DefaultEnvironment environment;
        job->run_parts();
      }
      const std::lock_guard<std::mutex> lock(mutex_);
      if (--job->inside == 0) finished_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable finished_;
  Job* queue_ = nullptr;
  std::atomic<unsigned> queued_{0};  // jobs in the queue, watched without the lock
  Worker* idle_ = nullptr;
  unsigned waking_ = 0;  // sleepers woken that have not yet looked for a job
  unsigned size_ = 0;
};

std::atomic<unsigned> threads{1};
// The pool and the lock that guards its making. After fork the child has only the thread that
// forked: it forgets the parent's pool (its threads are gone, its locks may be held) and, on first
// use, makes its own. Both are leaked on purpose, so no destructor runs while a thread waits.
std::mutex* pool_mutex = new std::mutex;
Pool* pool = nullptr;

void forget_pool_in_child() {
  pool_mutex = new std::mutex;
  pool = nullptr;
}

// The pool with `workers` threads (or as many as the system gives), or none where it cannot be
// made (out of memory).
Pool* shared_pool(unsigned workers) {
  const std::lock_guard<std::mutex> lock(*pool_mutex);
  if (!pool) pool = new (std::nothrow) Pool;
  if (pool) pool->grow(workers);
  return pool;
}

// When this thread last asked a `stop`: across calls, since NumPy hands a loop whose input it
// casts to the loop in many short calls.
thread_local Clock::time_point asked{};

// The calling thread's side of one loop: the clock it started by, and whether `stop` said so.
struct Caller {
  Work work;
  Stop stop;
  Clock::time_point start;
  bool stopped = false;

  // Asks `stop` if it is time to; true if the loop must end.
  bool should_stop(Clock::time_point now) {
    if (!stop.call || now - asked < stop_interval) return false;
    asked = now;
    stopped = stop.call(stop.context);
    return stopped;
  }
};

// The rest of a loop, [begin, n), shared with up to `helpers` threads in parts that take about
// `part_time` at `per_element` each.
bool share_out(Caller& caller, std::size_t begin, std::size_t n, double per_element,
               unsigned helpers, unsigned workers) {
  Pool* const shared = shared_pool(workers);
  const auto part =
      static_cast<std::size_t>(std::chrono::duration<double>(part_time).count() / per_element);
  Job job{caller.work, n, std::max<std::size_t>(part, 1), {begin}, helpers};
  if (shared) shared->post(job);
  for (std::size_t first; (first = job.next.fetch_add(job.part, std::memory_order_relaxed)) < n;) {
    caller.work.call(caller.work.context, first, std::min(first + job.part, n));
    if (caller.should_stop(Clock::now())) {
      job.next.store(n, std::memory_order_relaxed);
      break;
    }
  }
  if (shared) shared->finish(job);
  return !caller.stopped;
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
  // Before any pool exists, so that no fork can come between its making and the handler.
#if defined(__unix__) || defined(__APPLE__)
  static const bool registered = pthread_atfork(nullptr, nullptr, forget_pool_in_child) == 0;
  (void)registered;
#endif
  threads.store(std::max(count, 1u), std::memory_order_relaxed);
}
unsigned thread_count() { return threads.load(std::memory_order_relaxed); }

bool parallel_for(std::size_t n, bool split, Work work, Stop stop) {
  if (n == 0) return true;
  const DefaultEnvironment environment;
  const unsigned count = thread_count();
  Caller caller{work, stop, Clock::now()};
  // Blocks that double from a few elements, each followed by a look at the clock (a few tens of
  // nanoseconds), until a block takes about a millisecond: the estimate of what remains and the
  // check for `stop` then come often enough, and cost nothing beside the work.
  std::size_t done = 0, block = 8;
  while (done < n) {
    const std::size_t end = done + std::min(block, n - done);
    work.call(work.context, done, end);
    done = end;
    if (done == n) break;
    const Clock::time_point now = Clock::now();
    if (caller.should_stop(now)) return false;
    const double elapsed = std::chrono::duration<double>(now - caller.start).count();
    const double per_element = elapsed / static_cast<double>(done);
    if (split && count > 1 && now - caller.start >= probe) {
      // As many helpers as the rest keeps busy for a share each, the caller taking its own.
      const double shares = per_element * static_cast<double>(n - done) /
                            std::chrono::duration<double>(share).count();
      const auto helpers = static_cast<unsigned>(std::min(shares - 1, double(count - 1)));
      if (shares >= 2 && helpers >= 1)
        return share_out(caller, done, n, per_element, helpers, count - 1);
    }
    block = std::max<std::size_t>(
        std::min(2 * block, static_cast<std::size_t>(1e-3 / std::max(per_element, 1e-12))), 1);
  }
  return true;
}

}  // namespace dawson_python
