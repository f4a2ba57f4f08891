// SPDX-License-Identifier: MIT
// The accurate path of the complex Dawson integral against Arb's certified roundings
// (tools/cdawson_reference.h: balls at precisions raised until both ends of each part's ball round
// alike, neither on a midpoint). Hand-picked points of every region and method switch,
// points beside the zero curves of each part found by bisection, and a seeded random sweep
// (DAWSON_COMPLEX_SWEEP=<count> for a longer one).
#include "../src/dawson/complex_accurate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "../src/dawson/complex_core.h"
#include "cdawson_reference.h"
#include "complex_test_points.h"
#include "support/bits.h"

namespace {

using dawson_integral::detail::cdawson_accurate_up_to;
using dawson_integral::detail::ComplexParts;
using dawson_integral::detail::Format;
using dawson_integral::detail::kDoubleFormat;
using dawson_integral::detail::kFloatFormat;

using complex_test_points::kPoints;
using complex_test_points::Point;
using complex_test_points::sweep_points;
using dawson_integral::reference::part_estimate;

// Both parts certified; false if the reference could not decide them.
bool reference(double x, double y, Format format, ComplexParts& out) {
  dawson_integral::reference::Detail detail;
  out = dawson_integral::reference::cdawson(x, y, format, &detail);
  return detail.decided;
}

void expect_point(double x, double y, Format format) {
  ComplexParts want;
  ASSERT_TRUE(reference(x, y, format, want)) << hex(x) << " " << hex(y);
  // Decided within the limit: no EDOM.
  int used = 0;
  const ComplexParts got = cdawson_accurate_up_to(
      x, y, format, 128, dawson_integral::detail::kComplexAccurateLimit, &used);
  EXPECT_NE(used, 0) << "undecided at " << hex(x) << " + i " << hex(y);
  EXPECT_EQ(bits(got.re), bits(want.re))
      << "Re at " << hex(x) << " + i " << hex(y) << ": " << hex(got.re) << " vs " << hex(want.re);
  EXPECT_EQ(bits(got.im), bits(want.im))
      << "Im at " << hex(x) << " + i " << hex(y) << ": " << hex(got.im) << " vs " << hex(want.im);
}

TEST(ComplexAccurate, HandPickedPointsDouble) {
  for (const Point& p : kPoints) expect_point(p.x, p.y, kDoubleFormat);
}

TEST(ComplexAccurate, HandPickedPointsFloat) {
  for (const Point& p : kPoints) {
    const auto x = static_cast<double>(static_cast<float>(p.x));
    const auto y = static_cast<double>(static_cast<float>(p.y));
    if (y > 0 && std::isfinite(x) && std::isfinite(y)) expect_point(x, y, kFloatFormat);
  }
}

}  // namespace

namespace {

std::size_t sweep_count() {
  const char* v = std::getenv("DAWSON_COMPLEX_SWEEP");
  return v != nullptr ? static_cast<std::size_t>(std::strtoull(v, nullptr, 10)) : 2000;
}

TEST(ComplexAccurate, SeededSweepDoubleAndFloat) {
  for (const Point& p : sweep_points(sweep_count(), 20261225)) {
    expect_point(p.x, p.y, kDoubleFormat);
    const auto x = static_cast<double>(static_cast<float>(p.x));
    const auto y = static_cast<double>(static_cast<float>(p.y));
    if (y > 0 && std::isfinite(x) && std::isfinite(y)) expect_point(x, y, kFloatFormat);
  }
}

}  // namespace

