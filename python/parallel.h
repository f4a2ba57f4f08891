// SPDX-License-Identifier: MIT
// The threads that the module's array loops share: one pool for the process, made on first use
// (and made anew in a child after fork, where the parent's threads do not exist).
#pragma once

#include <cstddef>

namespace dawson_python {

// The cores this process may run on (its affinity mask where the system has one), at least 1.
unsigned usable_cores();

// The number of threads a loop may use, the calling one included (1: the calling thread only,
// and no pool is made). May be changed at any time; a loop already running keeps its helpers.
void set_thread_count(unsigned count);
unsigned thread_count();

// A range of elements to compute: call(context, begin, end). Each element is computed alone, so
// the parts may run in any order on any thread.
struct Work {
  void (*call)(const void* context, std::size_t begin, std::size_t end);
  const void* context;
};

// Asked on the calling thread between parts, every 50 ms into a run of calls (one long call, or
// calls less than a millisecond apart): true stops the loop.
struct Stop {
  bool (*call)(void* context);
  void* context;
};

// work over [0, n). Under 500 elements, or with `split` false (the output overlaps an input), only
// the calling thread runs, from the first element to the last. Otherwise the calling thread starts
// alone and times its first elements; other threads are woken only when what remains is worth
// several times the cost of waking them, and only as many as it keeps busy (threads still
// watching after their last loop, and the next calls of a loop that NumPy feeds in buffers, are
// given work at once; the caller looks again at what remains every 100 µs and wakes more if it
// calls for them); they take parts of about 10 µs each as they come free (down to 2 µs in the
// calls of a loop that NumPy feeds in buffers, so that each thread gets a few). Watching threads
// give up their core between looks, to any other thread that wants it. Every part runs in the
// default floating-point environment, and the caller's own, its exception flags included, is the
// same afterwards as before. Returns false if `stop` stopped it: the parts done are written, the
// others are not.
bool parallel_for(std::size_t n, bool split, Work work, Stop stop);

}  // namespace dawson_python
