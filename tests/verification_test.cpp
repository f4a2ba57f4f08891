// SPDX-License-Identifier: MIT
// The evaluators against committed, independently made data: bit patterns from an MPFR emulation
// of the operation sequences (tests/data/expected.csv, tools/make_expected), and true values from
// mpmath by other formulas (tests/data/truth.csv, tools/make_truth.py). Each file's header says
// how it was made. Bits are compared, not printed digits: 17 digits hide most faults in the last
// bits of the reference value.
#include <dawson/dawson.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "data_files.h"
#include "extended_support.h"
#include "support/bits.h"

using namespace dawson_integral;

namespace {

const std::vector<ExpectedRow>& expected() {
  static const auto rows = read_expected(DAWSON_DATA_DIR "/expected.csv");
  return rows;
}

const std::vector<TruePoint>& truth() {
  static const auto points = read_truth(DAWSON_DATA_DIR "/truth.csv");
  return points;
}

using Approximation = double (*)(double);
const Approximation approximation[6] = {nullptr,   dawson_f1, dawson_f2,
                                        dawson_f3, dawson_f4, dawson_f5};

TEST(ExpectedBits, TableReachesTheHardPaths) {
  const auto& rows = expected();
  ASSERT_GT(rows.size(), 4000u);
  std::size_t at_bound = 0, overflowing = 0, subnormal = 0, longest = 0;
  for (const auto& r : rows) {
    at_bound += r.last_index == 100 && std::fabs(r.x) < 7;
    overflowing += std::fabs(r.x) > 1e25 && std::isfinite(r.x);
    subnormal += r.x != 0 && std::fabs(r.x) < 0x1p-1022;
    longest += r.last_index > 90;
  }
  EXPECT_GE(at_bound, 6u) << "no argument runs the loop to its bound";
  EXPECT_GE(overflowing, 100u);
  EXPECT_GE(subnormal, 100u);
  EXPECT_GE(longest, 10u);
}

TEST(ExpectedBits, ContinuedFractionMatchesTheEmulation) {
  int failures = 0;
  for (const auto& r : expected()) {
    const long double got = reference_at(r.x);
    if (!same_value(got, r.cf) && failures++ < 20)
      ADD_FAILURE() << "dawson_cf(" << r.x << ")" << [&] {
        char text[160];
        std::snprintf(text, sizeof text, " x=%a: got %La, expected %La", r.x, got, r.cf);
        return std::string(text);
      }();
  }
  EXPECT_EQ(failures, 0);
}

TEST(ExpectedBits, ApproximationsMatchTheEmulation) {
  int failures = 0;
  for (const auto& r : expected()) {
    for (int n = 1; n <= 5; ++n) {
      const double got = approximation[n](r.x);
      if (!same_bits(got, r.f[n]) && failures++ < 20) {
        char text[160];
        std::snprintf(text, sizeof text, "dawson_f%d(%a): got %a, expected %a", n, r.x, got,
                      r.f[n]);
        ADD_FAILURE() << text;
      }
    }
  }
  EXPECT_EQ(failures, 0);
}

// Largest relative error of an evaluator over the truth points with lo <= |x| < hi.
struct Worst {
  long double error = 0;
  double x = 0;
};

template <typename Evaluate>
Worst worst_error(Evaluate evaluate, double lo, double hi) {
  Worst w;
  for (const auto& p : truth()) {
    const double m = std::fabs(p.x);
    if (m < lo || m >= hi || p.F == 0) continue;
    const long double error = std::fabs(static_cast<long double>(evaluate(p.x)) / p.F - 1);
    if (error > w.error) w = {error, p.x};
  }
  return w;
}

// The figures the texts state, as the accuracy tool measured them on seeded samples that include
// every point of the truth file: no point may exceed its range's figure beyond the figure's own
// rounding to three digits and the two roundings to long double here (of F and of the quotient,
// 2^-64 each, relative).
constexpr double long_double_roundings = 0x1p-63;
const AccuracyFigures& figures() {
  static const auto table = read_accuracy(DAWSON_DOCS_DIR "/accuracy.md");
  return table;
}
constexpr double printed_rounding = 1.006;

TEST(Accuracy, ReferenceWithinTheMeasuredFigureOfEachRange) {
  const std::vector<std::pair<double, double>> ranges{{0, 1e-3}, {1e-3, 1}, {1, 4},
                                                      {4, 7.5},  {7.5, 20}, {20, INFINITY}};
  ASSERT_EQ(figures().largest.size(), 6u);
  for (std::size_t r = 0; r < ranges.size(); ++r) {
    const auto [lo, hi] = ranges[r];
    const double figure = figures().in("dawson_cf", r);
    ASSERT_GT(figure, 0) << "no figure for range " << r << " in docs/accuracy.md";
    const Worst w = worst_error(reference_at, lo, hi);
    EXPECT_LT(w.error, figure * printed_rounding + long_double_roundings)
        << "range " << lo << " to " << hi << ": worst at " << w.x;
  }
}

TEST(Accuracy, ApproximationsReachTheirDocumentedLargestErrorWhereDocumented) {
  struct Documented {
    int n;
    double error;  // largest relative error over the real line, three digits
    double near;   // where it is reached
  };
  auto largest = [](int n) { return figures().over_all("dawson_f" + std::to_string(n)); };
  const std::vector<Documented> table{
      {1, largest(1), 0.58}, {2, largest(2), 1.07}, {3, largest(3), 1.33},
      {4, largest(4), 1.53}, {5, largest(5), 1.78},
  };
  for (const auto& d : table) {
    ASSERT_GT(d.error, 0) << "no figure for order " << d.n << " in docs/accuracy.md";
    const Worst w = worst_error(approximation[d.n], 0, INFINITY);
    const auto error = static_cast<double>(w.error);
    EXPECT_LT(error, d.error * 1.005) << "order " << d.n;
    EXPECT_GT(error, d.error * 0.99) << "order " << d.n;
    // Equal extremes at x and -x; within 1% the largest may sit at a neighbouring extreme.
    const Worst near = worst_error(approximation[d.n], std::fabs(d.near) - 0.03, d.near + 0.03);
    EXPECT_GT(static_cast<double>(near.error), d.error * 0.99)
        << "order " << d.n << ": largest error near " << d.near << " is " << near.error;
  }
}

}  // namespace