namespace {

// At low precision limits every part the path decides must still be the right one (its bounds
// are rigorous at every precision), and every call that cannot decide both says so by EDOM,
// returning its best estimates; the full limit decides them all without touching errno.
TEST(ComplexAccurate, LowLimitsDecideRightlyOrSetEdom) {
  const std::vector<Point> points = sweep_points(sweep_count() / 2, 4242);
  for (const int limit : {1, 64}) {
    int undecided = 0;
    for (const Point& p : points) {
      ComplexParts want;
      ASSERT_TRUE(reference(p.x, p.y, kDoubleFormat, want));
      errno = 0;
      int used = -1;
      const ComplexParts got = cdawson_accurate_up_to(p.x, p.y, kDoubleFormat, limit, limit, &used);
      if (used == 0) {
        EXPECT_EQ(errno, EDOM);
        ++undecided;
        // The best estimates are near the values, against |F| (a part may be far smaller).
        const double size = std::fabs(want.re) + std::fabs(want.im);
        if (std::isfinite(size)) {
          EXPECT_LE(std::fabs(got.re - want.re), 1e-6 * size) << hex(p.x) << " " << hex(p.y);
          EXPECT_LE(std::fabs(got.im - want.im), 1e-6 * size) << hex(p.x) << " " << hex(p.y);
        }
        continue;
      }
      EXPECT_EQ(errno, 0);
      EXPECT_EQ(used, limit);
      EXPECT_EQ(bits(got.re), bits(want.re)) << "Re at " << hex(p.x) << " " << hex(p.y);
      EXPECT_EQ(bits(got.im), bits(want.im)) << "Im at " << hex(p.x) << " " << hex(p.y);
    }
    if (limit == 1) {
      EXPECT_GT(undecided, 0);
    }
    std::printf("limit %d bits: %d of %zu calls undecided\n", limit, undecided, points.size());
  }
  errno = 0;
  int used = 0;
  cdawson_accurate_up_to(1.5, 2.5, kDoubleFormat, 128,
                         dawson_integral::detail::kComplexAccurateLimit, &used);
  EXPECT_EQ(errno, 0);
  EXPECT_EQ(used, 128);
}

}  // namespace

namespace {

// Beside the curves where Re F or Im F vanishes (a part tiny against |F|): for rows y = const,
// the sign changes of each part along x found on a grid, then bisected (by Arb's values) down to
// neighbouring doubles, and the two doubles on either side tested with their neighbours, in both
// formats.
TEST(ComplexAccurate, BesideTheZeroCurvesOfEachPart) {
  int roots = 0;
  for (const double y : {1e-300, 1e-20, 1e-5, 0.1, 0.5, 1.0, 1.5, 2.0, 3.0, 5.0, 8.0, 12.0, 20.0}) {
    for (const bool real_part : {false, true}) {
      const double x_max = std::max(2.0, 1.2 * y);
      const int steps = 200;
      double a = 1e-6, va = part_estimate(a, y, real_part);
      int found = 0;
      for (int i = 1; i <= steps && found < 3; ++i) {
        const double b0 = x_max * i / steps, vb0 = part_estimate(b0, y, real_part);
        if ((vb0 < 0) != (va < 0)) {
          double lo = a, hi = b0, vlo = va;
          while (std::nextafter(lo, hi) != hi) {
            const double mid = lo + (hi - lo) / 2;
            if (mid == lo || mid == hi) break;
            const double vm = part_estimate(mid, y, real_part);
            if ((vm < 0) == (vlo < 0)) {
              lo = mid;
              vlo = vm;
            } else {
              hi = mid;
            }
          }
          ++found;
          ++roots;
          double x = std::nextafter(lo, 0.0);
          for (int k = 0; k < 4; ++k, x = std::nextafter(x, HUGE_VAL))
            expect_point(x, y, kDoubleFormat);
          const auto yf = static_cast<double>(static_cast<float>(y));
          if (yf > 0) {
            auto xf = std::nextafter(static_cast<float>(lo), 0.0f);
            for (int k = 0; k < 4; ++k, xf = std::nextafter(xf, HUGE_VALF))
              expect_point(static_cast<double>(xf), yf, kFloatFormat);
          }
        }
        a = b0;
        va = vb0;
      }
    }
  }
  EXPECT_GT(roots, 40);
}

}  // namespace

namespace {

// Arguments of few bits, whose exact products and squares end in zero limbs: multiples of 1/2
// in the square [0, 10] x (0, 10], and pairs of powers of two over the whole range.
TEST(ComplexAccurate, ArgumentsOfFewBits) {
  for (int i = 0; i <= 20; ++i) {
    for (int j = 1; j <= 20; ++j) {
      expect_point(i / 2.0, j / 2.0, kDoubleFormat);
      expect_point(i / 2.0, j / 2.0, kFloatFormat);
    }
  }
  for (int i = -1074; i <= 1023; i += 97) {
    for (int j = -1074; j <= 1023; j += 97) {
      expect_point(std::ldexp(1.0, i), std::ldexp(1.0, j), kDoubleFormat);
      if (i >= -149 && i <= 127 && j >= -149 && j <= 127)
        expect_point(std::ldexp(1.0, i), std::ldexp(1.0, j), kFloatFormat);
    }
  }
}

}  // namespace
