// SPDX-License-Identifier: MIT
#include "parallel.h"

#include <algorithm>
#include <atomic>
#include <cfenv>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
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

// The calling thread works alone this long before it wakes a sleeping thread: a call shorter than
// that never does.
constexpr Clock::duration probe = microseconds(20);
// The least work that pays for one more thread. Waking one costs its waker a system call of a few
// microseconds, and the woken thread starts tens of microseconds later on an idle machine, later
// still on a busy one: it must find a good deal left to do.
constexpr Clock::duration share = microseconds(100);
// The work in one part that a thread claims: small enough that the threads finish together and a
// helper that the system takes off its core holds little back, large enough that claiming
// (one atomic addition on a shared line) and reading the clock cost nothing beside it.
constexpr Clock::duration part_time = microseconds(10);
// The shortest part of a loop that NumPy feeds in buffers (calls of about 100 µs each, whose end
// every helper waits for): parts that short where it takes them for each thread to have four.
// The helpers are as many as parts of `part_time` would call for: a short call gets none.
constexpr Clock::duration least_stream_part_time = microseconds(2);
// The longest the calling thread goes without asking `stop`.
constexpr Clock::duration stop_interval = milliseconds(50);
// How long an idle helper watches for new work before it sleeps: NumPy feeds a loop whose input
// it must cast in buffers of 8192 elements, microseconds apart. A helper that watches costs
// nothing to call on: it joins for two parts' work.
constexpr Clock::duration spin_time = microseconds(50);
// Calls of fewer elements run on the calling thread alone, as NumPy keeps the GIL for its own
// loops below this many: at most about 100 µs of work here.
constexpr std::size_t least_shared = 500;
// How long a thread's last measured cost per element stands for the next call of the same loop.
constexpr Clock::duration rate_life = milliseconds(10);

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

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

// One look's pause while watching for work or for helpers to finish: a few pauses, then the core
// offered to any other thread that wants it (a system call of well under a microsecond that
// returns at once on an idle core), so that watching takes nothing from the other processes of a
// busy machine, nor from a helper that the system took off this core with a part in hand.
void pause_politely() {
  for (int i = 0; i < 16; ++i) relax();
  std::this_thread::yield();
}

// What is left of one loop once its caller asks for help: elements [next, n) in parts of `part`,
// claimed by whoever comes first. It lives on its caller's stack: the caller returns only when no
// helper is inside it (`inside`, raised under the pool's lock, which the caller takes to unqueue
// the job; after lowering it a helper touches the job no more).
struct Job {
  Work work;
  std::size_t n, part;
  std::atomic<std::size_t> next;
  unsigned slots;                   // helpers wanted
  unsigned wake_slots;              // of which sleepers may be woken for
  unsigned joined = 0;              // helpers that came
  std::atomic<unsigned> inside{0};  // helpers still working on it
  Job* queued_next = nullptr;
  bool queued = false;

  // Claims and computes parts until none is left.
  void run_parts() {
    for (std::size_t begin; (begin = next.fetch_add(part, std::memory_order_relaxed)) < n;)
      work.call(work.context, begin, std::min(begin + part, n));
  }
};

