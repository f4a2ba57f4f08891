// SPDX-License-Identifier: MIT
// The complex fast path against Arb: wherever cdawson_fast decides, both parts must be Arb's
// correctly rounded parts (tools/cdawson_reference.h: Arb's balls at escalating precision until
// each rounds to one value), in double and in float, on seeded points of every region;
// and the share it leaves undecided, per set. DAWSON_COMPLEX_POINTS=N sets the points per set
// (default 3000).
#include "complex_fast.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <string>

#include "cdawson_reference.h"
#include "complex_core.h"

namespace {

using dawson_integral::detail::cdawson_fast;
using dawson_integral::detail::ComplexParts;
using dawson_integral::detail::Format;
using dawson_integral::detail::kDoubleFormat;
using dawson_integral::detail::kFloatFormat;

// Arb's certified roundings of both parts, or nothing where the reference leaves them undecided.
std::optional<ComplexParts> certified(double x, double y, Format format) {
  dawson_integral::reference::Detail detail;
  const ComplexParts r = dawson_integral::reference::cdawson(x, y, format, &detail);
  if (!detail.decided) return std::nullopt;
  return r;
}

int points_per_set() {
  const char* n = std::getenv("DAWSON_COMPLEX_POINTS");
  return n != nullptr ? std::atoi(n) : 3000;
}

struct Point {
  double x;
  double y;
};

using Generator = std::function<Point(std::mt19937_64&)>;

double uniform(std::mt19937_64& rng, double a, double b) {
  return std::uniform_real_distribution<double>(a, b)(rng);
}

double log_uniform(std::mt19937_64& rng, double lo_exponent, double hi_exponent) {
  return std::exp2(uniform(rng, lo_exponent, hi_exponent));
}

Point polar(double r, double angle) { return {r * std::cos(angle), r * std::sin(angle)}; }

struct Set {
  const char* name;
  Generator point;
  double largest_undecided;  // a ceiling where the method claims one; 1 where it does not
};

const Set sets[] = {
    {"square",
     [](std::mt19937_64& g) {
       return Point{uniform(g, 0, 6), uniform(g, 0, 6)};
     },
     1e-3},
    {"log-uniform radius",
     [](std::mt19937_64& g) {
       return polar(std::pow(10.0, uniform(g, -8, 3)), uniform(g, 0, M_PI / 2));
     },
     1.0},
    {"near the real axis",
     [](std::mt19937_64& g) {
       return Point{uniform(g, 0, 20), log_uniform(g, -1074, -1)};
     },
     1.0},
    {"near the imaginary axis",
     [](std::mt19937_64& g) {
       return Point{log_uniform(g, -1074, -1), uniform(g, 0, 30)};
     },
     1.0},
    {"diagonal",
     [](std::mt19937_64& g) {
       const double r = log_uniform(g, -20, 12);
       return Point{r, r * (1.0 + uniform(g, -1e-3, 1e-3))};
     },
     1.0},
    {"large |z|",
     [](std::mt19937_64& g) {
       return polar(std::pow(10.0, uniform(g, 1, 300)), uniform(g, 0, M_PI / 2));
     },
     1.0},
    {"switches between methods",
     [](std::mt19937_64& g) {
       // beside |z| = 2^-12, 2^-10 (the odd series' short forms), 1/32 and 1/4 (its long and
       // medium forms' ends; at a uniform angle, near either axis down to subnormal distances,
       // and on the diagonal), the grid's cell edges and its end at 9.09375 (either part), the
       // asymptotic series' term counts' switches at 12, 16, 32, 64, 256, 1024, and grid points
       // themselves
       const double near = std::ldexp(uniform(g, -1, 1), -static_cast<int>(g() % 50));
       const double cell = (static_cast<double>(g() % 146) + 0.5) / 16.0 + near;
       const double other = uniform(g, 0, 9.1);
       switch (g() % 6) {
         case 0: {
           const double radii[] = {0x1p-12, 0x1p-10, 0x1p-5, 0x1p-2};
           const double r = radii[g() % 4] * (1.0 + near);
           const double off_axis = r * log_uniform(g, -1074, -2);
           switch (g() % 4) {
             case 0:
               return polar(r, uniform(g, 0, M_PI / 2));
             case 1:
               return Point{r, off_axis};
             case 2:
               return Point{off_axis, r};
             default:
               return polar(r, M_PI / 4 * (1.0 + std::ldexp(near, -10)));
           }
         }
         case 1:
           return (g() & 1) != 0 ? Point{cell, other} : Point{other, cell};
         case 2:
           return (g() & 1) != 0 ? Point{9.09375 + near, other} : Point{other, 9.09375 + near};
         case 3: {
           const double ends[] = {12.0, 16.0, 32.0, 64.0, 256.0, 1024.0};
           const double r = ends[g() % 6] + near;
           return (g() & 1) != 0 ? Point{r, uniform(g, 0, r)} : Point{uniform(g, 0, r), r};
         }
         case 4:
           return Point{static_cast<double>(g() % 146) / 16.0,
                        static_cast<double>(g() % 146) / 16.0};
         default:
           return Point{static_cast<double>(g() % 146) / 16.0, other};
       }
     },
     1.0},
    {"overflow line",
     [](std::mt19937_64& g) {
       // y² - x² near 709.78 (double) or 88.72 (float)
       const double x = uniform(g, 0, 40);
       const double a = (g() & 1) != 0 ? 709.78 : 88.72;
       return Point{x, std::sqrt(x * x + a + uniform(g, -2, 2))};
     },
     1.0},
};

std::string show(double v) {
  char s[40];
  std::snprintf(s, sizeof s, "%a", v);
  return s;
}

// Every decided point equals Arb's rounding, part by part and bit by bit (signed zeros and
// infinities included); returns the share undecided.
double check_set(const Set& set, Format format, int count, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  int undecided = 0;
  int wrong = 0;
  for (int i = 0; i < count; ++i) {
    Point p = set.point(rng);
    p.x = std::fabs(p.x);
    if (!(p.y > 0.0)) p.y = 0x1p-1074;
    if (format.digits == 24) {
      p.x = static_cast<double>(static_cast<float>(p.x));
      p.y = static_cast<double>(static_cast<float>(p.y));
      if (!(p.y > 0.0) || !std::isfinite(p.x) || !std::isfinite(p.y)) continue;
    }
    ComplexParts f{};
    const bool decided = cdawson_fast(p.x, p.y, format, f);
    // Dekker's products where the host has fused multiply-adds: the same decision and parts.
    ComplexParts g{};
    const bool also =
        dawson_integral::detail::cdawson_fast_with_products(p.x, p.y, format, g, false);
    if (also != decided || (decided && (std::memcmp(&f, &g, sizeof f) != 0))) {
      if (++wrong <= 10) {
        ADD_FAILURE() << "the two product forms differ at " << show(p.x) << " " << show(p.y);
      }
    }
    if (!decided) {
      ++undecided;
      continue;
    }
    const auto r = certified(p.x, p.y, format);
    if (!r.has_value()) {
      ADD_FAILURE() << "Arb undecided at " << show(p.x) << " " << show(p.y);
      continue;
    }
    const bool same = std::memcmp(&f.re, &r->re, sizeof(double)) == 0 &&
                      std::memcmp(&f.im, &r->im, sizeof(double)) == 0;
    if (!same && ++wrong <= 10) {
      ADD_FAILURE() << set.name << " (" << format.digits << " bits) at " << show(p.x) << " + "
                    << show(p.y) << "i: fast " << show(f.re) << " " << show(f.im) << ", Arb "
                    << show(r->re) << " " << show(r->im);
    }
  }
  EXPECT_EQ(wrong, 0) << set.name;
  return static_cast<double>(undecided) / count;
}

class ComplexFast : public ::testing::TestWithParam<int> {};

TEST_P(ComplexFast, DecidedPartsAreArbsRoundings) {
  const Set& set = sets[GetParam()];
  const int n = points_per_set();
  for (const Format format : {kDoubleFormat, kFloatFormat}) {
    const double share = check_set(set, format, n, 0x5eed0000u + static_cast<unsigned>(GetParam()));
    std::printf("%-26s %2d bits: undecided %.2e of %d\n", set.name, format.digits, share, n);
    if (format.digits == 53) {
      EXPECT_LE(share, set.largest_undecided) << set.name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sets, ComplexFast, ::testing::Range(0, static_cast<int>(std::size(sets))));

// Fixed points at the edges: Arb's roundings, where the fast path decides; Re F(iy) = +0 exactly.
TEST(ComplexFastEdges, ExactZeroAndEdges) {
  const Point points[] = {{0.0, 0x1p-1074}, {0.0, 1e-300}, {0.0, 0.01},     {0.0, 1.0},
                          {0.0, 5.0},       {0.0, 27.0},   {0.0, 1e10},     {0x1p-1074, 0x1p-1074},
                          {1e-300, 1e-300}, {0.03, 0.01},  {0.0, 0.2},      {0.2, 0x1p-1074},
                          {0.1, 0.2},       {1.0, 1.0},    {6.0, 6.0},      {9.0625, 6.0},
                          {9.1, 0.5},       {1e300, 1e-5}, {2.0, 0x1p-1074}};
  for (const Format format : {kDoubleFormat, kFloatFormat}) {
    for (const Point& p : points) {
      ComplexParts f{};
      if (!cdawson_fast(p.x, p.y, format, f)) continue;
      if (p.x == 0.0) {
        EXPECT_EQ(show(f.re), "0x0p+0") << show(p.y);
      }
      const auto r = certified(p.x, p.y, format);
      ASSERT_TRUE(r.has_value());
      EXPECT_EQ(show(f.re), show(r->re)) << show(p.x) << " " << show(p.y);
      EXPECT_EQ(show(f.im), show(r->im)) << show(p.x) << " " << show(p.y);
    }
  }
}

}  // namespace
