// SPDX-License-Identifier: MIT
// Accuracy report: the relative error of every evaluator against the true F(x), over ranges of
// |x|, on a dense sample: the points of tests/data/truth.csv (a grid, the powers of ten and named
// points) and seeded random arguments in every range. For the reference value it also reports the
// largest error in units of its 17th printed digit and how often those 17 digits are the
// correctly rounded digits of F(x). Writes a CSV of the grid's errors for 0 <= x <= 12 for
// plotting.
//
// Uniform samples rarely meet the reference's worst arguments: those whose loop runs far longer
// than their neighbours' (at x = 8.036 83 steps where 23 to 29 are usual), each step adding its
// roundings. So each range is also scanned by step count alone, cheaply, and the arguments with
// the most steps beyond the median of their neighbourhood are measured as well.
//
// The true values come from MPFR at 256 bits by two formulas that are not McCabe's continued
// fraction: F(x) = exp(-x²)·Σ x^(2n+1)/(n!·(2n+1)) (all terms positive, no cancellation) for
// |x| < 16, and the asymptotic series F(x) = 1/(2x)·Σ (2k−1)!!/(2x²)^k beyond, whose smallest
// term there is below 1e-110. Before anything is reported, they are checked against the mpmath
// values of truth.csv at every point of that file.
//
// Usage: accuracy TRUTH.csv [PLOT.csv] [--samples N] [--scan M]   (defaults: N = 100000 random
// arguments per range measured, M = 10000000 scanned by step count; the output depends on nothing
// else)
#include <dawson/dawson.h>
#include <mpfr.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "arguments.h"
#include "data_files.h"
#include "step_count.h"

using namespace dawson_integral;