// A lock for a few instructions' work: its holders never wait inside it nor make a system call,
// so a thread that finds it taken spins (yielding its core now and then, in case the holder was
// taken off its own) rather than sleep and be woken late.
class SpinLock {
 public:
  void lock() {
    for (unsigned spins = 0; locked_.exchange(true, std::memory_order_acquire);) {
      while (locked_.load(std::memory_order_relaxed)) {
        relax();
        if (++spins % 1024 == 0) std::this_thread::yield();
      }
    }
  }
  void unlock() { locked_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> locked_{false};
};

// Worker threads that sleep until a caller wants help; several callers (Python threads without
// the GIL) may want it at once. A caller wakes at most two, and each helper that joins wakes up
// to two more while the job wants more, so that waking many costs no one thread many system
// calls; helpers that still watch for work after their last job are counted as coming. Nothing
// here allocates once the threads exist: the queue and the list of sleepers are linked through
// the jobs and the workers themselves. The threads are detached and never stopped: the pool
// lives as long as the process.
class Pool {
 public:
  // Starts threads until there are `workers` (as many as the system gives); called under the
  // lock that guards the pool's making.
  void grow(unsigned workers) {
    while (size_ < workers) {
      try {
        auto worker = std::make_unique<Worker>();
        std::thread([this, w = worker.get()] { serve(*w); }).detach();
        worker.release();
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
      const std::lock_guard<SpinLock> lock(lock_);
      enqueue(job);
      count = recruit(job, wake);
    }
    for (unsigned i = 0; i < count; ++i) wake[i]->wake.release();
  }

  // Raises what a posted job wants, once its caller has measured more of it: offered again if
  // it had all the helpers it wanted before, and sleepers woken for the new slots.
  void widen(Job& job, unsigned slots, unsigned wake_slots) {
    Worker* wake[2];
    unsigned count = 0;
    {
      const std::lock_guard<SpinLock> lock(lock_);
      job.slots = std::max(job.slots, slots);
      job.wake_slots = std::max(job.wake_slots, wake_slots);
      if (!job.queued && job.joined < job.slots) enqueue(job);
      count = recruit(job, wake);
    }
    for (unsigned i = 0; i < count; ++i) wake[i]->wake.release();
  }

  // Helpers watching for work now: a rough count, read without the lock.
  unsigned watching() const { return watching_.load(std::memory_order_relaxed); }

  // Takes the job off the queue, if it is still there, and waits until no helper is inside it:
  // watching first, since what the helpers still do is at most a part each, and a thread that
  // sleeps is woken tens of microseconds late on a virtual machine.
  void finish(Job& job) {
    {
      const std::lock_guard<SpinLock> lock(lock_);
      unlink(job);
    }
    for (auto until = Clock::now() + spin_time; Clock::now() < until; pause_politely())
      if (job.inside.load(std::memory_order_acquire) == 0) return;
    std::unique_lock<std::mutex> lock(finished_mutex_);
    finished_.wait(lock, [&] { return job.inside.load(std::memory_order_acquire) == 0; });
  }

 private:
  struct Worker {
    std::binary_semaphore wake{0};
    Worker* idle_next = nullptr;
  };

  // Under the lock: up to two sleepers to wake for the job, taken off the idle list, while the
  // helpers that came, those watching and those already woken fall short of what it wants.
  unsigned recruit(const Job& job, Worker* (&wake)[2]) {
    unsigned count = 0;
    const unsigned coming = job.joined + waking_ + watching_.load(std::memory_order_relaxed);
    while (count < 2 && idle_ && coming + count < job.wake_slots) {
      wake[count++] = idle_;
      idle_ = idle_->idle_next;
      ++waking_;
    }
    return count;
  }

  void enqueue(Job& job) {
    Job** end = &queue_;
    while (*end) end = &(*end)->queued_next;
    *end = &job;
    job.queued = true;
    queued_.fetch_add(1, std::memory_order_relaxed);
  }

  void unlink(Job& job) {
    for (Job** p = &queue_; *p; p = &(*p)->queued_next) {
      if (*p == &job) {
        *p = job.queued_next;
        job.queued_next = nullptr;
        job.queued = false;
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
    job->inside.fetch_add(1, std::memory_order_relaxed);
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
      watching_.fetch_add(1, std::memory_order_relaxed);
      for (auto until = Clock::now() + spin_time; !job && Clock::now() < until;) {
        if (!queued_.load(std::memory_order_relaxed)) pause_politely();
        if (queued_.load(std::memory_order_relaxed)) {
          const std::lock_guard<SpinLock> lock(lock_);
          job = join(wake, count);
        }
      }
      if (!job) {
        const std::lock_guard<SpinLock> lock(lock_);
        job = join(wake, count);
        if (!job) {
          me.idle_next = idle_;
          idle_ = &me;
        }
        // Under the lock, so that no recruiter counts a thread as watching once it is idle.
        watching_.fetch_sub(1, std::memory_order_relaxed);
      } else {
        watching_.fetch_sub(1, std::memory_order_relaxed);
      }
      if (!job) {
        me.wake.acquire();
        const std::lock_guard<SpinLock> lock(lock_);
        --waking_;
        job = join(wake, count);
      }
      for (unsigned i = 0; i < count; ++i) wake[i]->wake.release();
      if (!job) continue;
      {
        const DefaultEnvironment environment;
        job->run_parts();
      }
      // The last one out tells a caller that sleeps in finish(); the job may be gone as soon as
      // the count is down, so only the pool's own members are touched after it.
      if (job->inside.fetch_sub(1, std::memory_order_release) == 1) {
        const std::lock_guard<std::mutex> lock(finished_mutex_);
        finished_.notify_all();
      }
    }
  }

  SpinLock lock_;  // guards the queue, the idle list, waking_ and the jobs' joined
  Job* queue_ = nullptr;
  std::atomic<unsigned> queued_{0};    // jobs in the queue, watched without the lock
  std::atomic<unsigned> watching_{0};  // helpers watching for work
  Worker* idle_ = nullptr;
  unsigned waking_ = 0;  // sleepers woken that have not yet looked for a job
  std::mutex finished_mutex_;
  std::condition_variable finished_;
  unsigned size_ = 0;
};

std::atomic<unsigned> threads{1};
// The pool and the lock that guards its making. After fork the child has only the thread that
// forked: it forgets the parent's pool (its threads are gone, its locks may be held) and, on first
// use, makes its own. Both are leaked on purpose, so no destructor runs while a thread waits.
std::mutex* pool_mutex = new std::mutex;
std::atomic<Pool*> pool{nullptr};

void forget_pool_in_child() {
  pool_mutex = new std::mutex;
  pool.store(nullptr, std::memory_order_relaxed);
}

// The pool with at least `workers` threads (or as many as the system gives), made or grown now
// if need be, or none where it cannot be made (out of memory). Threads are made only for work
// that wants them: making one costs tens of microseconds.
Pool* shared_pool(unsigned workers) {
  const std::lock_guard<std::mutex> lock(*pool_mutex);
  Pool* p = pool.load(std::memory_order_relaxed);
  if (!p) pool.store(p = new (std::nothrow) Pool, std::memory_order_release);
  if (p) p->grow(workers);
  return p;
}

// When this thread last asked a `stop`, and when its last call ended: `stop` is first asked
// 50 ms into a run of calls (one long call, or NumPy's buffers of one loop, calls less than a
// millisecond apart), never by a short call alone, since asking costs a wait for the GIL where
// another Python thread holds it.
thread_local Clock::time_point asked{}, last_end{};
constexpr Clock::duration run_gap = milliseconds(1);

// Notes when a call ends, however it returns.
struct NoteEnd {
  NoteEnd() = default;
  NoteEnd(const NoteEnd&) = delete;
  NoteEnd& operator=(const NoteEnd&) = delete;
  ~NoteEnd() { last_end = Clock::now(); }
};

// The cost per element this thread last measured alone, of which work and when: the next calls
// of the same loop (NumPy's next buffers) need not measure it again before they share out. Only
// the caller's time alone counts: parts shared with others run slower for the sharing, and
// smaller parts from a slower rate would slow them further.
struct Rate {
  void (*call)(const void*, std::size_t, std::size_t) = nullptr;
  double per_element = 0;
  Clock::time_point when{};
};
thread_local Rate last_rate;

// The calling thread's side of one loop: the clock it started by, and whether `stop` said so.
struct Caller {
  Work work;
  Stop stop;
  Clock::time_point start;
  unsigned most_helpers;
  bool stopped = false;

  // Asks `stop` if it is time to; true if the loop must end.
  bool should_stop(Clock::time_point now) {
    if (!stop.call || now - asked < stop_interval) return false;
    asked = now;
    stopped = stop.call(stop.context);
    return stopped;
  }
};

// How many helpers `remaining` seconds of work call for, and for how many of them a sleeper may
// be woken: a helper for every two parts beyond the caller's own where it costs no wake-up (it
// watches, or the call is one of a stream, whose next calls keep it busy); otherwise, once the
// probe is over, a sleeper for every share.
struct Helpers {
  unsigned total, wake;
};
enum class Waking { none, by_share, stream };
Helpers helpers_for(double remaining, unsigned most, unsigned watching, Waking waking,
                    double part_seconds) {
  const double shares = remaining / seconds(share), parts = remaining / part_seconds;
  const double by_parts = parts >= 4 ? std::min(parts / 2 - 1, double(most)) : 0;
  if (waking == Waking::stream) {
    const auto all = static_cast<unsigned>(by_parts);
    return {all, all};
  }
  const auto wake = waking == Waking::by_share && shares >= 2
                        ? static_cast<unsigned>(std::min(shares - 1, double(most)))
                        : 0u;
  const auto free = static_cast<unsigned>(std::min(by_parts, double(watching)));
  return {std::max(wake, free), wake};
}

// The fewest elements in a part: their outputs span several cache lines, so that threads that
// write neighbouring parts do not fight over a line.
constexpr std::size_t least_part = 64;

// The rest of a loop, [begin, n), shared with helpers in parts that take about `part_seconds`
// at `per_element` each; by the caller alone where no pool can be made.
bool share_out(Caller& caller, std::size_t begin, std::size_t n, double per_element,
               Helpers helpers, double part_seconds) {
  const double ideal = part_seconds / per_element;
  const std::size_t part = ideal < static_cast<double>(n) ? static_cast<std::size_t>(ideal) : n;
  Job job{caller.work, n, std::max(part, least_part), {begin}, helpers.total, helpers.wake};
  Pool* const shared = shared_pool(helpers.total);
  if (shared) shared->post(job);
  // What the job wants is looked at again once the probe is over and every share after: a job
  // begun with the few helpers that happened to be watching, or on an estimate from its first
  // elements, gets sleepers woken when what remains calls for them.
  const Clock::time_point probed = caller.start + probe, began = Clock::now();
  Clock::time_point look = probed > began ? probed : began + share;
  for (std::size_t first; (first = job.next.fetch_add(job.part, std::memory_order_relaxed)) < n;) {
    caller.work.call(caller.work.context, first, std::min(first + job.part, n));
    const Clock::time_point now = Clock::now();
    if (caller.should_stop(now)) {
      job.next.store(n, std::memory_order_relaxed);
      break;
    }
    if (shared && now >= look) {
      look = now + share;
      const std::size_t next = std::min(job.next.load(std::memory_order_relaxed), n);
      const Helpers wanted =
          helpers_for(per_element * static_cast<double>(n - next), caller.most_helpers,
                      shared->watching(), Waking::by_share, part_seconds);
      if (wanted.total > job.slots || wanted.wake > job.wake_slots) {
        shared_pool(wanted.total);
        shared->widen(job, wanted.total, wanted.wake);
      }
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
  Caller caller{work, stop, Clock::now(), count - 1};
  const NoteEnd note_end;
  if (caller.start - last_end > run_gap) asked = caller.start;
  const bool may_share = split && count > 1 && n >= least_shared;
  const auto watching = [] {
    const Pool* const p = pool.load(std::memory_order_acquire);
    return p ? p->watching() : 0u;
  };
  // The next buffer of a loop that NumPy feeds in buffers: shared out at once, at the cost the
  // last one measured.
  if (may_share && last_rate.call == work.call && caller.start - last_rate.when < rate_life) {
    const double work_seconds = last_rate.per_element * static_cast<double>(n);
    const double part_seconds = std::clamp(work_seconds / (4.0 * count),
                                           seconds(least_stream_part_time), seconds(part_time));
    const Helpers helpers =
        helpers_for(work_seconds, count - 1, watching(), Waking::stream, seconds(part_time));
    if (helpers.total) return share_out(caller, 0, n, last_rate.per_element, helpers, part_seconds);
  }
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
    const double per_element = seconds(now - caller.start) / static_cast<double>(done);
    // Once the estimate means something: helpers that watch may join at once, sleepers are
    // woken only after the probe.
    if (may_share && now - caller.start >= probe / 8) {
      const Helpers helpers = helpers_for(
          per_element * static_cast<double>(n - done), count - 1, watching(),
          now - caller.start >= probe ? Waking::by_share : Waking::none, seconds(part_time));
      if (helpers.total) {
        last_rate = {work.call, per_element, now};
        return share_out(caller, done, n, per_element, helpers, seconds(part_time));
      }
    }
    block = std::max<std::size_t>(
        std::min(2 * block, static_cast<std::size_t>(1e-3 / std::max(per_element, 1e-12))), 1);
  }
  return true;
}

}  // namespace dawson_python
