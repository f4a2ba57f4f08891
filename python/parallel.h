// SPDX-License-Identifier: MIT
// The threads that the module's array loops share: one pool for the process, made on first use
// (and made anew in a child after fork, where the parent's threads do not exist).
#pragma once

#include <cstddef>
#include <functional>

namespace dawson_python {

// The cores this process may run on (its affinity mask where the system has one), at least 1.
unsigned usable_cores();

// The number of threads a loop may use, the calling one included; set once, before any loop runs.
// 1 keeps every loop on the calling thread and makes no pool.
void set_thread_count(unsigned count);
unsigned thread_count();

// work(begin, end) over [0, n), split into parts of at least `grain` elements, run on up to
// thread_count() threads, the calling one among them; returns when every part is done. Each part
// runs in the default floating-point environment, and the caller's environment, its exception
// flags included, is the same afterwards as before.
void parallel_for(std::size_t n, std::size_t grain,
                  const std::function<void(std::size_t, std::size_t)>& work);

}  // namespace dawson_python
