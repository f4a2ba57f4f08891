// SPDX-License-Identifier: MIT
// The accurate path of Dawson's integral of a complex argument z = x + iy (x >= 0, y > 0): both
// parts as balls of rigorous error at a working precision of p bits, p doubled until the rounding
// of each part is decided (Ziv's strategy). Three methods (docs/complex-accurate.md derives each
// bound):
//   Taylor at 0 for |z|^2 below about 0.7p + 40, with guard bits for the cancellation of its
//     terms (at most exp(|z|^2));
//   near the real axis (y < 1, x^2 above that), the asymptotic series
//     F(z) = sum_{k<N} (2k-1)!!/(2^(k+1) z^(2k+1)) + R_N, by parts from
//     F(z) = int_0^inf exp(-t^2) sin(2zt) dt, with R_N bounded by Cramer's inequality for the
//     Hermite polynomials, and Im R_N by y times a bound of R_N' (Im R_N is odd in y);
//   elsewhere (y >= 1, |z|^2 large), F(z) = (i sqrt(pi)/2) exp(-z^2) + the same sum + R with
//     |R| <= (2N-1)!!/(2^(N+1) |z|^(2N) y), from the Faddeeva function's integral.
// Integer arithmetic only (multiprecision.h): every build gets the same bits.
#include "complex_accurate.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>

#include "complex_core.h"
#include "multiprecision.h"

namespace dawson_integral::detail {

namespace {

using mp::Ball;
using mp::Complex;
using mp::Mag;

int limbs_for(double bits) { return static_cast<int>(std::ceil(bits / 64.0)); }

// ceil(sqrt(v)) for v < 2^62.
std::uint64_t sqrt_up(std::uint64_t v) {
  std::uint64_t r = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(v)));
  while (r * r > v) --r;
  while (r * r < v) ++r;
  return r;
}

Complex argument(double x, double y) {
  return {mp::ball_exact(mp::float_from_double(x)), mp::ball_exact(mp::float_from_double(y))};
}

// |z|^2 bounds from the exact squares.
Ball square_sum(double x, double y, int n) {
  return mp::ball_add(mp::ball_exact(mp::float_product(x, x)),
                      mp::ball_exact(mp::float_product(y, y)), n);
}

// Taylor series at 0: F(z) = sum_k a_k, a_0 = z, a_k = a_(k-1) (-2 z^2)/(2k + 1). With
// t_k = (2|z|^2)^k/(2k+1)!! and |Im z^m| <= m |z|^(m-1) y, |Re z^m| <= m |z|^(m-1) x (m odd), the
// parts of a_k are at most (2k+1) t_k y and (2k+1) t_k x; once 4|z|^2 <= 2k + 1 the ratios of
// (2k+1) t_k are at most 1/2, and the tail from k on is below twice its first term.
Complex taylor(double x, double y, int n) {
  const Complex z = argument(x, y);
  const Complex z2 = mp::complex_mul(z, z, n);
  const Complex step{mp::ball_neg(mp::ball_mul_ui(z2.re, 2, n)),
                     mp::ball_neg(mp::ball_mul_ui(z2.im, 2, n))};
  const Mag r2 = mp::ball_upper(square_sum(x, y, n));
  const Mag two_r2 = mp::mag_mul_2exp(r2, 1), four_r2 = mp::mag_mul_2exp(r2, 2);
  const Mag target = mp::mag_make(1, -64 * static_cast<std::int64_t>(n));
  Complex sum = z, term = z;
  Mag t = mp::mag_make(1, 0);
  for (std::uint64_t k = 1;; ++k) {
    term = mp::complex_div_ui(mp::complex_mul(term, step, n), 2 * k + 1, n);
    sum = mp::complex_add(sum, term, n);
    // t_(k+1) and the bound 2 (2k+3) t_(k+1) of the tail after a_k.
    t = mp::mag_div(mp::mag_mul(t, two_r2), mp::mag_make_lower(2 * k + 3, 0));
    const Mag tail = mp::mag_mul(t, mp::mag_make(2 * (2 * k + 3), 0));
    if (!mp::mag_less(mp::mag_make(2 * k + 3, 0), four_r2) && mp::mag_less(tail, target)) {
      sum.re = mp::ball_add_error(sum.re, mp::mag_mul(tail, mp::mag_upper(z.re.mid)));
      sum.im = mp::ball_add_error(sum.im, mp::mag_mul(tail, mp::mag_upper(z.im.mid)));
      return sum;
    }
  }
}