namespace {

constexpr mpfr_prec_t precision = 256;
constexpr double series_limit = 16;
constexpr std::uint64_t seed = 20261222;
constexpr long long default_samples = 100000;
constexpr long long default_scan = 10000000;
// Of the scanned arguments, this many per range with the most steps beyond their neighbours'.
constexpr std::size_t slow_kept = 1000;
// Neighbourhoods for the median step count: |x| in bins of 1/16 (linear ranges) or of a quarter
// of a binary order of magnitude (logarithmic ones).
constexpr double linear_bins_per_unit = 16, log_bins_per_octave = 4;
// Slow stoppers that longer scans (10^7 to 3·10^7 draws a range) found, with larger errors than
// the default scan meets: kept with the slow stoppers of their ranges in every run.
const double long_scan_finds[] = {0x1.b8dcab6e4795ep+2, -0x1.0116a9b565445p+3,
                                  -0x1.011998b00f759p+13, -0x1.ffe8fe8f37671p-1};
// The two computations of F must agree this closely at every point of truth.csv.
constexpr double cross_check_tolerance = 1e-35;

// A set of arguments: lo <= |x| < hi, drawn uniformly or log-uniformly, both signs.
struct Range {
  const char* name;
  double lo, hi;
  bool logarithmic;
};

const std::vector<Range> ranges{
    {"below 1e-3", 0x1p-1074, 1e-3, true},
    {"1e-3 to 1", 1e-3, 1, false},
    {"1 to 4", 1, 4, false},
    {"4 to 7.5", 4, 7.5, false},
    {"7.5 to 20", 7.5, 20, false},
    {"beyond 20", 20, 0x1.fffffffffffffp+1023, true},
};
// Two more samples for the reference's printed digits: the everyday range and the band where the
// continued fraction takes the most steps.
const std::vector<Range> digit_ranges{
    {"0 to 10", 0, 10, false},
    {"5.5 to 6.5", 5.5, 6.5, false},
};

constexpr int evaluators = 6;
const char* const names[evaluators] = {"dawson_cf", "dawson_f1", "dawson_f2",
                                       "dawson_f3", "dawson_f4", "dawson_f5"};

long double evaluate(int e, double x) {
  switch (e) {
    case 0:
      return dawson_cf(static_cast<Extended>(x));
    case 1:
      return static_cast<long double>(dawson_f1(x));
    case 2:
      return static_cast<long double>(dawson_f2(x));
    case 3:
      return static_cast<long double>(dawson_f3(x));
    case 4:
      return static_cast<long double>(dawson_f4(x));
    default:
      return static_cast<long double>(dawson_f5(x));
  }
}

struct Mp {
  mpfr_t v;
  Mp() { mpfr_init2(v, precision); }
  ~Mp() { mpfr_clear(v); }
  Mp(const Mp&) = delete;
  Mp& operator=(const Mp&) = delete;
};

// F(x) for x > 0 into f.
void true_dawson(mpfr_t f, double x) {
  Mp xx, y, term, part;
  mpfr_set_d(xx.v, x, MPFR_RNDN);
  mpfr_sqr(y.v, xx.v, MPFR_RNDN);
  if (x < series_limit) {
    // Σ tₙ/(2n+1) with t₀ = x, tₙ₊₁ = tₙ·x²/(n+1); stop once the terms fall and are negligible.
    mpfr_set(term.v, xx.v, MPFR_RNDN);
    mpfr_set_zero(f, 1);
    for (unsigned long n = 0;; ++n) {
      mpfr_div_ui(part.v, term.v, 2 * n + 1, MPFR_RNDN);
      mpfr_add(f, f, part.v, MPFR_RNDN);
      if (static_cast<double>(n) > mpfr_get_d(y.v, MPFR_RNDN) &&
          mpfr_get_exp(part.v) < mpfr_get_exp(f) - static_cast<mpfr_exp_t>(precision) - 8)
        break;
      mpfr_mul(term.v, term.v, y.v, MPFR_RNDN);
      mpfr_div_ui(term.v, term.v, n + 1, MPFR_RNDN);
    }
    mpfr_neg(part.v, y.v, MPFR_RNDN);
    mpfr_exp(part.v, part.v, MPFR_RNDN);
    mpfr_mul(f, f, part.v, MPFR_RNDN);
  } else {
    // Σ uₖ with u₀ = 1, uₖ = uₖ₋₁·(2k−1)/(2x²), until negligible (long before the terms grow).
    Mp two_y;
    mpfr_mul_2ui(two_y.v, y.v, 1, MPFR_RNDN);
    mpfr_set_ui(term.v, 1, MPFR_RNDN);
    mpfr_set_ui(f, 1, MPFR_RNDN);
    for (unsigned long k = 1;; ++k) {
      mpfr_mul_ui(term.v, term.v, 2 * k - 1, MPFR_RNDN);
      mpfr_div(term.v, term.v, two_y.v, MPFR_RNDN);
      mpfr_add(f, f, term.v, MPFR_RNDN);
      if (mpfr_get_exp(term.v) < -static_cast<mpfr_exp_t>(precision) - 8) break;
    }
    mpfr_div(f, f, xx.v, MPFR_RNDN);
    mpfr_div_2ui(f, f, 1, MPFR_RNDN);
  }
}

// The 17 significant digits of v, correctly rounded, and the decimal exponent of the first.
struct Digits17 {
  std::string digits;
  long exponent;
};

Digits17 digits17(const mpfr_t v) {
  char text[32];
  mpfr_exp_t e = 0;
  mpfr_get_str(text, &e, 10, 17, v, MPFR_RNDN);
  const char* d = text[0] == '-' ? text + 1 : text;
  return {d, static_cast<long>(e) - 1};
}

// What one argument gives: each evaluator's relative error, and for the reference its error in
// units of the 17th digit and whether its 17 digits are those of F.
struct Result {
  double x;
  double error[evaluators];
  double units17;
  bool correctly_rounded;
};

Result measure(double x) {
  Result r{x, {}, 0, true};
  if (x == 0) return r;  // every evaluator gives zero, exactly F(0)
  Mp f, computed, difference;
  true_dawson(f.v, std::fabs(x));
  if (x < 0) mpfr_neg(f.v, f.v, MPFR_RNDN);
  for (int e = 0; e < evaluators; ++e) {
    mpfr_set_ld(computed.v, evaluate(e, x), MPFR_RNDN);  // exact
    mpfr_sub(difference.v, computed.v, f.v, MPFR_RNDN);
    mpfr_div(difference.v, difference.v, f.v, MPFR_RNDN);
    r.error[e] = std::fabs(mpfr_get_d(difference.v, MPFR_RNDN));
  }
  mpfr_set_ld(computed.v, dawson_cf(static_cast<Extended>(x)), MPFR_RNDN);
  const Digits17 truth = digits17(f.v), printed = digits17(computed.v);
  r.correctly_rounded = truth.digits == printed.digits && truth.exponent == printed.exponent;
  mpfr_sub(difference.v, computed.v, f.v, MPFR_RNDN);
  mpfr_abs(difference.v, difference.v, MPFR_RNDN);
  Mp unit;
  mpfr_set_si(unit.v, 10, MPFR_RNDN);
  mpfr_pow_si(unit.v, unit.v, truth.exponent - 16, MPFR_RNDN);
  mpfr_div(difference.v, difference.v, unit.v, MPFR_RNDN);
  r.units17 = mpfr_get_d(difference.v, MPFR_RNDN);
  return r;
}

// The i-th random argument of a range, from its own generator state.
double random_argument(const Range& range, std::size_t range_index, long long i) {
  SplitMix64 g{seed + 0x1000000000ull * range_index + static_cast<std::uint64_t>(i)};
  g.next();
  double m;
  if (range.logarithmic) {
    m = std::exp(std::log(range.lo) + (std::log(range.hi) - std::log(range.lo)) * g.unit());
  } else {
    m = g.uniform(range.lo, range.hi);
  }
  m = std::clamp(m, range.lo, std::nextafter(range.hi, 0.0));
  return g.sign() * m;
}

// f(i) for i = 0 … n − 1 on every core, in blocks.
template <typename F>
void parallel_for(std::size_t n, F f) {
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(256)) < n;)
      for (std::size_t j = i; j < std::min(n, i + 256); ++j) f(j);
  };
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency()); ++t)
    threads.emplace_back(work);
  for (auto& t : threads) t.join();
}

