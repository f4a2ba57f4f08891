// SPDX-License-Identifier: MIT
// Differential sweep: the native evaluators against the MPFR emulation on seeded random arguments
// of all magnitudes and both signs. Reports every mismatch with %a, the distribution of the index
// of the last convergent, and the arguments whose loop ran to its bound.
// Usage: sweep [count [seed]]   (defaults: 1000000 arguments, seed 1)
#include <dawson/dawson.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "arguments.h"
#include "emulation.h"

using namespace dawson_integral;

namespace {

constexpr int bound = 100;

struct Tally {
  std::vector<long long> index_count = std::vector<long long>(bound + 1, 0);
  long long mismatches = 0;
  std::vector<double> at_bound;
};

bool same_extended(long double a, long double b) { return std::memcmp(&a, &b, 10) == 0; }

bool same_double(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

int main(int argc, char** argv) {
  const unsigned long long count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
  const unsigned long long seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
  const unsigned workers = std::max(1u, std::thread::hardware_concurrency());
  emulation_init();

  // Argument i comes from its own generator state, so the set does not depend on the threads.
  std::mutex report;
  Tally total;
  std::atomic<unsigned long long> next_block{0};
  constexpr unsigned long long block = 4096;
  auto work = [&] {
    emulation_init();  // MPFR's exponent range is per thread
    Tally mine;
    for (;;) {
      const unsigned long long first = next_block.fetch_add(block);
      if (first >= count) break;
      for (unsigned long long i = first; i < std::min(count, first + block); ++i) {
        SplitMix64 g{seed * 0x100000000ull + i};
        const double x = sweep_argument(g, i);
        const Emulated e = emulate(x);
        ++mine.index_count[static_cast<std::size_t>(e.last_index)];
        if (e.last_index == bound) mine.at_bound.push_back(x);
        const double native[6] = {
            0, dawson_f1(x), dawson_f2(x), dawson_f3(x), dawson_f4(x), dawson_f5(x)};
        const long double cf = dawson_cf(static_cast<Extended>(x));
        bool ok = same_extended(cf, e.cf_value);
        for (int n = 1; n <= 5; ++n) ok = ok && same_double(native[n], e.f_value[n]);
        if (!ok) {
          ++mine.mismatches;
          const std::lock_guard lock(report);
          std::printf("MISMATCH x=%a cf native %La emulated %s\n", x, cf, e.cf.c_str());
          for (int n = 1; n <= 5; ++n)
            std::printf("  f%d native %a emulated %s\n", n, native[n], e.f[n].c_str());
        }
      }
    }
    const std::lock_guard lock(report);
    for (int k = 0; k <= bound; ++k)
      total.index_count[static_cast<std::size_t>(k)] +=
          mine.index_count[static_cast<std::size_t>(k)];
    total.mismatches += mine.mismatches;
    total.at_bound.insert(total.at_bound.end(), mine.at_bound.begin(), mine.at_bound.end());
  };
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < workers; ++t) threads.emplace_back(work);
  for (auto& t : threads) t.join();

  std::printf("sweep: %llu arguments, seed %llu, %u threads\n", count, seed, workers);
  std::printf("index of the last convergent: count\n");
  for (int k = 0; k <= bound; ++k) {
    if (total.index_count[static_cast<std::size_t>(k)] != 0)
      std::printf("  %3d: %lld\n", k, total.index_count[static_cast<std::size_t>(k)]);
  }
  // Smallest magnitudes first: those in the band 5.5 to 6.5 reach the bound without overflowing.
  std::sort(total.at_bound.begin(), total.at_bound.end(),
            [](double a, double b) { return std::fabs(a) < std::fabs(b); });
  std::printf("loop ran to its bound: %zu arguments\n", total.at_bound.size());
  for (std::size_t i = 0; i < std::min<std::size_t>(total.at_bound.size(), 20); ++i)
    std::printf("  %a (%.17g)\n", total.at_bound[i], total.at_bound[i]);
  std::printf("%lld mismatches\n", total.mismatches);
  return total.mismatches == 0 ? 0 : 1;
}