// The terms (2k-1)!!/(2^(k+1) z^(2k+1)), k < N, summed while `more(N)` (called with the number of
// terms summed so far) asks for another.
template <typename More>
Complex asymptotic_sum(const Complex& inverse, int n, More more) {
  const Complex v = mp::complex_mul(inverse, inverse, n);
  Complex term{mp::ball_mul_2exp(inverse.re, -1), mp::ball_mul_2exp(inverse.im, -1)};
  Complex sum = term;
  for (std::uint64_t k = 1; more(k); ++k) {
    const Complex next = mp::complex_mul(term, v, n);
    term = {mp::ball_mul_2exp(mp::ball_mul_ui(next.re, 2 * k - 1, n), -1),
            mp::ball_mul_2exp(mp::ball_mul_ui(next.im, 2 * k - 1, n), -1)};
    sum = mp::complex_add(sum, term, n);
  }
  return sum;
}

// The terms of an asymptotic sum, at most (the sums stop before where their bound stops
// decreasing, near N = |z|^2, which may be vast): while 2N + 1 <= |z|^2 each term halves the
// bound or better, so 256n + 64 terms take it below 2^-(64n) of its start, enough for n limbs.
std::uint64_t term_limit(int n) { return 256 * static_cast<std::uint64_t>(n) + 64; }

Mag lower_of(double v) { return mp::mag_lower(mp::float_from_double(v)); }
Mag upper_of(double v) { return mp::mag_upper(mp::float_from_double(v)); }
Mag ratio(std::uint64_t num, std::uint64_t den) {
  return mp::mag_div(mp::mag_make(num, 0), mp::mag_make_lower(den, 0));
}

// y < 1, x large. |R_N| <= K sqrt(pi/2) e^(2y^2) sqrt((2N)!)/(2|z|^2)^N and
// |Im R_N| <= y K e^(2y^2) sqrt((2N)!)/(2x^2)^N (2N sqrt(pi/2)/x + 2 + 2 sqrt(2 pi) y), with
// Cramer's constant K < 1.0865 and e^(2y^2) < 7.3891: with Q_N = sqrt((2N)!)/(2x^2)^N,
// |Re R_N| <= 10.1 Q_N and |Im R_N| <= y Q_N (20.2 N/x + 57).
bool near_real_axis(double x, double y, int n, Complex& out) {
  Complex inverse;
  if (!mp::complex_inverse(argument(x, y), n, inverse)) return false;
  const Mag x_low = lower_of(x), y_up = upper_of(y);
  const Mag two_x2 = mp::mag_mul_lower(mp::mag_mul_2exp(x_low, 1), x_low);
  const Mag target = mp::mag_make(1, -64 * static_cast<std::int64_t>(n));
  const Mag re_scale = mp::mag_mul(target, mp::ball_lower(inverse.re));
  const Mag im_scale = mp::mag_mul(target, mp::ball_lower(inverse.im));
  const std::uint64_t term_cap = term_limit(n);
  Mag q = mp::mag_make(1, 0), re_bound, im_bound;
  const Complex sum = asymptotic_sum(inverse, n, [&](std::uint64_t terms) {
    const std::uint64_t m = 2 * terms;  // Q_terms from Q_(terms-1)
    q = mp::mag_div(mp::mag_mul(q, mp::mag_make(sqrt_up((m - 1) * m), 0)), two_x2);
    re_bound = mp::mag_mul(q, ratio(101, 10));
    const Mag slope = mp::mag_div(mp::mag_make(202 * terms, 0),
                                  mp::mag_mul_lower(mp::mag_make_lower(10, 0), x_low));
    im_bound = mp::mag_mul(mp::mag_mul(q, y_up), mp::mag_add(slope, mp::mag_make(57, 0)));
    if (mp::mag_less(re_bound, re_scale) && mp::mag_less(im_bound, im_scale)) return false;
    // Another term while the bound still decreases.
    const Mag next = mp::mag_div(mp::mag_make(sqrt_up((m + 1) * (m + 2)), 0), two_x2);
    return mp::mag_less(next, mp::mag_make(1, 0)) && terms < term_cap;
  });
  out = {mp::ball_add_error(sum.re, re_bound), mp::ball_add_error(sum.im, im_bound)};
  return true;
}

