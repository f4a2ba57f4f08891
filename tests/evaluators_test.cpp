// SPDX-License-Identifier: MIT
// The evaluators at the points where a fault shows: signs of zero, tiny arguments, odd symmetry,
// accuracy against the true F, the asymptote, and arguments beyond the working ranges.
// True values of F: mpmath 1.2.1 at 60 digits, sqrt(pi)/2·exp(-x²)·erfi(x), cross-checked against
// x·1F1(1; 3/2; -x²) to 50 digits; shown here to 40 digits and read with the C library's strtold.
#include <dawson/dawson.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "data_files.h"
#include "extended_support.h"

using namespace dawson_integral;

namespace {

using Approximation = double (*)(double);

struct Order {
  int n;
  Approximation f;
  double largest_error;  // over the whole real line, as the accuracy tool measured it
};

// The accuracy tool's figures (docs/accuracy.md), three digits; the rounding of the third digit
// allowed for where they serve as bounds.
const AccuracyFigures& figures() {
  static const auto table = read_accuracy(DAWSON_DOCS_DIR "/accuracy.md");
  return table;
}
constexpr double printed_rounding = 1.006;
double measured_largest(int n) { return figures().over_all("dawson_f" + std::to_string(n)); }

const std::vector<Order> orders{
    {1, dawson_f1, measured_largest(1)}, {2, dawson_f2, measured_largest(2)},
    {3, dawson_f3, measured_largest(3)}, {4, dawson_f4, measured_largest(4)},
    {5, dawson_f5, measured_largest(5)},
};

constexpr double inf = std::numeric_limits<double>::infinity();

std::string hex(long double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%La", v);
  return text;
}

bool same_bits(long double a, long double b) { return same_value(a, b); }

bool same_bits(double a, double b) { return bits_of(a) == bits_of(b); }

// One unit in the last place of an Extended value of v's size.
long double ulp(long double v) {
  int e = 0;
  std::frexp(v, &e);
  return std::ldexp(1.0L, e - 64);
}

double ulp(double v) {
  const double m = std::fabs(v);
  return std::nextafter(m, inf) - m;
}

struct TrueValue {
  double x;
  const char* F;  // 40 digits
};

const std::vector<TrueValue> true_values{
    {0.1, "0.09933599239785286659061871238400917148807"},
    {0.5, "0.4244363835020222959340423524896695710964"},
    {1.0, "0.538079506912768419136387420407556754792"},
    {1.44, "0.4452867409587831096466615244747841169181"},
    {1.78, "0.3517801580322868467034428061626274119747"},
    {0.58, "0.4658643551459371968116729698051759384457"},
    {2.0, "0.3013403889237919660346644392864226952119"},
    {3.0, "0.1782710306105582873425994922405126302292"},
    {4.5, "0.1140886102268249801604070363433653507119"},
    {5.0, "0.1021340744242768354385510070492717462886"},
    {5.75, "0.08833628281447531186215896493312010004489"},
    {6.0, "0.08454268897454385223907092939884307194007"},
    {6.5, "0.07786781898606987138888501076332405008944"},
    {7.0, "0.0721809746582362920277635133097398710978"},
    {10.0, "0.05025384718759852803274841986071548588791"},
    {20.0, "0.02503136792640367194699495234782353186858"},
    {100.0, "0.005000250037509378282727375137642333908163"},
    {1e5, "0.000005000000000250000000037500000009375000003"},
};

long double true_F(const TrueValue& t) { return std::strtold(t.F, nullptr); }

TEST(Zeros, KeepTheirSign) {
  EXPECT_TRUE(same_bits(reference_at(0.0), 0.0L));
  EXPECT_TRUE(same_bits(reference_at(-0.0), -0.0L));
  for (const auto& [n, f, largest] : orders) {
    EXPECT_TRUE(same_bits(f(0.0), 0.0)) << "order " << n;
    EXPECT_TRUE(same_bits(f(-0.0), -0.0)) << "order " << n;
  }
}

// F(x) = x − 2x³/3 + …: below these sizes the correction is under half a unit of x.
TEST(TinyArguments, ReturnTheArgumentItself) {
  for (const double x : {1.5e-10, 1e-10, 3e-77, 1e-160, 0x1p-1022, 0x1.8p-1070, 0x1p-1074}) {
    for (const double s : {x, -x}) {
      EXPECT_TRUE(same_bits(reference_at(s), static_cast<long double>(s)))
          << hex(s) << " -> " << hex(reference_at(s));
    }
  }
  for (const double x : {1e-8, 1e-9, 1e-100, 1e-154, 1e-200, 0x1p-1022, 0x1p-1074}) {
    for (const auto& [n, f, largest] : orders) {
      EXPECT_TRUE(same_bits(f(x), x)) << "order " << n << " at " << hex(x);
      EXPECT_TRUE(same_bits(f(-x), -x)) << "order " << n << " at " << hex(-x);
    }
  }
}

TEST(OddSymmetry, HoldsBitForBit) {
  for (const double x : {0.3, 1.0, 1.78, 3.3, 5.9, 6.1, 12.0, 1e3, 1e10, 1e25, 1e100, 1e300}) {
    EXPECT_TRUE(same_bits(reference_at(-x), -reference_at(x))) << hex(x);
    for (const auto& [n, f, largest] : orders)
      EXPECT_TRUE(same_bits(f(-x), -f(x))) << "order " << n << " at " << hex(x);
  }
}

TEST(ReferenceAccuracy, WithinItsStatedErrorOfTheTrueValue) {
  for (const auto& t : true_values) {
    const long double truth = true_F(t);
    const long double value = reference_at(t.x);
    // Allowing for the roundings of F and of the quotient to long double here.
    EXPECT_LT(std::fabs(value / truth - 1),
              figures().over_all("dawson_cf") * printed_rounding + 0x1p-63)
        << t.x << ": " << hex(value);
  }
}

TEST(ReferenceAccuracy, OneIsWithinTwoUnitsOfThePublishedValue) {
  // Abramowitz and Stegun, table 7.5: F(1) = 0.5380795069; mpmath gives the 40 digits.
  const long double truth = true_F(true_values[2]);
  const long double value = reference_at(1.0);
  EXPECT_NEAR(static_cast<double>(value), 0.5380795069, 1e-10);
  EXPECT_LE(std::fabs(value - truth), 2 * ulp(truth)) << hex(value);
}

TEST(ReferenceAsymptote, HugeArgumentsGiveOneOverTwoX) {
  // F(x) = 1/(2x)·(1 + 1/(2x²) + …): for these x the correction is far below one unit.
  for (const double x : {1e10, 1e25, 1e100, 1e200, 1e300, 1.7e308, 0x1.fffffffffffffp+1023}) {
    // 1/(2x) rounded once to Extended, as the x87 unit (or its software form) divides.
    const long double expected = to_long_double(static_cast<Extended>(0.5) / Extended(x));
    const long double value = reference_at(x);
    EXPECT_LE(std::fabs(value - expected), ulp(expected)) << hex(x) << " -> " << hex(value);
  }
}

TEST(ReferenceBeyondRange, InfinitiesGiveZeroOfTheirSign) {
  EXPECT_TRUE(same_bits(reference_at(inf), 0.0L)) << hex(reference_at(inf));
  EXPECT_TRUE(same_bits(reference_at(-inf), -0.0L)) << hex(reference_at(-inf));
}

TEST(ApproximationAccuracy, BelowEachOrdersLargestError) {
  for (const auto& t : true_values) {
    const long double truth = true_F(t);
    for (const auto& [n, f, largest] : orders) {
      const double error = static_cast<double>(f(t.x) / truth - 1);
      EXPECT_LT(std::fabs(error), largest * printed_rounding) << "order " << n << " at " << t.x;
    }
  }
}

TEST(ApproximationAccuracy, ExtremesSitWhereTheyAreDocumented) {
  struct Extreme {
    Approximation f;
    double x;
    double error;  // documented relative error, signed
  };
  const std::vector<Extreme> extremes{
      {dawson_f5, 1.78, measured_largest(5)},
      {dawson_f1, 0.58, measured_largest(1)},
      {dawson_f1, 1.44, -measured_largest(1)},
  };
  for (const auto& e : extremes) {
    const TrueValue* t = nullptr;
    for (const auto& candidate : true_values)
      if (candidate.x == e.x) t = &candidate;
    ASSERT_NE(t, nullptr);
    const double error = static_cast<double>(e.f(e.x) / true_F(*t) - 1);
    EXPECT_NEAR(error, e.error, 0.01 * std::fabs(e.error)) << "at " << e.x;
  }
}

TEST(ApproximationAsymptote, LargeArgumentsGiveOneOverTwoX) {
  for (const auto& [n, f, largest] : orders) {
    EXPECT_LE(std::fabs(f(1e10) - 5e-11), ulp(5e-11)) << "order " << n;
    // Just inside order 5's range, every order still gives a finite value near 1/(2x).
    const double x = 9.4e25;
    EXPECT_LE(std::fabs(f(x) - 0.5 / x), 4 * ulp(0.5 / x)) << "order " << n;
  }
}

TEST(ApproximationBeyondRange, OverflowingTemporariesGiveOneOverTwoX) {
  for (const double x : {9.5e25, 1e31, 1e40, 1e60, 1e78, 1.4e154, 1e200, 0x1.fffffffffffffp+1023}) {
    for (const auto& [n, f, largest] : orders) {
      EXPECT_LE(std::fabs(f(x) - 0.5 / x), 4 * ulp(0.5 / x))
          << "order " << n << " at " << hex(x) << " -> " << hex(f(x));
      EXPECT_TRUE(same_bits(f(-x), -f(x))) << "order " << n << " at " << hex(x);
    }
  }
  for (const auto& [n, f, largest] : orders) {
    EXPECT_TRUE(same_bits(f(inf), 0.0)) << "order " << n;
    EXPECT_TRUE(same_bits(f(-inf), -0.0)) << "order " << n;
    EXPECT_TRUE(std::isnan(f(std::numeric_limits<double>::quiet_NaN()))) << "order " << n;
  }
}

// A NaN argument propagates through every operation as IEEE 754 and the x87 unit define it: the
// result is the argument made quiet, its sign and payload kept, whichever form Extended takes.
TEST(NaNArguments, ComeBackQuietWithSignAndPayloadKept) {
  constexpr std::uint64_t exponent_bits = std::uint64_t{0x7FF} << 52,
                          quiet_bit = std::uint64_t{1} << 51;
  for (const std::uint64_t payload :
       {std::uint64_t{1}, std::uint64_t{0x5555}, std::uint64_t{1} << 50}) {
    for (const std::uint64_t sign : {std::uint64_t{0}, std::uint64_t{1} << 63}) {
      for (const std::uint64_t quiet : {std::uint64_t{0}, quiet_bit}) {
        const double x = double_with_bits(sign | exponent_bits | quiet | payload);
        const double expected = double_with_bits(sign | exponent_bits | quiet_bit | payload);
        const double reference = static_cast<double>(dawson_cf(x));
        EXPECT_TRUE(same_bits(reference, expected))
            << hex(x) << " -> " << std::hex << bits_of(reference);
        // Also by way of long double, as callers that keep the 80-bit result get it.
        const double through_long_double = static_cast<double>(reference_at(x));
        EXPECT_TRUE(same_bits(through_long_double, expected))
            << hex(x) << " -> long double -> " << std::hex << bits_of(through_long_double);
        for (const auto& [n, f, largest] : orders)
          EXPECT_TRUE(same_bits(f(x), expected))
              << "order " << n << " at " << std::hex << bits_of(x);
      }
    }
  }
}

}  // namespace

namespace {

// The x87 control word decides how every Extended operation rounds: precision control must be
// 64 bits (bits 8-9 set) and rounding to nearest (bits 10-11 clear). Linux starts processes so;
// on Windows it is MinGW's start-up code that sets it, which this checks rather than trusts.
#if defined(__x86_64__) || defined(__i386__)
TEST(FloatingPointEnvironment, X87RoundsToNearestAtSixtyFourBits) {
  unsigned short control = 0;
  __asm__ volatile("fnstcw %0" : "=m"(control));
  EXPECT_EQ(control & 0x300, 0x300) << "control word " << std::hex << control;
  EXPECT_EQ(control & 0xC00, 0) << "control word " << std::hex << control;
}
#endif

}  // namespace
