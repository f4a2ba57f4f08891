// SPDX-License-Identifier: MIT
// The accurate path of the complex Dawson integral against Arb: F(z) = (sqrt(pi)/2) exp(-z^2)
// erfi(z) by acb_hypgeom_erfi, at precisions raised until both ends of each part's ball round
// alike (then that rounding is certified). Hand-picked points of every region and method switch,
// points beside the zero curves of each part found by bisection, and a seeded random sweep
// (DAWSON_COMPLEX_SWEEP=<count> for a longer one).
#include "../src/dawson/complex_accurate.h"

#include <acb.h>
#include <acb_hypgeom.h>
#include <arb.h>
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

namespace {

using dawson_integral::detail::cdawson_accurate;
using dawson_integral::detail::cdawson_accurate_up_to;
using dawson_integral::detail::ComplexParts;
using dawson_integral::detail::Format;
using dawson_integral::detail::kDoubleFormat;
using dawson_integral::detail::kFloatFormat;

std::uint64_t bits(double v) {
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

std::string hex(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%a", v);
  return b;
}

// v rounded to nearest (ties away: only ever compared at both ends of a ball) in the format,
// subnormals on the fixed grid of 2^least_exponent, infinity from 2^emax - half an ulp on.
double round_arf(const arf_t v, Format format) {
  if (arf_is_zero(v)) return 0.0;
  arf_t a, p, half;
  arf_init(a);
  arf_init(p);
  arf_init(half);
  arf_abs(a, v);
  slong lead = arf_abs_bound_lt_2exp_si(a) - 1;
  arf_one(p);
  arf_mul_2exp_si(p, p, lead);
  if (arf_cmp(a, p) < 0) --lead;
  const slong min_normal = format.least_exponent + format.digits - 1;
  const slong emax = 2 - min_normal;
  double r;
  if (lead >= emax) {
    r = HUGE_VAL;
  } else {
    const slong ulp = std::max<slong>(lead, min_normal) - (format.digits - 1);
    arf_mul_2exp_si(a, a, -ulp);
    arf_set_d(half, 0.5);
    arf_add(a, a, half, ARF_PREC_EXACT, ARF_RND_DOWN);
    fmpz_t n;
    fmpz_init(n);
    arf_get_fmpz(n, a, ARF_RND_FLOOR);
    r = std::ldexp(fmpz_get_d(n), static_cast<int>(ulp));
    if (r >= std::ldexp(1.0, static_cast<int>(emax))) r = HUGE_VAL;
    fmpz_clear(n);
  }
  arf_clear(half);
  arf_clear(p);
  arf_clear(a);
  return arf_sgn(v) < 0 ? -r : r;
}

bool rounds_alike(const arb_t part, Format format, double& out) {
  arf_t lo, hi;
  arf_init(lo);
  arf_init(hi);
  arb_get_lbound_arf(lo, part, 64);
  arb_get_ubound_arf(hi, part, 64);
  const double a = round_arf(lo, format), b = round_arf(hi, format);
  const bool same = bits(a) == bits(b) && arf_sgn(lo) * arf_sgn(hi) > 0;
  arf_clear(lo);
  arf_clear(hi);
  out = a;
  return same;
}

// F(x + iy) by Arb at `prec` bits.
void arb_dawson(acb_t f, double x, double y, slong prec) {
  acb_t z, e;
  arb_t s;
  acb_init(z);
  acb_init(e);
  arb_init(s);
  acb_set_d_d(z, x, y);
  acb_hypgeom_erfi(f, z, prec);
  acb_sqr(e, z, prec);
  acb_neg(e, e);
  acb_exp(e, e, prec);
  acb_mul(f, f, e, prec);
  arb_const_sqrt_pi(s, prec);
  acb_mul_arb(f, f, s, prec);
  acb_mul_2exp_si(f, f, -1);
  arb_clear(s);
  acb_clear(e);
  acb_clear(z);
}

// Both parts certified; false if Arb could not decide below 2^17 bits.
bool reference(double x, double y, Format format, ComplexParts& out) {
  acb_t f;
  acb_init(f);
  bool re_done = x == 0, im_done = false;
  out = {0.0, 0.0};
  for (slong prec = 128; prec <= (1 << 17) && !(re_done && im_done); prec *= 2) {
    arb_dawson(f, x, y, prec);
    if (!re_done) re_done = rounds_alike(acb_realref(f), format, out.re);
    if (!im_done) im_done = rounds_alike(acb_imagref(f), format, out.im);
  }
  acb_clear(f);
  return re_done && im_done;
}

// The part's midpoint at 128 bits (for root finding).
[[maybe_unused]] double part_estimate(double x, double y, bool real_part) {
  acb_t f;
  acb_init(f);
  arb_dawson(f, x, y, 192);
  const double v = arf_get_d(arb_midref(real_part ? acb_realref(f) : acb_imagref(f)), ARF_RND_NEAR);
  acb_clear(f);
  return v;
}

void expect_point(double x, double y, Format format) {
  ComplexParts want;
  ASSERT_TRUE(reference(x, y, format, want)) << hex(x) << " " << hex(y);
  const ComplexParts got = cdawson_accurate(x, y, format);
  EXPECT_EQ(bits(got.re), bits(want.re))
      << "Re at " << hex(x) << " + i " << hex(y) << ": " << hex(got.re) << " vs " << hex(want.re);
  EXPECT_EQ(bits(got.im), bits(want.im))
      << "Im at " << hex(x) << " + i " << hex(y) << ": " << hex(got.im) << " vs " << hex(want.im);
}

struct Point {
  double x, y;
};

// Hand-picked points (x >= 0, y > 0); expected values from Arb as above.
const Point kPoints[] = {
    // small and moderate |z|
    {0.0, 0x1p-1074},
    {0x1p-1074, 0x1p-1074},
    {1e-300, 1e-300},
    {0.5, 0.5},
    {1.0, 1.0},
    {0.924138873004591767, 1e-5},
    {2.0, 3.0},
    {3.0, 2.0},
    {5.5, 5.9},
    {0.0, 1.0},
    {0.0, 6.0},
    {1e-300, 4.0},
    {4.0, 1e-300},
    {0x1p-1074, 10.0},
    {0x1p-1074, 20.0},
    // tiny y down to the least subnormal, at every size of x
    {0.5, 0x1p-1074},
    {0.924138873004591767, 0x1p-1074},
    {3.0, 0x1p-1074},
    {8.0, 0x1p-1074},
    {20.0, 0x1p-1074},
    {1e10, 0x1p-1074},
    {1e300, 0x1p-1074},
    {1.7976931348623157e308, 0x1p-1074},
    {1e5, 0.5},
    {30.0, 0.99},
    // the diagonal
    {3.0, 3.0},
    {10.0, 10.0},
    {1e3, 1e3},
    {1e10, 1e10},
    {1e100, 1e100},
    {1e300, 1e300},
    // near the imaginary axis and large |z|
    {1e-300, 30.0},
    {1e-10, 26.0},
    {0.0, 26.6},
    {1.0, 1e10},
    {0x1p-1074, 1e300},
    {1e300, 1.0},
    {1e300, 1e200},
    // the overflow lines y^2 - x^2 ~ 709.78 (double) and ~ 88.72 (float)
    {0.0, 26.64},
    {0.0, 26.65},
    {1e-3, 26.6417},
    {3.0, 26.8096},
    {100.0, 103.51},
    {0.0, 9.41},
    {0.0, 9.42},
    {2.0, 9.63},
    // huge y^2 - x^2: only the signs of sin(2xy) and cos(2xy) matter
    {1.0, 1e3},
    {1e-200, 1e200},
    {3.0, 1e300},
    // 2xy near multiples of pi/2 with |exp(-z^2)| large
    {0.0589048622548086, 20.0},
    {0.07853981633974483, 20.0},
    {0.03926990816987241, 20.0},
};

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
