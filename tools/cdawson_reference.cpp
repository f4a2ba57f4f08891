// SPDX-License-Identifier: MIT
// The certified reference for F(z) = exp(-z²)∫₀ᶻexp(t²)dt (see cdawson_reference.h). Arb's
// acb_hypgeom_erfi and acb_hypgeom_u return balls that contain the exact value; a part's rounding
// is decided when both ends of its ball round to the same value of the format and neither end is
// a midpoint, so that no midpoint lies inside. Otherwise the precision is doubled.
#include "cdawson_reference.h"

#include <acb.h>
#include <acb_hypgeom.h>
#include <arb.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace dawson_integral::reference {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// F(z) as a ball, for x >= 0, y > 0:
// - where x >= y and x >= 8, F = (i√π/2)·exp(-z²) - (i/2)·U(1/2, 1/2, -z²) (Faddeeva's
//   w(z) = U(1/2, 1/2, -z²)/√π for Im z > 0): no exp(z²) is formed, so the phase 2xy of the
//   exponentially small exp(-z²) need not be resolved;
// - elsewhere F = (√π/2)·exp(-z²)·erfi(z).
void ball_first_quadrant(acb_t f, double x, double y, slong prec) {
  acb_t z, t, half;
  arb_t s;
  acb_init(z);
  acb_init(t);
  acb_init(half);
  arb_init(s);
  acb_set_d_d(z, x, y);
  acb_mul(t, z, z, prec);
  acb_neg(t, t);  // -z²
  arb_const_sqrt_pi(s, prec);
  if (x >= y && x >= 8) {
    acb_set_d(half, 0.5);
    acb_hypgeom_u(f, half, half, t, prec);
    acb_exp(t, t, prec);
    acb_mul_arb(t, t, s, prec);
    acb_sub(f, t, f, prec);
    acb_mul_onei(f, f);
  } else {
    acb_hypgeom_erfi(f, z, prec);
    acb_exp(t, t, prec);
    acb_mul(f, f, t, prec);
    acb_mul_arb(f, f, s, prec);
  }
  acb_mul_2exp_si(f, f, -1);
  arb_clear(s);
  acb_clear(half);
  acb_clear(t);
  acb_clear(z);
}

// F(x) and F'(x) = 1 - 2xF(x) on the real axis, x >= 0: F(x) = x·M(1, 3/2, -x²), Kummer's
// function by Arb's convergent or asymptotic series (no exp(x²) formed).
void ball_real_axis(arb_t f, arb_t derivative, double x, slong prec) {
  acb_t a, b, w, m;
  acb_init(a);
  acb_init(b);
  acb_init(w);
  acb_init(m);
  acb_one(a);
  acb_set_d(b, 1.5);
  acb_set_d(w, x);
  acb_mul(w, w, w, prec);
  acb_neg(w, w);
  acb_hypgeom_m(m, a, b, w, 0, prec);
  arb_set_d(derivative, x);
  arb_mul(f, acb_realref(m), derivative, prec);  // real input: the imaginary part is 0
  arb_mul(derivative, derivative, f, prec);
  arb_mul_2exp_si(derivative, derivative, 1);
  arb_neg(derivative, derivative);
  arb_add_ui(derivative, derivative, 1, prec);
  acb_clear(m);
  acb_clear(w);
  acb_clear(b);
  acb_clear(a);
}

// One end of a ball rounded to nearest in the format: its value (±0 for magnitudes below half the
// least subnormal, ±inf beyond the largest finite value), and whether it lies exactly on a
// midpoint, where the direction is not decided by the end alone. `distance`, if given, gets the
// distance from the nearest midpoint in ulps.
struct RoundedEnd {
  double value;
  bool on_midpoint;
};

RoundedEnd round_end(const arf_t v, Format format, double* distance = nullptr) {
  if (distance) *distance = kInfinity;
  if (arf_is_zero(v)) return {0.0, false};
  const bool negative = arf_sgn(v) < 0;
  const double sign = negative ? -1.0 : 1.0;
  const slong min_exponent = format.least_exponent + format.digits - 1;  // least normal: 2^min
  const slong max_exponent = 1 - min_exponent;                           // largest: < 2^(max+1)
  // Arf's exponent e: 2^(e-1) <= |v| < 2^e.
  const fmpz* e = ARF_EXPREF(v);
  if (fmpz_cmp_si(e, max_exponent + 2) >= 0) return {sign * kInfinity, false};
  if (fmpz_cmp_si(e, format.least_exponent - 1) <= 0) return {sign * 0.0, false};
  const slong lead = fmpz_get_si(e) - 1;
  const slong ulp = std::max(lead, min_exponent) - (format.digits - 1);
  arf_t t, fraction;
  arf_init(t);
  arf_init(fraction);
  arf_abs(t, v);
  arf_mul_2exp_si(t, t, -ulp);
  fmpz_t n;
  fmpz_init(n);
  arf_get_fmpz(n, t, ARF_RND_FLOOR);
  arf_sub_fmpz(fraction, t, n, ARF_PREC_EXACT, ARF_RND_DOWN);
  const int against_half = arf_cmp_2exp_si(fraction, -1);
  if (distance) {
    arf_set_d(t, 0.5);
    arf_sub(fraction, fraction, t, 64, ARF_RND_NEAR);
    *distance = std::fabs(arf_get_d(fraction, ARF_RND_NEAR));
  }
  if (against_half > 0) fmpz_add_ui(n, n, 1);
  // n < 2^(digits+1): exact in a double; the product overflows to infinity exactly where the
  // rounded value is beyond the format's range (binary64), or is checked against it (binary32).
  double value = std::ldexp(fmpz_get_d(n), static_cast<int>(ulp));
  if (value >= std::ldexp(1.0, static_cast<int>(max_exponent) + 1)) value = kInfinity;
  fmpz_clear(n);
  arf_clear(fraction);
  arf_clear(t);
  return {sign * value, against_half == 0};
}

