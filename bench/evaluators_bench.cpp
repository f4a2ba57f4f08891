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
// Usage: evaluators_bench [--csv=FILE] [Google Benchmark flags]
#include <benchmark/benchmark.h>
#include <dawson/dawson.h>
#include <dawson/soft_extended.h>
#include <gsl/gsl_errno.h>
#include <gsl/gsl_sf_dawson.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "correctly_rounded.h"
#include "data_files.h"
#include "extended_support.h"
#include "step_count.h"

using namespace dawson_integral;

extern "C" double dawson(double x);  // libcerf (its header needs C99 complex types)

namespace {

struct Evaluator {
  const char* name;
  double (*f)(double);
  void (*run)(benchmark::State&, const std::vector<double>&);
};

// Calls f on every argument of the set, each result kept; f is a template argument, so the call is
// direct, as in a user's program.
template <double (*f)(double)>
void run(benchmark::State& state, const std::vector<double>& xs) {
  for (auto _ : state)
    for (const double x : xs) benchmark::DoNotOptimize(f(x));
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

// The x87 unit at 53 bits while f runs on the set (what -mpc64 and MSVC's runtime leave): the
// guard then loads its own control word and the caller's again at every call.
template <double (*f)(double)>
void run_from_53_bits(benchmark::State& state, const std::vector<double>& xs) {
#if defined(__x86_64__) || defined(__i386__)
  std::uint16_t found = 0;
  __asm__ __volatile__("fnstcw %0" : "=m"(found)::"memory");
  const auto at_53_bits = static_cast<std::uint16_t>((found & ~0x300u) | 0x200u);
  __asm__ __volatile__("fldcw %0" ::"m"(at_53_bits) : "memory");
#endif
  run<f>(state, xs);
#if defined(__x86_64__) || defined(__i386__)
  __asm__ __volatile__("fldcw %0" ::"m"(found) : "memory");
#endif
}

// f(x) once from a caller at 53 bits.
double run_once_from_53_bits(double (*f)(double), double x) {
#if defined(__x86_64__) || defined(__i386__)
  std::uint16_t found = 0;
  __asm__ __volatile__("fnstcw %0" : "=m"(found)::"memory");
  const auto at_53_bits = static_cast<std::uint16_t>((found & ~0x300u) | 0x200u);
  __asm__ __volatile__("fldcw %0" ::"m"(at_53_bits) : "memory");
#endif
  const double value = f(x);
#if defined(__x86_64__) || defined(__i386__)
  __asm__ __volatile__("fldcw %0" ::"m"(found) : "memory");
#endif
  return value;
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
  std::vector<double> x;
};

constexpr std::size_t set_size = 4096;

std::vector<ArgumentSet> argument_sets() {
  std::mt19937_64 random(7);  // fixed seed: the same arguments every run
  std::uniform_real_distribution<double> unit(0, 1);
  ArgumentSet uniform{"uniform 0 to 10", {}}, logarithmic{"log-uniform 1e-10 to 1e10", {}},
      band{"band 5.5 to 6.5", {}};
  for (std::size_t i = 0; i < set_size; ++i) {
    uniform.x.push_back(10 * unit(random));
    logarithmic.x.push_back(std::pow(10.0, -10 + 20 * unit(random)));
    band.x.push_back(5.5 + unit(random));
  }
  return {uniform, logarithmic, band};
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

}  // namespace

int main(int argc, char** argv) {
  gsl_set_error_handler_off();  // GSL would abort the process on some arguments otherwise
  std::string csv;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--csv=", 6) == 0) {
      csv = argv[i] + 6;
    } else {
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
  std::vector<const Evaluator*> timed;
  for (const auto& e : evaluators) timed.push_back(&e);
  for (const auto& g : guard_cases) timed.push_back(&g.from_53_bits);
  for (const auto& set : sets) {
    for (const Evaluator* timed_one : timed) {
      const Evaluator& e = *timed_one;
      const std::string name = std::string(e.name) + " / " + set.name;
      benchmark::RegisterBenchmark(name.c_str(),
                                   [&set, &e](benchmark::State& state) { e.run(state, set.x); })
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
      uniform += !detail::dawson_fast_path_decides(10 * unit(random));
      logarithmic += !detail::dawson_fast_path_decides(std::pow(10.0, -10 + 20 * unit(random)));
      band += !detail::dawson_fast_path_decides(5.5 + unit(random));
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
      for (const double x : set.x) {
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
    for (const double x : set.x) steps += last_convergent_index(x) - 2;
    steps /= static_cast<double>(set.x.size());
    const double ns = collector.ns_per_call[std::string("dawson_cf / ") + set.name];
    std::printf("| %s | %.1f | %.1f |\n", set.name, steps, ns / cycle / steps);
  }
  return 0;
}
