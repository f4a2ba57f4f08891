// SPDX-License-Identifier: MIT
// Cost of each evaluator against the Dawson functions of GSL and libcerf, on the same argument
// sets in one run, with each one's largest relative error over [0, 20] measured on the committed
// truth data, so that a user can pick one for an error budget. For the continued fraction it also
// gives the cost of one step in core cycles, the clock calibrated by a chain of dependent integer
// additions (one cycle each); and the cost of the guard of the caller's floating-point environment,
// from a caller in the standard environment and from one whose x87 unit is at 53 bits. Built twice
// from this source: evaluators_bench against the library as built here (the x87 unit on x86-64),
// soft_form_bench against the library built with the software Extended, whose continued fraction
// is then the one timed; bench/soft_form_ratio runs the two in turn and gives the ratio.
// Every benchmark draws its arguments from a pool of 2^20 per set, a new slice of 4096 every round,
// so that no branch predictor learns them; a side-by-side table alternates libcerf, GSL and the
// correctly rounded functions round by round and gives the median of their ratios.
// Usage: evaluators_bench [--csv=FILE] [--rounds=N] [--side-by-side] [Google Benchmark flags]
//   --side-by-side: only that table (N rounds, default 1024; none after --benchmark_filter)
#include <benchmark/benchmark.h>
#include <dawson/dawson.h>
#include <dawson/soft_extended.h>
#include <gsl/gsl_errno.h>
#include <gsl/gsl_sf_dawson.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "array_forms.h"
#include "correctly_rounded.h"
#include "data_files.h"
#include "extended_support.h"
#include "step_count.h"

using namespace dawson_integral;

extern "C" double dawson(double x);  // libcerf (its header needs C99 complex types)

namespace {

// The arguments of one set: a pool of 2^20 drawn once, far more than a branch predictor can learn,
// timed a slice of 4096 at a time, each round the next slice (the pool is gone through once in 256
// rounds, in its own order for every benchmark), so that every round has new arguments.
constexpr std::size_t set_size = 4096;
constexpr std::size_t pool_size = std::size_t{1} << 20;

struct Pool {
  std::vector<double> x;       // pool_size arguments
  std::vector<float> x_float;  // the same, rounded to float
  const double* slice(std::size_t round) const {
    return x.data() + (round % (pool_size / set_size)) * set_size;
  }
  const float* slice_float(std::size_t round) const {
    return x_float.data() + (round % (pool_size / set_size)) * set_size;
  }
};

struct Evaluator {
  const char* name;
  double (*f)(double);
  void (*run)(benchmark::State&, const Pool&);
};

// Calls f on the next slice of the pool every round, each result kept; f is a template argument, so
// the call is direct, as in a user's program.
template <double (*f)(double)>
void run(benchmark::State& state, const Pool& pool) {
  std::size_t round = 0;
  for (auto _ : state) {
    const double* xs = pool.slice(round++);
    for (std::size_t i = 0; i < set_size; ++i) benchmark::DoNotOptimize(f(xs[i]));
  }
}

double reference(double x) { return static_cast<double>(dawson_cf(static_cast<Extended>(x))); }
double gsl(double x) { return gsl_sf_dawson(x); }
double cerf(double x) { return ::dawson(x); }
double correctly_rounded(double x) { return dawson_integral::dawson(x); }

const std::vector<Evaluator> evaluators{
    {"dawson_cf", reference, run<reference>},
    {"dawson_f5", dawson_f5, run<dawson_f5>},
    {"dawson_f4", dawson_f4, run<dawson_f4>},
    {"dawson_f3", dawson_f3, run<dawson_f3>},
    {"dawson_f2", dawson_f2, run<dawson_f2>},
    {"dawson_f1", dawson_f1, run<dawson_f1>},
    {"gsl_sf_dawson", gsl, run<gsl>},
    {"libcerf dawson", cerf, run<cerf>},
    {"dawson (correctly rounded)", correctly_rounded, run<correctly_rounded>},
};

// The x87 unit at 53 bits for the scope's lifetime (what -mpc64 and MSVC's runtime leave): the
// guard then loads its own control word and the caller's again at every call.
class At53Bits {
 public:
  At53Bits() {
#if defined(__x86_64__) || defined(__i386__)
    __asm__ __volatile__("fnstcw %0" : "=m"(found_)::"memory");
    const auto at_53_bits = static_cast<std::uint16_t>((found_ & ~0x300u) | 0x200u);
    __asm__ __volatile__("fldcw %0" ::"m"(at_53_bits) : "memory");
#endif
  }
  ~At53Bits() {
#if defined(__x86_64__) || defined(__i386__)
    __asm__ __volatile__("fldcw %0" ::"m"(found_) : "memory");
#endif
  }
  At53Bits(const At53Bits&) = delete;
  At53Bits& operator=(const At53Bits&) = delete;