// A part beyond any format's range, of the sign of `s` (its ball stands for every such value).
Ball beyond_range(const Ball& s) {
  Ball r = mp::ball_exact(mp::float_from_int(s.mid.negative ? -1 : 1));
  r.mid.exponent += 1 << 20;
  return r;
}

Ball undecided() {
  Ball r = mp::ball_exact(mp::float_from_int(1));
  r.rad = mp::mag_make(1, 1 << 20);
  return r;
}

// y >= 1, |z| large: F = (i sqrt(pi)/2) exp(-z^2) + S_N + R, |R| <= G_N/(2y),
// G_N = (2N-1)!!/(2|z|^2)^N; and Re R, odd in x, also below x sup|R'| <= x (2N+1) H_N/(2y^2),
// H_N = (2N-1)!!/(2y^2)^N.
bool away_from_real_axis(double x, double y, int n, Complex& out) {
  Complex inverse;
  if (!mp::complex_inverse(argument(x, y), n, inverse)) return false;
  const Mag x_up = upper_of(x), y_low = lower_of(y);
  const Mag two_r2 = mp::mag_mul_2exp(mp::ball_lower(square_sum(x, y, n)), 1);
  const Mag two_y2 = mp::mag_mul_lower(mp::mag_mul_2exp(y_low, 1), y_low);
  const Mag target = mp::mag_make(1, -64 * static_cast<std::int64_t>(n));
  // Each part's size is about that of its part of 1/(2z); a part of x = 0 is not computed.
  const Mag re_scale = mp::mag_mul(target, mp::ball_lower(inverse.re));
  const Mag im_scale = mp::mag_mul(target, mp::ball_lower(inverse.im));
  const std::uint64_t term_cap = term_limit(n);
  Mag g = mp::mag_make(1, 0), h = g, re_bound, im_bound;
  const Complex sum = asymptotic_sum(inverse, n, [&](std::uint64_t terms) {
    g = mp::mag_div(mp::mag_mul(g, mp::mag_make(2 * terms - 1, 0)), two_r2);
    h = mp::mag_div(mp::mag_mul(h, mp::mag_make(2 * terms - 1, 0)), two_y2);
    im_bound = mp::mag_div(g, mp::mag_mul_2exp(y_low, 1));
    const Mag alternative =
        mp::mag_div(mp::mag_mul(mp::mag_mul(h, x_up), mp::mag_make(2 * terms + 1, 0)), two_y2);
    re_bound = mp::mag_less(alternative, im_bound) ? alternative : im_bound;
    if (mp::mag_less(im_bound, im_scale) && (x == 0 || mp::mag_less(re_bound, re_scale)))
      return false;
    // Another term while the bound still decreases.
    return mp::mag_less(mp::mag_make(2 * terms + 1, 0), two_r2) && terms < term_cap;
  });
  Complex f{mp::ball_add_error(sum.re, re_bound), mp::ball_add_error(sum.im, im_bound)};
  // The exponential term (sqrt(pi)/2) e^t (sin 2xy + i cos 2xy), t = y^2 - x^2.
  const Ball t = mp::ball_sub(mp::ball_exact(mp::float_product(y, y)),
                              mp::ball_exact(mp::float_product(x, x)), n + 1);
  const bool large = t.mid.top() >= 17;  // |t| >= 2^17
  if (large && t.mid.negative) {
    // e^t < 2^-189000: far below every part (each at least 1/(2|z|^2) > 2^-2052 here).
    const Mag tiny = mp::mag_make(1, -189000);
    f.re = mp::ball_add_error(f.re, tiny);
    f.im = mp::ball_add_error(f.im, tiny);
    out = f;
    return true;
  }
  Ball s, c;
  if (!mp::sin_cos_of_twice_product(x, y, n, s, c)) {
    out = {undecided(), undecided()};
    return true;
  }
  if (large) {
    // e^t > 2^189000: a part is infinite once its sine or cosine is known away from zero by
    // 2^-100000 (its |S_N + R| < 1 then changes nothing).
    const Mag floor = mp::mag_make(1, -100000);
    out.re = mp::mag_less(floor, mp::ball_lower(s)) ? beyond_range(s) : undecided();
    out.im = mp::mag_less(floor, mp::ball_lower(c)) ? beyond_range(c) : undecided();
    return true;
  }
  const Ball e = mp::ball_mul(mp::ball_exp(t, n), mp::half_sqrt_pi(n + 1), n);
  f.re = mp::ball_add(f.re, mp::ball_mul(e, s, n), n);
  f.im = mp::ball_add(f.im, mp::ball_mul(e, c, n), n);
  out = f;
  return true;
}

