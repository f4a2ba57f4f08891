// SPDX-License-Identifier: MIT
// Certified roundings of Dawson's integral of a complex argument by Arb, for the complex
// accurate path's test and the generator of its committed table: F(z) = (sqrt(pi)/2) exp(-z^2)
// erfi(z) by acb_hypgeom_erfi at 128, 256, ... bits until both ends of each part's ball round
// alike in the format (then that rounding is certified).
#pragma once

#include <acb.h>
#include <acb_hypgeom.h>
#include <arb.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "../src/dawson/complex_core.h"

namespace complex_reference {

using dawson_integral::detail::ComplexParts;
using dawson_integral::detail::Format;

inline std::uint64_t bits(double v) {
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// v rounded to nearest (ties away: only ever compared at both ends of a ball) in the format,
// subnormals on the fixed grid of 2^least_exponent, infinity from 2^emax - half an ulp on.
inline double round_arf(const arf_t v, Format format) {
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

inline bool rounds_alike(const arb_t part, Format format, slong prec, double& out) {
  arf_t lo, hi;
  arf_init(lo);
  arf_init(hi);
  arb_get_lbound_arf(lo, part, prec);
  arb_get_ubound_arf(hi, part, prec);
  const double a = round_arf(lo, format), b = round_arf(hi, format);
  const bool same = bits(a) == bits(b) && arf_sgn(lo) * arf_sgn(hi) > 0;
  arf_clear(lo);
  arf_clear(hi);
  out = a;
  return same;
}

// F(x + iy) by Arb at `prec` bits.
inline void arb_dawson(acb_t f, double x, double y, slong prec) {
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
inline bool reference(double x, double y, Format format, ComplexParts& out) {
  acb_t f;
  acb_init(f);
  bool re_done = x == 0, im_done = false;
  out = {0.0, 0.0};
  for (slong prec = 128; prec <= (1 << 17) && !(re_done && im_done); prec *= 2) {
    arb_dawson(f, x, y, prec);
    if (!re_done) re_done = rounds_alike(acb_realref(f), format, prec, out.re);
    if (!im_done) im_done = rounds_alike(acb_imagref(f), format, prec, out.im);
  }
  acb_clear(f);
  return re_done && im_done;
}

// The part's midpoint at 192 bits (for root finding).
inline double part_estimate(double x, double y, bool real_part) {
  acb_t f;
  acb_init(f);
  arb_dawson(f, x, y, 192);
  const double v = arf_get_d(arb_midref(real_part ? acb_realref(f) : acb_imagref(f)), ARF_RND_NEAR);
  acb_clear(f);
  return v;
}

struct Point {
  double x, y;
};

// Hand-picked points (x >= 0, y > 0); expected values from Arb as above.
inline const Point kPoints[] = {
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
    {0x1.e2d9b4ac42c8bp-5, 26.65},  // 2xy ~ pi beyond the overflow line: Re finite, Im near it
    {0x1.e2d9b4ac42c8bp-4, 26.65},  // 2xy ~ 2 pi
    {1.0, 0x1.6ac5b262ca1ffp+848},  // 2xy the double closest to a multiple of pi/2 (2^-61 off)
    {0x1.6ac5b262ca1ffp+848, 1.0},
    {0x1.06ee24p+3, 0x1.478bbp+2},  // a truncated midpoint that ends in zero limbs
    {0.0589048622548086, 20.0},
    {0.07853981633974483, 20.0},
    {0.03926990816987241, 20.0},
};

// Seeded points across the regions: the square |z| < 6, log-uniform radius 1e-8 to 1e3 at a
// uniform angle, near either axis (the distance log-uniform down to the least subnormal), the
// diagonal, both overflow lines, log-uniform |z| up to 1e300, and each part log-uniform over the
// whole range of doubles.
inline std::vector<Point> sweep_points(std::size_t count, std::uint64_t seed) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  auto log_uniform = [&](double lo_exp, double hi_exp) {
    return std::exp2(lo_exp + (hi_exp - lo_exp) * unit(gen));
  };
  std::vector<Point> points;
  while (points.size() < count) {
    const int region = static_cast<int>(points.size() % 9);
    double x = 0, y = 0;
    switch (region) {
      case 0:  // the square
        x = 6 * unit(gen);
        y = 6 * unit(gen);
        break;
      case 1: {  // log-uniform radius
        const double r = std::pow(10.0, -8 + 11 * unit(gen)), a = 1.5707963267948966 * unit(gen);
        x = r * std::cos(a);
        y = r * std::sin(a);
        break;
      }
      case 2:  // near the real axis
        x = unit(gen) < 0.5 ? 8 * unit(gen) : log_uniform(-30, 1000);
        y = log_uniform(-1074, 0);
        break;
      case 3:  // near the imaginary axis
        x = log_uniform(-1074, 0);
        y = unit(gen) < 0.5 ? 30 * unit(gen) : log_uniform(-30, 30);
        break;
      case 4: {  // the diagonal, a few ulps apart
        x = log_uniform(-10, 1000);
        y = x;
        const int k = static_cast<int>(unit(gen) * 8) - 4;
        for (int i = 0; i < std::abs(k); ++i) y = std::nextafter(y, k < 0 ? 0.0 : HUGE_VAL);
        break;
      }
      case 5: {  // the overflow line of double, y^2 - x^2 near 709.78
        x = unit(gen) < 0.3 ? log_uniform(-1074, 0) : 40 * unit(gen);
        y = std::sqrt(x * x + 709.78 + 0.2 * (unit(gen) - 0.5));
        break;
      }
      case 6: {  // and of float, near 88.72
        x = unit(gen) < 0.3 ? log_uniform(-149, 0) : 20 * unit(gen);
        y = std::sqrt(x * x + 88.72 + 0.2 * (unit(gen) - 0.5));
        break;
      }
      case 7:  // each part anywhere
        x = log_uniform(-1074, 1024);
        y = log_uniform(-1074, 1024);
        break;
      default: {  // large |z|
        const double r = log_uniform(3, 1000), a = 1.5707963267948966 * unit(gen);
        x = r * std::cos(a);
        y = r * std::sin(a);
        break;
      }
    }
    if (x >= 0 && y > 0 && std::isfinite(x) && std::isfinite(y)) points.push_back({x, y});
  }
  return points;
}

}  // namespace complex_reference