 private:
  std::uint16_t found_ = 0;
};

template <double (*f)(double)>
void run_from_53_bits(benchmark::State& state, const Pool& pool) {
  const At53Bits scope;
  run<f>(state, pool);
}

// f(x) once from a caller at 53 bits.
double run_once_from_53_bits(double (*f)(double), double x) {
  const At53Bits scope;
  return f(x);
}

// The guard's slow path: each evaluator called from a caller at 53 bits, beside itself called from
// the standard environment.
struct GuardCase {
  const char* name;
  Evaluator from_53_bits;
};
const std::vector<GuardCase> guard_cases{
    {"dawson_cf", {"dawson_cf from 53 bits", reference, run_from_53_bits<reference>}},
    {"dawson_f5", {"dawson_f5 from 53 bits", dawson_f5, run_from_53_bits<dawson_f5>}},
    {"dawson_f1", {"dawson_f1 from 53 bits", dawson_f1, run_from_53_bits<dawson_f1>}},
};

struct ArgumentSet {
  const char* name;
  Pool pool;
};

// Each set's pool from its own seeded generator: the same arguments every run.
template <typename Draw>
ArgumentSet argument_set(const char* name, std::uint64_t seed, Draw draw) {
  std::mt19937_64 random(seed);
  ArgumentSet set{name, {}};
  set.pool.x.reserve(pool_size);
  for (std::size_t i = 0; i < pool_size; ++i) set.pool.x.push_back(draw(random));
  for (const double x : set.pool.x) set.pool.x_float.push_back(static_cast<float>(x));
  return set;
}

double unit(std::mt19937_64& random) {
  return std::uniform_real_distribution<double>(0, 1)(random);
}

std::vector<ArgumentSet> argument_sets() {
  std::vector<ArgumentSet> sets;
  sets.push_back(argument_set("uniform 0 to 10", 7, [](auto& r) { return 10 * unit(r); }));
  sets.push_back(argument_set("log-uniform 1e-10 to 1e10", 8,
                              [](auto& r) { return std::pow(10.0, -10 + 20 * unit(r)); }));
  sets.push_back(argument_set("band 5.5 to 6.5", 9, [](auto& r) { return 5.5 + unit(r); }));
  return sets;
}

// Doubles within 2^20 ulps below a power of two 2^k, k in 17 .. 25 or 33 .. 53, where 1/(2x) lies
// near a midpoint between doubles; and their neighbours, as many ulps above the power of two.
double near_power_of_two(std::mt19937_64& random, bool below) {
  const int k = std::uniform_int_distribution<int>(0, 29)(random);
  const int e = k < 9 ? 17 + k : 33 + (k - 9) % 21;
  const double p = std::ldexp(1.0, e);
  const double j = static_cast<double>(std::uniform_int_distribution<int>(1, 1 << 20)(random));
  return below ? p - j * std::ldexp(1.0, e - 53) : p + j * std::ldexp(1.0, e - 52);
}

std::vector<ArgumentSet> cliff_sets() {
  std::vector<ArgumentSet> sets;
  sets.push_back(
      argument_set("just below 2^k", 10, [](auto& r) { return near_power_of_two(r, true); }));
  sets.push_back(
      argument_set("just above 2^k", 11, [](auto& r) { return near_power_of_two(r, false); }));
  return sets;
}

// Largest |computed/F − 1| over the truth points in [0, 20]; the reference is judged in Extended.
double largest_error(const Evaluator& e, const std::vector<TruePoint>& truth) {
  long double worst = 0;
  for (const auto& p : truth) {
    if (p.x < 0 || p.x > 20 || p.F == 0) continue;
    long double value = static_cast<long double>(e.f(p.x));
    if (e.f == reference) value = to_long_double(dawson_cf(static_cast<Extended>(p.x)));
    worst = std::max(worst, std::fabs(value / p.F - 1));
  }
  return static_cast<double>(worst);
}

// Nanoseconds per core cycle: the least time of many rounds of dependent integer additions, one
// cycle of latency each on every x86-64 core.
double ns_per_cycle() {
#if defined(__x86_64__)
  constexpr long rounds = 50, additions = 1'000'000;
  double best = INFINITY;
  for (long r = 0; r < rounds; ++r) {
    std::uint64_t v = 0;
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < additions / 10; ++i)
      __asm__ volatile(
          "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\t"
          "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0"
          : "+r"(v));
    const std::chrono::duration<double, std::nano> t = std::chrono::steady_clock::now() - start;
    best = std::min(best, t.count() / additions);
  }
  return best;
#else
  return NAN;
#endif
}

