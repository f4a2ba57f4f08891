// SPDX-License-Identifier: MIT
// Dawson's integral of a complex argument from Arb's balls, both parts correctly rounded:
// F(z) = (√π/2)·exp(-z²)·erfi(z) (acb_hypgeom_erfi), at 64, 128, 256, ... bits until each end of
// both parts' balls rounds to the same value (Debian: libflint-arb-dev).
#pragma once

#include <acb.h>
#include <acb_hypgeom.h>
#include <arb.h>

#include <cmath>
#include <limits>
#include <optional>

namespace arb_reference {

struct Parts {
  double re;
  double im;
};

// The value nearest x with `digits` significant bits and least exponent `least` (ties to even);
// ±infinity beyond `largest`.
inline double round_to(const arf_t x, int digits, slong least, double largest) {
  if (arf_is_zero(x)) return 0.0;
  const bool negative = arf_sgn(x) < 0;
  // Far beyond the range (exponents that need not fit a slong): an infinity, or a signed zero.
  if (arf_cmpabs_2exp_si(x, 1100) >= 0) {
    return negative ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
  }
  if (arf_cmpabs_2exp_si(x, -1200) < 0) return negative ? -0.0 : 0.0;
  const slong e = arf_abs_bound_lt_2exp_si(x);  // |x| < 2^e, and >= 2^(e-1)
  const slong k = e - digits > least ? e - digits : least;
  arf_t t;
  fmpz_t n;
  arf_init(t);
  fmpz_init(n);
  arf_mul_2exp_si(t, x, -k);
  arf_get_fmpz(n, t, ARF_RND_NEAR);
  arf_set_fmpz(t, n);
  arf_mul_2exp_si(t, t, k);
  arf_t limit;
  arf_init(limit);
  arf_set_d(limit, largest);
  const bool beyond = arf_cmpabs(t, limit) > 0;
  arf_clear(limit);
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  double v = beyond ? (negative ? -kInfinity : kInfinity) : arf_get_d(t, ARF_RND_DOWN);  // exact
  if (v == 0.0 && negative) v = -0.0;
  arf_clear(t);
  fmpz_clear(n);
  return v;
}

// The part's rounding when both ends of the ball round alike (and the sign is certain).
inline std::optional<double> decided(const arb_t part, int digits, slong least, double largest) {
  if (!arb_is_finite(part)) return std::nullopt;
  if (arb_is_exact(part) && arf_is_zero(arb_midref(part))) return 0.0;
  if (arb_contains_zero(part)) return std::nullopt;
  arf_t lo, hi;
  arf_init(lo);
  arf_init(hi);
  arb_get_lbound_arf(lo, part, 4096);
  arb_get_ubound_arf(hi, part, 4096);
  const double a = round_to(lo, digits, least, largest);
  const double b = round_to(hi, digits, least, largest);
  arf_clear(lo);
  arf_clear(hi);
  if (a != b || std::signbit(a) != std::signbit(b)) return std::nullopt;
  return a;
}

// Both parts of F(x + iy) rounded to `digits` bits (53 or 24), or nothing when 2^16 bits do not
// decide them.
inline std::optional<Parts> cdawson(double x, double y, int digits) {
  const slong least = digits == 24 ? -149 : -1074;
  const double largest = digits == 24 ? 0x1.fffffep127 : 0x1.fffffffffffffp1023;
  acb_t z, f, e;
  arb_t c;
  acb_init(z);
  acb_init(f);
  acb_init(e);
  arb_init(c);
  std::optional<Parts> result;
  for (slong prec = 64; prec <= 65536 && !result; prec *= 2) {
    acb_set_d_d(z, x, y);
    acb_hypgeom_erfi(f, z, prec);
    acb_mul(e, z, z, prec);
    acb_neg(e, e);
    acb_exp(e, e, prec);
    acb_mul(f, f, e, prec);
    arb_const_sqrt_pi(c, prec);
    arb_mul_2exp_si(c, c, -1);
    acb_mul_arb(f, f, c, prec);
    // F(iy) is imaginary, F(x) real: exact zeros the balls cannot show.
    if (x == 0.0) arb_zero(acb_realref(f));
    if (y == 0.0) arb_zero(acb_imagref(f));
    const auto re = decided(acb_realref(f), digits, least, largest);
    const auto im = decided(acb_imagref(f), digits, least, largest);
    if (re && im) result = Parts{*re, *im};
  }
  acb_clear(z);
  acb_clear(f);
  acb_clear(e);
  arb_clear(c);
  return result;
}

}  // namespace arb_reference