// Both parts at a working precision of about p bits.
Complex evaluate(double x, double y, int p) {
  const double x2 = x * x, r2 = x2 + y * y;
  const double threshold = 0.7 * p + 40;
  // Guard bits (fewer at the low precisions that only the tests ask for).
  const double guard = std::min(64, p);
  Complex f;
  if (y < 1 && x2 >= threshold) {
    if (near_real_axis(x, y, limbs_for(p + guard), f)) return f;
  } else if (y >= 1 && r2 >= threshold) {
    if (away_from_real_axis(x, y, limbs_for(p + guard), f)) return f;
  }
  if (!(r2 < 4 * threshold)) return {undecided(), undecided()};
  // Taylor: the terms reach exp(|z|^2) where F may be near 1/|z|; log2(e) < 1.443.
  return taylor(x, y, limbs_for(p + 1.443 * r2 + 32 + guard));
}

}  // namespace

ComplexParts cdawson_accurate_up_to(double x, double y, Format format, int first_bits,
                                    int limit_bits, int* bits_used) {
  ComplexParts out{0.0, 0.0};
  bool re_done = false, im_done = false;
  if (x == 0) re_done = true;  // Re F(iy) = +0
  for (int p = first_bits;; p *= 2) {
    const Complex f = evaluate(x, y, p);
    if (!re_done) re_done = mp::ball_rounds_to(f.re, format.digits, format.least_exponent, out.re);
    if (!im_done) im_done = mp::ball_rounds_to(f.im, format.digits, format.least_exponent, out.im);
    if (re_done && im_done) {
      if (bits_used != nullptr) *bits_used = p;
      return out;
    }
    if (2 * p > limit_bits) {
      // Undecided at the limit: the best estimate, and EDOM to say so.
      if (!re_done) out.re = mp::round_to_format(f.re.mid, format.digits, format.least_exponent);
      if (!im_done) out.im = mp::round_to_format(f.im.mid, format.digits, format.least_exponent);
      errno = EDOM;
      if (bits_used != nullptr) *bits_used = 0;
      return out;
    }
  }
}

ComplexParts cdawson_accurate(double x, double y, Format format) {
  return cdawson_accurate_up_to(x, y, format, kComplexAccurateFirst, kComplexAccurateLimit,
                                nullptr);
}

}  // namespace dawson_integral::detail