// Cycles per x87 load of a value from memory, 80-bit (fldt) or double (fldl): independent loads
// back to back, each popped at once, the least time of many rounds. A loop that reloads an 80-bit
// value every step pays the first; its cost differs between hosts of the same kind.
double x87_load_cycles(double cycle, bool extended) {
#if defined(__x86_64__)
  constexpr long rounds = 50, loads = 400'000;
  const long double wide = 1;
  const double narrow = 1;
  double best = INFINITY;
  for (long r = 0; r < rounds; ++r) {
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < loads / 4; ++i) {
      if (extended)
        __asm__ volatile(
            "fldt %0\n\tfstp %%st(0)\n\tfldt %0\n\tfstp %%st(0)\n\t"
            "fldt %0\n\tfstp %%st(0)\n\tfldt %0\n\tfstp %%st(0)" ::"m"(wide));
      else
        __asm__ volatile(
            "fldl %0\n\tfstp %%st(0)\n\tfldl %0\n\tfstp %%st(0)\n\t"
            "fldl %0\n\tfstp %%st(0)\n\tfldl %0\n\tfstp %%st(0)" ::"m"(narrow));
    }
    const std::chrono::duration<double, std::nano> t = std::chrono::steady_clock::now() - start;
    best = std::min(best, t.count() / loads);
  }
  return best / cycle;
#else
  (void)cycle;
  (void)extended;
  return NAN;
#endif
}

// Collects the time per call of every benchmark, the least over its repetitions (other load on a
// shared machine only ever adds time), for the table printed after the usual output.
struct Collector : benchmark::ConsoleReporter {
  std::map<std::string, double> ns_per_call;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.run_type == Run::RT_Aggregate) continue;
      const double ns = run.GetAdjustedRealTime() * 1000 / set_size;  // reported in µs
      const std::string name = run.benchmark_name();
      const auto [at, added] = ns_per_call.emplace(name.substr(0, name.find("/repeats")), ns);
      if (!added) at->second = std::min(at->second, ns);
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

// Side by side: in each round every compared function runs once on the round's slice of a set,
// in an order that turns from round to round, timed by the steady clock; the ratio of each to
// libcerf's time on the same slice, and the median of those ratios over the rounds. Every slice is
// new to every function for pool_size / set_size rounds.
struct Compared {
  const char* name;
  double (*ns)(const Pool&, std::size_t round);  // ns per call on the round's slice
};

