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

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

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

TEST(Accuracy, ReferenceWithinItsStatedErrorOnEachRange) {
  struct Bound {
    double lo, hi;
    long double error;
  };
  // The accuracy measured on 10^6 random arguments per range (docs/accuracy.md): a few 1e-19
  // below 1e-3, 1.3e-18 up to 1, 5.7e-18 up to 4, 1.2e-17 from 4 to 7.5, 2.9e-18 from 7.5 to
  // 20 and 7e-19 beyond. The grid's points stay below these bounds, tighter where they can.
  const std::vector<Bound> bounds{
      {0, 1e-3, 5e-19L},  {1e-3, 1.01, 1.5e-18L}, {1.01, 4, 6e-18L},
      {4, 7.5, 1.2e-17L}, {7.5, 12, 3e-18L},      {12, INFINITY, 1e-18L},
  };
  for (const auto& b : bounds) {
    const Worst w = worst_error(reference_at, b.lo, b.hi);
    EXPECT_LT(w.error, b.error) << "range " << b.lo << " to " << b.hi << ": worst at " << w.x;
  }
}

TEST(Accuracy, ApproximationsReachTheirDocumentedLargestErrorWhereDocumented) {
  struct Documented {
    int n;
    double error;  // largest relative error over the real line, three digits
    double near;   // where it is reached
  };
  const std::vector<Documented> table{
      {1, 4.56e-2, 0.58}, {2, 5.19e-3, 1.07}, {3, 6.94e-4, 1.33},
      {4, 9.02e-5, 1.53}, {5, 1.01e-5, 1.78},
  };
  for (const auto& d : table) {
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
