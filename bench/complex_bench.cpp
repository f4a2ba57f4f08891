// SPDX-License-Identifier: MIT
// Cost of the complex Dawson integral's fast path against libcerf's cdawson, side by side: two
// argument sets (the square |Re|, |Im| < 6, and |z| log-uniform on [1e-8, 1e3] with a uniform
// angle), each a pool of 2^20 seeded arguments timed a slice of 4096 per round, every round the
// next slice, so that no branch predictor learns them; in each round both functions run on the
// same slice, in an order that turns from round to round. Printed: the least ns per call, the
// median over the rounds of the ratio to libcerf, and the share of arguments the fast path leaves
// undecided. The fast path is called as the public function calls it: on |Re z|, |Im z|, the
// signs put back by the symmetries.
// Usage: complex_bench [--rounds=N] [--regions]   (default 1024 rounds; --regions: the
// log-uniform set split by the fast path's regions, each timed apart)
#include <benchmark/benchmark.h>
#include <dawson/dawson.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "complex_core.h"

// libcerf (its header needs C99 complex types; double _Complex and std::complex<double> are
// passed alike).
extern "C" std::complex<double> cdawson(std::complex<double> z);

namespace {

constexpr std::size_t set_size = 4096;
constexpr std::size_t pool_size = std::size_t{1} << 20;

struct ArgumentSet {
  const char* name;
  std::vector<std::complex<double>> z;
  const std::complex<double>* slice(std::size_t round) const {
    return z.data() + (round % (pool_size / set_size)) * set_size;
  }
};

ArgumentSet square() {
  ArgumentSet s{"square |Re|, |Im| < 6", {}};
  std::mt19937_64 rng(20261225);
  std::uniform_real_distribution<double> u(-6.0, 6.0);
  for (std::size_t i = 0; i < pool_size; ++i) s.z.emplace_back(u(rng), u(rng));
  return s;
}

ArgumentSet log_uniform() {
  ArgumentSet s{"|z| log-uniform 1e-8 .. 1e3", {}};
  std::mt19937_64 rng(20261226);
  std::uniform_real_distribution<double> exponent(-8.0, 3.0);
  std::uniform_real_distribution<double> angle(-M_PI, M_PI);
  for (std::size_t i = 0; i < pool_size; ++i)
    s.z.push_back(std::polar(std::pow(10.0, exponent(rng)), angle(rng)));
  return s;
}

// The log-uniform set's arguments by the fast path's regions (|z| < 2^-10, the odd series to
// 1/32, the Taylor grid, beyond it), each a pool of its own: with --regions, each timed apart.
std::vector<ArgumentSet> log_uniform_regions() {
  std::vector<ArgumentSet> sets = {{"log-uniform, |z| < 2^-10", {}},
                                   {"log-uniform, 2^-10 <= |z| < 1/32", {}},
                                   {"log-uniform, the grid (|Re|, |Im| < 9.09375)", {}},
                                   {"log-uniform, beyond the grid", {}}};
  std::mt19937_64 rng(20261227);
  std::uniform_real_distribution<double> exponent(-8.0, 3.0);
  std::uniform_real_distribution<double> angle(-M_PI, M_PI);
  std::size_t full = 0;
  while (full < sets.size()) {
    const std::complex<double> z = std::polar(std::pow(10.0, exponent(rng)), angle(rng));
    const double x = std::fabs(z.real()), y = std::fabs(z.imag()), r2 = x * x + y * y;
    const std::size_t k = r2 < 0x1p-20 ? 0 : r2 < 0x1p-10 ? 1 : x < 9.09375 && y < 9.09375 ? 2 : 3;
    if (sets[k].z.size() < pool_size) {
      sets[k].z.push_back(z);
      if (sets[k].z.size() == pool_size) ++full;
    }
  }
  return sets;
}

// The fast path as the public function calls it; undecided arguments counted.
std::size_t undecided = 0;

inline std::complex<double> fast(std::complex<double> z) {
  using namespace dawson_integral::detail;
  const double x = z.real();
  const double y = z.imag();
  ComplexParts p{};
  // F(-z) = -F(z), F(conj z) = conj F(z): the first quadrant's parts, signs put back.
  if (!cdawson_fast(std::fabs(x), std::fabs(y), kDoubleFormat, p)) ++undecided;
  const double re = std::signbit(x) ? -p.re : p.re;
  const double im = std::signbit(x) != std::signbit(y) ? -p.im : p.im;
  return {re, im};
}

// The public function: the fast path, the accurate path where it cannot decide, the symmetries,
// the environment and the flags.
inline std::complex<double> public_function(std::complex<double> z) {
  return dawson_integral::dawson(z);
}

template <std::complex<double> (*f)(std::complex<double>)>
double ns_per_call(const ArgumentSet& set, std::size_t round) {
  const std::complex<double>* zs = set.slice(round);
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < set_size; ++i) benchmark::DoNotOptimize(f(zs[i]));
  const std::chrono::duration<double, std::nano> t = std::chrono::steady_clock::now() - start;
  return t.count() / set_size;
}