template <typename T, T (*f)(T)>
double ns_per_call(const Pool& pool, std::size_t round) {
  const auto start = std::chrono::steady_clock::now();
  if constexpr (std::is_same_v<T, float>) {
    const float* xs = pool.slice_float(round);
    for (std::size_t i = 0; i < set_size; ++i) benchmark::DoNotOptimize(f(xs[i]));
  } else {
    const double* xs = pool.slice(round);
    for (std::size_t i = 0; i < set_size; ++i) benchmark::DoNotOptimize(f(xs[i]));
  }
  const std::chrono::duration<double, std::nano> t = std::chrono::steady_clock::now() - start;
  return t.count() / set_size;
}

float correctly_rounded_float(float x) { return dawson_integral::dawson(x); }
// The public function's form for the hosts without fused multiply-adds (Dekker's products).
double correctly_rounded_dekker(double x) { return detail::dawson_with_products(x, false); }

// The array forms on the round's slice, ns per element; the results go to a buffer that is read
// once after. The public forms take the host's widest path; the AVX2 and SSE2 ones are there for
// the hosts without AVX-512 or AVX2 (each the host's widest where it has not that one).
void public_array(const double* x, double* y, std::size_t n) { dawson_integral::dawson(x, y, n); }
void public_array(const float* x, float* y, std::size_t n) { dawson_integral::dawson(x, y, n); }
template <typename T>
void avx2_array(const T* x, T* y, std::size_t n) {
  detail::dawson_by(detail::ArrayPath::avx2, x, y, n);
}
template <typename T>
void sse2_array(const T* x, T* y, std::size_t n) {
  detail::dawson_by(detail::ArrayPath::sse2, x, y, n);
}

template <typename T, void (*f)(const T*, T*, std::size_t)>
double ns_per_element(const Pool& pool, std::size_t round) {
  static T y[set_size];
  const auto start = std::chrono::steady_clock::now();
  if constexpr (std::is_same_v<T, float>) {
    f(pool.slice_float(round), y, set_size);
  } else {
    f(pool.slice(round), y, set_size);
  }
  benchmark::DoNotOptimize(y[set_size - 1]);
  const std::chrono::duration<double, std::nano> t = std::chrono::steady_clock::now() - start;
  return t.count() / set_size;
}

const Compared compared[] = {
    {"libcerf dawson", ns_per_call<double, cerf>},
    {"gsl_sf_dawson", ns_per_call<double, gsl>},
    {"dawson(double)", ns_per_call<double, correctly_rounded>},
    {"dawson(double) no FMA", ns_per_call<double, correctly_rounded_dekker>},
    {"dawson(float)", ns_per_call<float, correctly_rounded_float>},
    {"array double", ns_per_element<double, public_array>},
    {"array float", ns_per_element<float, public_array>},
    {"array double AVX2", ns_per_element<double, avx2_array<double>>},
    {"array double SSE2", ns_per_element<double, sse2_array<double>>},
    {"array float AVX2", ns_per_element<float, avx2_array<float>>},
    {"array float SSE2", ns_per_element<float, sse2_array<float>>},
};