double random_argument(const Range& range, std::size_t range_index, long long i);

// A slow stopper: an argument, its step count and the median count of its neighbourhood.
struct SlowStopper {
  double x;
  int steps, typical;
};

// The `slow_kept` arguments of `scan` seeded ones (a generator stream of their own) whose step
// counts exceed their neighbourhood's median the most; ties go to the earlier argument.
std::vector<SlowStopper> slow_stoppers(const Range& range, std::size_t range_index,
                                       long long scan) {
  struct Scanned {
    double x;
    int steps, typical;
    long bin;
    std::size_t index;
  };
  std::vector<Scanned> all(static_cast<std::size_t>(scan));
  parallel_for(all.size(), [&](std::size_t i) {
    const double x = random_argument(range, range_index + 100, static_cast<long long>(i));
    const double m = std::fabs(x);
    const double bin = range.logarithmic ? std::floor(std::log2(m) * log_bins_per_octave)
                                         : std::floor(m * linear_bins_per_unit);
    all[i] = {x, last_convergent_index(x), 0, static_cast<long>(bin), i};
  });
  std::sort(all.begin(), all.end(), [](const Scanned& a, const Scanned& b) {
    return a.bin != b.bin ? a.bin < b.bin : a.index < b.index;
  });
  std::vector<int> counts;
  for (std::size_t begin = 0, end; begin < all.size(); begin = end) {
    counts.clear();
    for (end = begin; end < all.size() && all[end].bin == all[begin].bin; ++end)
      counts.push_back(all[end].steps);
    const auto middle = counts.begin() + static_cast<long>(counts.size() / 2);
    std::nth_element(counts.begin(), middle, counts.end());
    for (std::size_t i = begin; i < end; ++i) all[i].typical = *middle;
  }
  const std::size_t kept = std::min(all.size(), slow_kept);
  std::partial_sort(all.begin(), all.begin() + static_cast<long>(kept), all.end(),
                    [](const Scanned& a, const Scanned& b) {
                      const int excess_a = a.steps - a.typical, excess_b = b.steps - b.typical;
                      return excess_a != excess_b ? excess_a > excess_b : a.index < b.index;
                    });
  std::vector<SlowStopper> slowest;
  for (std::size_t i = 0; i < kept; ++i)
    slowest.push_back({all[i].x, all[i].steps, all[i].typical});
  for (const double x : long_scan_finds) {
    const double m = std::fabs(x);
    if (m < range.lo || m >= range.hi) continue;
    const long bin =
        static_cast<long>(range.logarithmic ? std::floor(std::log2(m) * log_bins_per_octave)
                                            : std::floor(m * linear_bins_per_unit));
    int typical = 0;
    for (const auto& s : all)
      if (s.bin == bin) typical = s.typical;
    slowest.push_back({x, last_convergent_index(x), typical});
  }
  return slowest;
}

// measure() on every argument, in parallel; the results in the arguments' order.
std::vector<Result> measure_all(const std::vector<double>& xs) {
  std::vector<Result> results(xs.size());
  parallel_for(xs.size(), [&](std::size_t i) { results[i] = measure(xs[i]); });
  return results;
}