struct Compared {
  const char* name;
  double (*ns)(const ArgumentSet&, std::size_t);
};

const Compared compared[] = {
    {"libcerf cdawson", ns_per_call<cdawson>},
    {"fast path", ns_per_call<fast>},
    {"dawson(std::complex<double>)", ns_per_call<public_function>},
};

std::string cpu_name() {
  std::ifstream in("/proc/cpuinfo");
  std::string line, name = "unknown CPU", family, model;
  while (std::getline(in, line)) {
    const auto value = [&] { return line.substr(line.find(':') + 2); };
    if (line.rfind("model name", 0) == 0 && name == "unknown CPU") name = value();
    if (line.rfind("cpu family", 0) == 0 && family.empty()) family = value();
    if (line.rfind("model\t", 0) == 0 && model.empty()) model = value();
  }
  if (!family.empty()) name += ", family " + family + " model " + model;
  return name;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t rounds = 1024;
  bool regions = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--rounds=", 9) == 0) {
      rounds = static_cast<std::size_t>(std::strtoul(argv[i] + 9, nullptr, 10));
    } else if (std::strcmp(argv[i], "--regions") == 0) {
      regions = true;
    } else {
      std::fprintf(stderr, "usage: complex_bench [--rounds=N] [--regions]\n");
      return EXIT_FAILURE;
    }
  }
  char date[32];
  const std::time_t now = std::time(nullptr);
  std::strftime(date, sizeof date, "%Y-%m-%d", std::gmtime(&now));
  std::printf("CPU: %s; date: %s; %zu rounds of %zu calls\n\n", cpu_name().c_str(), date, rounds,
              set_size);
  std::printf(
      "| arguments | libcerf cdawson, ns | fast path, ns | fast path / libcerf (median) | "
      "dawson(std::complex<double>), ns | dawson / libcerf (median) | undecided |\n"
      "|---|---|---|---|---|---|---|\n");
  const std::vector<ArgumentSet> sets =
      regions ? log_uniform_regions() : std::vector<ArgumentSet>{square(), log_uniform()};
  constexpr std::size_t n = std::size(compared);
  for (const auto& set : sets) {
    std::vector<double> least(n, INFINITY);
    std::vector<double> ratios, public_ratios;
    undecided = 0;
    for (std::size_t round = 0; round < rounds; ++round) {
      double t[n];
      for (std::size_t k = 0; k < n; ++k) {
        const std::size_t i = (k + round) % n;
        t[i] = compared[i].ns(set, round);
      }
      for (std::size_t i = 0; i < n; ++i) least[i] = std::min(least[i], t[i]);
      ratios.push_back(t[1] / t[0]);
      public_ratios.push_back(t[2] / t[0]);
    }
    const auto median = [rounds](std::vector<double>& v) {
      std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(rounds / 2), v.end());
      return v[rounds / 2];
    };
    const double fast_ratio = median(ratios);
    std::printf("| %s | %.1f | %.1f | %.2f | %.1f | %.2f | %.2e |\n", set.name, least[0], least[1],
                fast_ratio, least[2], median(public_ratios),
                static_cast<double>(undecided) / static_cast<double>(rounds * set_size));
  }
  return EXIT_SUCCESS;
}