void side_by_side(const std::vector<ArgumentSet>& sets, std::size_t rounds) {
  constexpr std::size_t n = std::size(compared);
  std::printf(
      "\nSide by side, new arguments every round (%zu rounds of %zu calls, functions alternated):"
      " least ns per call, and the median over the rounds of the ratio to libcerf on the same"
      " arguments (dawson(float) on them rounded to float, against libcerf's double)\n\n",
      rounds, set_size);
  std::printf("| arguments |");
  for (const auto& c : compared) std::printf(" %s |", c.name);
  std::printf("\n|---|");
  for (std::size_t i = 0; i < n; ++i) std::printf("---|");
  std::printf("\n");
  for (const auto& set : sets) {
    std::vector<double> least(n, INFINITY);
    std::vector<std::vector<double>> ratios(n);
    for (std::size_t round = 0; round < rounds; ++round) {
      double t[n];
      for (std::size_t k = 0; k < n; ++k) {
        const std::size_t i = (k + round) % n;
        t[i] = compared[i].ns(set.pool, round);
      }
      for (std::size_t i = 0; i < n; ++i) {
        least[i] = std::min(least[i], t[i]);
        ratios[i].push_back(t[i] / t[0]);
      }
    }
    std::printf("| %s |", set.name);
    for (std::size_t i = 0; i < n; ++i) {
      auto& r = ratios[i];
      std::nth_element(r.begin(), r.begin() + static_cast<std::ptrdiff_t>(r.size() / 2), r.end());
      std::printf(" %.1f (%.2f) |", least[i], r[r.size() / 2]);
    }
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  gsl_set_error_handler_off();  // GSL would abort the process on some arguments otherwise
  std::string csv;
  std::size_t rounds = 1024;
  bool only_side_by_side = false;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--csv=", 6) == 0) {
      csv = argv[i] + 6;
    } else if (std::strncmp(argv[i], "--rounds=", 9) == 0) {
      rounds = std::strtoul(argv[i] + 9, nullptr, 10);
    } else if (std::strcmp(argv[i], "--side-by-side") == 0) {
      only_side_by_side = true;
    } else {
      // A filter asks for some benchmarks only (bench/soft_form_ratio): no side-by-side table.
      if (std::strncmp(argv[i], "--benchmark_filter=", 19) == 0) rounds = 0;
      args.push_back(argv[i]);
    }
  }
  // Repetitions in random order, so that a spell in which the shared machine runs x87 code slowly
  // does not fall on all repetitions of one benchmark; the least time of each is kept.
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());

  const auto sets = argument_sets();
  auto side_sets = argument_sets();
  for (auto& set : cliff_sets()) side_sets.push_back(std::move(set));
  if (only_side_by_side) {
    if (rounds > 0) side_by_side(side_sets, rounds);
    return 0;
  }
  std::vector<const Evaluator*> timed;
  for (const auto& e : evaluators) timed.push_back(&e);
  for (const auto& g : guard_cases) timed.push_back(&g.from_53_bits);
  for (const auto& set : sets) {
    for (const Evaluator* timed_one : timed) {
      const Evaluator& e = *timed_one;
      const std::string name = std::string(e.name) + " / " + set.name;
      benchmark::RegisterBenchmark(name.c_str(),
                                   [&set, &e](benchmark::State& state) { e.run(state, set.pool); })
          ->Unit(benchmark::kMicrosecond)
          ->Repetitions(10)
          ->ReportAggregatesOnly(false);
    }
  }
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);

  const auto truth = read_truth(DAWSON_DATA_DIR "/truth.csv");
  std::printf("\nns per call (ratio to libcerf); largest relative error on [0, 20]\n\n");
  std::printf("| evaluator |");
  for (const auto& set : sets) std::printf(" %s |", set.name);
  std::printf(" largest error |\n|---|---|---|---|---|\n");
  FILE* out = csv.empty() ? nullptr : std::fopen(csv.c_str(), "w");
  if (out)
    std::fprintf(out, "# evaluator, ns per call on uniform 0 to 10, largest error on [0, 20]\n");
  for (const auto& e : evaluators) {
    std::printf("| %s |", e.name);
    for (const auto& set : sets) {
      const double t = collector.ns_per_call[std::string(e.name) + " / " + set.name];
      const double cerf_t = collector.ns_per_call[std::string("libcerf dawson / ") + set.name];
      std::printf(" %.1f (%.2f) |", t, t / cerf_t);
    }
    const double error = largest_error(e, truth);
    std::printf(" %.3g |\n", error);
    if (out)
      std::fprintf(out, "\"%s\" %.3f %.4g\n", e.name,
                   collector.ns_per_call[std::string(e.name) + " / " + sets[0].name], error);
  }
  if (out) std::fclose(out);
  if (rounds > 0) side_by_side(side_sets, rounds);

  // The counter of steps must agree with the emulation's counts in the committed table.
  for (const auto& row : read_expected(DAWSON_DATA_DIR "/expected.csv")) {
    if (std::isfinite(row.x) && std::fabs(row.x) < 1e20 &&
        last_convergent_index(row.x) != row.last_index) {
      std::fprintf(stderr, "step counter disagrees with the table at %a\n", row.x);
      return 1;
    }
  }
  // How often the correctly rounded evaluator needs its accurate path: 10^7 arguments of each
  // set's distribution.
  std::printf("\nThe correctly rounded dawson: calls that take the accurate path\n\n");
  std::printf("| arguments | accurate path | one call in |\n|---|---|---|\n");
  {
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> unit(0, 1);
    constexpr long calls = 10'000'000;
    long uniform = 0, logarithmic = 0, band = 0;
    for (long i = 0; i < calls; ++i) {
      uniform += detail::dawson_takes_accurate_path(10 * unit(random));
      logarithmic += detail::dawson_takes_accurate_path(std::pow(10.0, -10 + 20 * unit(random)));
      band += detail::dawson_takes_accurate_path(5.5 + unit(random));
    }
    const std::pair<const char*, long> counts[] = {
        {sets[0].name, uniform}, {sets[1].name, logarithmic}, {sets[2].name, band}};
    for (const auto& [name, n] : counts) {
      std::printf("| %s | %ld of %ld | %.0f |\n", name, n, calls,
                  n ? static_cast<double>(calls) / static_cast<double>(n) : 0.0);
    }
  }

  // The guard must not change a bit: from 53 bits the values are those of the standard
  // environment.
  for (const auto& g : guard_cases)
    for (const auto& set : sets)
      for (std::size_t i = 0; i < 16 * set_size; ++i) {
        const double x = set.pool.x[i];
        const double from_53_bits = run_once_from_53_bits(g.from_53_bits.f, x);
        const double standard = (g.from_53_bits.f)(x);
        if (std::memcmp(&from_53_bits, &standard, sizeof standard) != 0) {
          std::fprintf(stderr, "%s from 53 bits disagrees at %a\n", g.name, x);
          return 1;
        }
      }
  std::printf(
      "\nThe guard of the caller's floating-point environment: ns per call from the standard"
      " environment, and from a caller at 53 bits (ratio)\n\n");
  std::printf("| evaluator | arguments | standard | from 53 bits |\n|---|---|---|---|\n");
  for (const auto& g : guard_cases)
    for (const auto& set : sets) {
      const auto time = [&](const char* name) {
        return collector.ns_per_call[std::string(name) + " / " + set.name];
      };
      const double standard = time(g.name);
      std::printf("| %s | %s | %.1f | %.1f (%.3f) |\n", g.name, set.name, standard,
                  time(g.from_53_bits.name), time(g.from_53_bits.name) / standard);
    }

  const double cycle = ns_per_cycle();
  std::printf(
      "\nThe continued fraction per step (clock: %.3f ns a cycle, from a dependent add chain)\n\n",
      cycle);
  std::printf("80-bit load (fldt): %.1f cycles; a double's load (fldl): %.1f cycles\n\n",
              x87_load_cycles(cycle, true), x87_load_cycles(cycle, false));
  std::printf("%s\n\n",
              DAWSON_EXTENDED_IS_SOFT ? "Extended: the software form" : "Extended: the x87 unit");
  std::printf("| arguments | steps a call | dawson_cf cycles a step |\n|---|---|---|\n");
  for (const auto& set : sets) {
    double steps = 0;
    for (const double x : set.pool.x) steps += last_convergent_index(x) - 2;
    steps /= static_cast<double>(set.pool.x.size());
    const double ns = collector.ns_per_call[std::string("dawson_cf / ") + set.name];
    std::printf("| %s | %.1f | %.1f |\n", set.name, steps, ns / cycle / steps);
  }
  return 0;
}