// A part's rounding from its ball, if decided: both ends nonzero of one sign, rounding alike,
// neither on a midpoint.
bool decide(const arb_t part, Format format, double& value, double& distance) {
  if (!arb_is_finite(part)) return false;
  arf_t lo, hi;
  arf_init(lo);
  arf_init(hi);
  arb_get_lbound_arf(lo, part, ARF_PREC_EXACT);
  arb_get_ubound_arf(hi, part, ARF_PREC_EXACT);
  bool decided = false;
  if (arf_sgn(lo) * arf_sgn(hi) > 0) {
    const RoundedEnd a = round_end(lo, format);
    const RoundedEnd b = round_end(hi, format);
    if (!a.on_midpoint && !b.on_midpoint &&
        std::bit_cast<std::uint64_t>(a.value) == std::bit_cast<std::uint64_t>(b.value)) {
      decided = true;
      value = a.value;
      round_end(arb_midref(part), format, &distance);
      if (value == 0 || std::isinf(value)) distance = kInfinity;
    }
  }
  arf_clear(hi);
  arf_clear(lo);
  return decided;
}

// The sign of a ball known to exclude zero: +1 or -1; 0 while it does not.
int sign_of(const arb_t b) {
  if (arb_is_positive(b)) return 1;
  if (arb_is_negative(b)) return -1;
  return 0;
}

// The working precision to start with: enough for the phase 2xy of exp(-z²) where it matters
// (y > x, where exp(-z²) is not small) and 64 bits besides.
slong initial_precision(double x, double y) {
  slong prec = 96;
  if (y > x && x > 0 && x * y > 1) prec += std::ilogb(x) + std::ilogb(y) + 2;
  return prec;
}

}  // namespace

ComplexParts cdawson(double x, double y, Format format, Detail* detail) {
  Detail local;
  Detail& d = detail ? *detail : local;
  d = Detail{};
  d.distance_re = d.distance_im = kInfinity;
  if (!std::isfinite(x) || !std::isfinite(y)) return {kNaN, kNaN};
  // Re F is odd in x and even in y, Im F even in x and odd in y: the first quadrant suffices,
  // and rounding to nearest is symmetric, so the signs go on afterwards.
  const double sx = std::signbit(x) ? -1.0 : 1.0;
  const double sy = std::signbit(y) ? -1.0 : 1.0;
  const double ax = std::fabs(x);
  const double ay = std::fabs(y);
  ComplexParts r{kNaN, kNaN};
  bool have_re = false, have_im = false;
  if (ax == 0) {  // Re F(iy) = 0; ∂Re F/∂x = 1 + 2y·Im F(iy) > 0 there
    r.re = 0.0;
    have_re = true;
  }
  if (ay == 0 && ax == 0) {  // F(0) = 0, F'(0) = 1
    r.im = 0.0;
    have_im = true;
  }
  acb_t f;
  arb_t derivative;
  acb_init(f);
  arb_init(derivative);
  int derivative_sign = 0;
  for (slong prec = initial_precision(ax, ay); prec <= kMaxPrecision && !(have_re && have_im);
       prec *= 2) {
    d.precision = prec;
    if (ay == 0) {
      ball_real_axis(acb_realref(f), derivative, ax, prec);
      if (!have_re) have_re = decide(acb_realref(f), format, r.re, d.distance_re);
      if (derivative_sign == 0) derivative_sign = sign_of(derivative);
      if (derivative_sign != 0) {  // Im F(x + iy) = y·F'(x) + O(y³): its sign as y -> 0
        r.im = derivative_sign > 0 ? 0.0 : -0.0;
        have_im = true;
      }
    } else {
      ball_first_quadrant(f, ax, ay, prec);
      if (!have_re) have_re = decide(acb_realref(f), format, r.re, d.distance_re);
      if (!have_im) have_im = decide(acb_imagref(f), format, r.im, d.distance_im);
    }
  }
  arb_clear(derivative);
  acb_clear(f);
  d.decided = have_re && have_im;
  if (!d.decided) return {kNaN, kNaN};
  return {sx * r.re, sy * r.im};
}

double part_estimate(double x, double y, bool real_part) {
  acb_t f;
  acb_init(f);
  ball_first_quadrant(f, x, y, 192);
  const double v = arf_get_d(arb_midref(real_part ? acb_realref(f) : acb_imagref(f)), ARF_RND_NEAR);
  acb_clear(f);
  return v;
}

double ulps_between(double a, double b, Format format) {
  if (a != a || b != b) return kInfinity;
  if (std::isinf(a) || std::isinf(b)) return a == b ? 0 : kInfinity;
  // Each value's distance from zero in steps of the format (its bits without the sign); the
  // difference is taken in integers, exact, where both have one sign.
  auto steps = [&](double v) -> std::uint64_t {
    if (format.digits <= 24) {
      return std::bit_cast<std::uint32_t>(static_cast<float>(v)) & 0x7fffffffu;
    }
    return std::bit_cast<std::uint64_t>(v) & 0x7fffffffffffffffu;
  };
  const std::uint64_t sa = steps(a), sb = steps(b);
  if (std::signbit(a) == std::signbit(b) || sa == 0 || sb == 0) {
    return static_cast<double>(sa > sb ? sa - sb : sb - sa);
  }
  return static_cast<double>(sa) + static_cast<double>(sb);
}

}  // namespace dawson_integral::reference