std::vector<double> sample(const Range& range, std::size_t range_index,
                           const std::vector<TruePoint>& truth, long long samples) {
  std::vector<double> xs;
  for (const auto& p : truth)
    if (std::fabs(p.x) >= range.lo && std::fabs(p.x) < range.hi) xs.push_back(p.x);
  for (long long i = 0; i < samples; ++i) xs.push_back(random_argument(range, range_index, i));
  return xs;
}

// Stops the report if MPFR's F and mpmath's disagree anywhere in truth.csv; returns the largest
// relative disagreement.
double cross_check(const std::vector<TruePoint>& truth, const std::vector<std::string>& text) {
  double worst = 0;
  Mp f, g;
  for (std::size_t i = 0; i < truth.size(); ++i) {
    const double x = truth[i].x;
    if (x == 0) continue;
    true_dawson(f.v, std::fabs(x));
    if (x < 0) mpfr_neg(f.v, f.v, MPFR_RNDN);
    mpfr_set_str(g.v, text[i].c_str(), 10, MPFR_RNDN);
    mpfr_sub(g.v, g.v, f.v, MPFR_RNDN);
    mpfr_div(g.v, g.v, f.v, MPFR_RNDN);
    const double d = std::fabs(mpfr_get_d(g.v, MPFR_RNDN));
    if (!(d <= cross_check_tolerance)) {
      std::fprintf(stderr, "accuracy: MPFR and mpmath disagree at %a by %g\n", x, d);
      std::exit(1);
    }
    worst = std::max(worst, d);
  }
  return worst;
}

}  // namespace

int main(int argc, char** argv) {
  const char* truth_path = nullptr;
  const char* plot_path = nullptr;
  long long samples = default_samples, scan = default_scan;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--samples") == 0 && i + 1 < argc) {
      samples = std::atoll(argv[++i]);
    } else if (std::strcmp(argv[i], "--scan") == 0 && i + 1 < argc) {
      scan = std::atoll(argv[++i]);
    } else if (!truth_path) {
      truth_path = argv[i];
    } else {
      plot_path = argv[i];
    }
  }
  if (!truth_path || samples < 0 || scan < 0) {
    std::fprintf(stderr, "usage: accuracy TRUTH.csv [PLOT.csv] [--samples N] [--scan M]\n");
    return 2;
  }
  // The step counter must count as the emulation does.
  const std::string truth_file = truth_path;
  const std::string expected_path =
      truth_file.substr(0, truth_file.find_last_of('/') + 1) + "expected.csv";
  for (const auto& row : read_expected(expected_path)) {
    if (std::isfinite(row.x) && std::fabs(row.x) < 1e20 &&
        last_convergent_index(row.x) != row.last_index) {
      std::fprintf(stderr, "accuracy: step counter disagrees with %s at %a\n",
                   expected_path.c_str(), row.x);
      return 1;
    }
  }
  const auto truth = read_truth(truth_path);
  std::vector<std::string> truth_text;  // the 40-digit values as written
  for (const auto& line : data_lines(truth_path)) {
    const std::size_t a = line.find(' ') + 1;
    truth_text.push_back(line.substr(a, line.find(' ', a) - a));
  }
  const double agreement = cross_check(truth, truth_text);

  std::printf("Accuracy of the evaluators against the true F(x), per range of |x|.\n\n");
  std::printf(
      "Sample of each range: the points of tests/data/truth.csv in it (x = k/256 up to 20, the\n"
      "powers of ten, named points) and %lld seeded random arguments (SplitMix64 seed %llu;\n"
      "uniform in the bounded ranges, log-uniform below 1e-3 and beyond 20), both signs; and\n"
      "the %zu slow stoppers of %lld arguments scanned by step count (those whose loops run the\n"
      "most steps beyond the median of their neighbours, |x| in bins of 1/%g or 1/%g octave),\n"
      "with four slow stoppers that scans of 10^7 to 3*10^7 draws a range found:\n"
      "%a, %a,\n%a and %a.\n"
      "True F(x): MPFR at %d bits, by the power series of exp(x^2) integrated below |x| = %g\n"
      "and the asymptotic series beyond; it agrees with the mpmath values of truth.csv to %.1e.\n"
      "Made by build/verify/accuracy.\n\n",
      samples, static_cast<unsigned long long>(seed), slow_kept, scan, linear_bins_per_unit,
      log_bins_per_octave, long_scan_finds[0], long_scan_finds[1], long_scan_finds[2],
      long_scan_finds[3], static_cast<int>(precision), series_limit, agreement);

  std::vector<std::vector<Result>> per_range, slow_per_range;
  std::vector<std::vector<SlowStopper>> slow;
  for (std::size_t r = 0; r < ranges.size(); ++r) {
    slow.push_back(slow_stoppers(ranges[r], r, scan));
    std::vector<double> slow_x;
    for (const auto& s : slow.back()) slow_x.push_back(s.x);
    slow_per_range.push_back(measure_all(slow_x));
    per_range.push_back(measure_all(sample(ranges[r], r, truth, samples)));
  }

  std::printf("Largest relative error |computed/F - 1|, and where (x):\n\n| evaluator |");
  for (const auto& r : ranges) std::printf(" %s |", r.name);
  std::printf("\n|---|");
  for (std::size_t i = 0; i < ranges.size(); ++i) std::printf("---|");
  std::printf("\n");
  for (int e = 0; e < evaluators; ++e) {
    std::printf("| %s |", names[e]);
    for (std::size_t range = 0; range < ranges.size(); ++range) {
      const Result* worst = &per_range[range].front();
      for (const auto* results : {&per_range[range], &slow_per_range[range]})
        for (const auto& r : *results)
          if (r.error[e] > worst->error[e]) worst = &r;
      std::printf(" %.3g (%.10g) |", worst->error[e], worst->x);
    }
    std::printf("\n");
  }

  std::printf(
      "\nThe slow stoppers alone: the reference value's largest relative error among them, its\n"
      "argument, its steps (index of the last convergent) and the median of its neighbours':\n\n"
      "| range of \\|x\\| | largest error | x | steps | neighbours' median |\n"
      "|---|---|---|---|---|\n");
  for (std::size_t r = 0; r < ranges.size(); ++r) {
    if (slow[r].empty()) continue;
    std::size_t worst = 0;
    for (std::size_t i = 0; i < slow[r].size(); ++i)
      if (slow_per_range[r][i].error[0] > slow_per_range[r][worst].error[0]) worst = i;
    std::printf("| %s | %.3g | %.17g | %d | %d |\n", ranges[r].name,
                slow_per_range[r][worst].error[0], slow[r][worst].x, slow[r][worst].steps,
                slow[r][worst].typical);
  }

  std::printf(
      "\nThe reference value's 17 printed digits: the largest error in units of the 17th digit\n"
      "(slow stoppers included), and the share of the sample's arguments (slow stoppers left\n"
      "out) whose 17 digits are the correctly rounded digits of F(x):\n\n"
      "| range of \\|x\\| | arguments | largest error, units of the 17th digit (x) | correctly "
      "rounded |\n|---|---|---|---|\n");
  auto digit_row = [](const Range& range, const std::vector<Result>& results,
                      const std::vector<Result>& slow_results) {
    const Result* worst = &results.front();
    std::size_t correct = 0;
    for (const auto& r : results) {
      if (r.units17 > worst->units17) worst = &r;
      correct += r.correctly_rounded;
    }
    for (const auto& r : slow_results)
      if (r.units17 > worst->units17) worst = &r;
    std::printf("| %s | %zu | %.2f (%.17g) | %.2f%% |\n", range.name, results.size(),
                worst->units17, worst->x,
                100.0 * static_cast<double>(correct) / static_cast<double>(results.size()));
  };
  for (std::size_t r = 0; r < ranges.size(); ++r)
    digit_row(ranges[r], per_range[r], slow_per_range[r]);
  for (std::size_t r = 0; r < digit_ranges.size(); ++r)
    digit_row(digit_ranges[r],
              measure_all(sample(digit_ranges[r], ranges.size() + r, truth, samples)), {});

  if (plot_path) {
    FILE* plot = std::fopen(plot_path, "w");
    if (!plot) return 1;
    std::fprintf(plot, "# Relative errors against F(x) on the grid of tests/data/truth.csv,\n");
    std::fprintf(plot, "# made by build/verify/accuracy\n# x cf f1 f2 f3 f4 f5\n");
    std::vector<double> grid;
    for (const auto& p : truth)
      if (p.x >= 0 && p.x <= 12) grid.push_back(p.x);
    for (const auto& r : measure_all(grid)) {
      std::fprintf(plot, "%.17g", r.x);
      for (int e = 0; e < evaluators; ++e) std::fprintf(plot, " %.6e", r.error[e]);
      std::fprintf(plot, "\n");
    }
    std::fclose(plot);
  }
  return 0;
}
