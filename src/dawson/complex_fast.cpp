// SPDX-License-Identifier: MIT
// The fast path of Dawson's integral of a complex argument in the first quadrant: F(z) for
// z = x + iy, x >= 0, y > 0, in double and double-double arithmetic with an error bound for each
// part, and the rounding test that returns both parts only when each is decided. The derivations
// are in docs/complex-fast.md; every bound below is an upper bound on the 1-norm
// |Re e| + |Im e| of the error e, so that it bounds each part's error.
//
//   |z| < 1/32              the odd series F = z Σ (-2)^k z^(2k) / (2k+1)!!, written as
//                           Re F = x·R(x, y), Im F = y·I(x, y): each part to a relative error,
//                           however near an axis z lies (below |z| = 2^-10, for 53 bits, first
//                           x + c and y + c in double alone, with their own rounding test).
//   |z| < 1/4               the same series to k = 11 in the same form, its head a_1 .. a_3 in
//                           double-double, the tail in double.
//   x, y < 9.09             Taylor series about the nearest point z0 of the grid (Z + iZ)/16:
//                           F(z0) from the table (Arb), the coefficients by their recurrence in
//                           double-double, then in double, each with an error bound, and a proven
//                           bound on the rest of the series. What depends on the cell alone
//                           (off the axes the head's corrections, on the axes' row and column the
//                           real coefficients; the bounds' constants) is computed once, on first
//                           use.
//   |z| >= 9, x > y         the asymptotic series (1/(2z)) Σ (2k-1)!! (2z²)^-k, its remainder
//                           bounded from w(z) = (i/π) ∫ exp(-t²)/(z - t) dt; the term
//                           (i√π/2) exp(-z²) is small enough there to count as error.
//   y² - x² large           parts beyond the format's range: ±infinity when the sign of
//                           sin(2xy) (Re) and cos(2xy) (Im) is certain.
// Everything else is left to the accurate path. Exact products by fused multiply-adds where the
// host has them, else by Dekker's splitting; every bound holds for either (where a product's error
// is not a double, below 2^-1022, the bounds carry an absolute term for it).
#include "complex_fast.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "complex_core.h"
#include "complex_fast_tables.h"
#include "double_double.h"
#include "fp_environment.h"

// Every function of the fast path inlines into its two forms (DAWSON_ALWAYS_INLINE), so that the
// one built for fused multiply-adds has them everywhere.

namespace dawson_integral::detail {
namespace {

// ---- Double-double operations (round to nearest; the exact ones in double_double.h).

// a·b for a double-double a: error below 2^-104 |a||b|.
template <bool fma>
DAWSON_ALWAYS_INLINE Pair mul(Pair a, double b) {
  const Pair p = two_prod<fma>(a.hi, b);
  return fast_two_sum(p.hi, p.lo + a.lo * b);
}

// a·b for double-doubles: error below 2^-103 |a||b|.
template <bool fma>
DAWSON_ALWAYS_INLINE Pair mul(Pair a, Pair b) {
  const Pair p = two_prod<fma>(a.hi, b.hi);
  return fast_two_sum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

// a + b: error below 2^-104 (|a| + |b|).
inline Pair add(Pair a, Pair b) {
  const Pair s = two_sum(a.hi, b.hi);
  return two_sum(s.hi, s.lo + (a.lo + b.lo));
}

inline Pair neg(Pair a) { return {-a.hi, -a.lo}; }

struct Complex {
  double re;
  double im;
};

struct ComplexPair {
  Pair re;
  Pair im;
};

inline double norm1(Complex a) { return std::fabs(a.re) + std::fabs(a.im); }
inline double norm1(const ComplexPair& a) { return std::fabs(a.re.hi) + std::fabs(a.im.hi); }

// a1·h1 + a2·h2 + b: the upper halves' products and sums exact (TwoProd, TwoSum), the seven
// lower terms (each below 2^-53 M, M = |a1||h1| + |a2||h2| + |b|) summed in double: error below
// 60·2^-106 M < 2^-99.9 M, the final Fast2Sum's loss (at most 2^-52 of the lower sum) included.
template <bool fma>
DAWSON_ALWAYS_INLINE Pair dot(Pair a1, double h1, Pair a2, double h2, Pair b) {
  const Pair p1 = two_prod<fma>(a1.hi, h1);
  const Pair p2 = two_prod<fma>(a2.hi, h2);
  const Pair s1 = two_sum(p1.hi, p2.hi);
  const Pair s2 = two_sum(s1.hi, b.hi);
  const double lo = ((p1.lo + p2.lo) + (a1.lo * h1 + a2.lo * h2)) + ((s1.lo + s2.lo) + b.lo);
  return fast_two_sum(s2.hi, lo);
}

// a·h + b: error below 2^-99 (|a|₁|h|₁ + |b|₁) (|a|₁ here is that of the double-double, within
// 2^-52 of norm1(a)).
template <bool fma>
DAWSON_ALWAYS_INLINE ComplexPair mul_add(const ComplexPair& a, Complex h, const ComplexPair& b) {
  return {dot<fma>(a.re, h.re, neg(a.im), h.im, b.re), dot<fma>(a.re, h.im, a.im, h.re, b.im)};
}

// a·b for complex double-doubles, each part two products and a sum of double-doubles: error below
// 2^-102 |a|₁|b|₁ (the products' 2^-103 and the sums' 2^-104 of their operands).
template <bool fma>
DAWSON_ALWAYS_INLINE ComplexPair mul(const ComplexPair& a, const ComplexPair& b) {
  return {add(mul<fma>(a.re, b.re), neg(mul<fma>(a.im, b.im))),
          add(mul<fma>(a.re, b.im), mul<fma>(a.im, b.re))};
}

// a·h in double: error below 2^-53 (2 + 2^-53) |a|₁|h|₁.
inline Complex mul(Complex a, Complex h) {
  return {a.re * h.re - a.im * h.im, a.re * h.im + a.im * h.re};
}

// a·h + b in double: error below 3·2^-53 (1 + 2^-50) (|a|₁|h|₁ + |b|₁).
inline Complex mul_add(Complex a, Complex h, Complex b) {
  return {(a.re * h.re - a.im * h.im) + b.re, (a.re * h.im + a.im * h.re) + b.im};
}

constexpr double kInflate = 1.0 + 0x1p-40;  // covers the roundings of every bound's own sums
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// 2^s for -1022 <= s <= 1023, from its bits (std::ldexp is a library call).
inline double pow2(int s) {
  const std::uint64_t bits = static_cast<std::uint64_t>(s + 1023) << 52;
  double v = 0.0;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// v·2^s for |s| <= 2044, in two exact steps of the same sign (one rounding at most, where the
// result is subnormal).
inline double scale_by(double v, int s) {
  const int s1 = s / 2;
  return v * pow2(s1) * pow2(s - s1);
}

// v·2^s (0 <= v <= 2^40) where s may be far below the range: 0 below 2^-2000 (the callers' bounds
// carry absolute terms far above that).
inline double scale_down(double v, int s) {
  return s < -2040 ? 0.0 : scale_by(v, s > 2040 ? 2040 : s);
}

// The exponent of a positive double (ilogb, without the library call for normal ones).
inline int exponent_of(double v) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  const int e = static_cast<int>((bits >> 52) & 0x7ff);
  return e != 0 ? e - 1023 : std::ilogb(v);
}

// ---- The rounding test.

// The value nearest (hi + lo)·2^scale in the format, when every value within (hi + lo ±
// err)·2^scale rounds to it: then true and the value in `out`. |lo| <= ulp(hi) and err >= 0 are
// assumed; hi·2^scale in the double range or beyond it (the test sees overflow).
//
// With q the format's quantum at hi (2^(e - digits + 1), e the exponent of hi·2^scale, at least
// the least subnormal's), H = hi/q, L = lo/q, D = err/q are exact scalings (L and D up to
// underflow, counted in the slack), n the integer nearest H, and d = (H - n) + L: the exact
// value is within |d| + D of n·q, and nearest to n·q when that is below 1/2 (1/4 when |n| is a
// power of two at the top of the quantum's range, where the spacing below halves).
bool round_part(double hi, double lo, double err, int scale, Format format, double& out) {
  if (!(err < 0x1p1000) || !std::isfinite(hi)) return false;
  std::uint64_t bits = 0;
  std::memcpy(&bits, &hi, sizeof bits);
  int e = static_cast<int>((bits >> 52) & 0x7ff) - 1023;
  if (e == -1023) {
    if (hi == 0.0) return false;  // only exact zeros are returned, and not from here
    e = std::ilogb(hi);
  }
  e += scale;
  const int least = format.least_exponent + format.digits - 1;
  const int k = (e < least ? least : e) - (format.digits - 1);  // q = 2^k
  // scale - k lies within [-1100, 1700]: the scalings are exact unless they underflow, whose loss
  // (below 2^-1074 of the unscaled quantity) the slack covers.
  const int s = scale - k;
  const double H = scale_by(hi, s);
  const double L = scale_by(lo, s);
  const double D = scale_by(err, s);
  if (!(std::fabs(H) < 0x1p53)) return false;
  // The nearest integer (from 2^52 on, H is one).
  const double n = std::fabs(H) >= 0x1p52 ? H : (H + 0x1.8p52) - 0x1.8p52;
  const double d = (H - n) + L;  // H - n exact
  const double an = std::fabs(n);
  const double limit = an == pow2(format.digits - 1) ? 0.25 : 0.5;
  if (!((std::fabs(d) + D * kInflate) + 0x1p-50 < limit)) return false;
  if (n == 0.0) {
    // The sign of a zero result needs the sign of the value.
    if (!(std::fabs(hi) > 4.0 * (std::fabs(lo) + err))) return false;
  }
  double v = scale_by(an, k);  // exact, or infinity beyond the range
  const double largest = format.digits == 24 ? 0x1.fffffep127 : 0x1.fffffffffffffp1023;
  if (v > largest) v = kInfinity;
  out = std::copysign(v, hi);
  return true;
}

// round_part for 53 bits where hi·2^scale is normal, 2^-969 <= |hi·2^scale| < 2^1000: there H is
// an integer, so n = H, d = L, and the test |L| + D (1 + 2^-40) + 2^-50 < 1/2 (1/4 where hi is a
// power of two) is the same one unscaled, in units of q = ulp(hi) (the scalings by powers of two
// are exact; |lo| and err·(1 + 2^-40) below 2^-1022 err by 2^-1074 at most, which the 2^-50 q
// covers). Elsewhere (and for 24 bits) round_part itself.
inline bool round_part53(double hi, double lo, double err, int scale, Format format, double& out) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &hi, sizeof bits);
  const int biased = static_cast<int>((bits >> 52) & 0x7ff);
  if (format.digits != 53 || biased == 0 || biased + scale < 54 || biased + scale > 2023 ||
      biased == 0x7ff) {
    return round_part(hi, lo, err, scale, format, out);
  }
  const std::uint64_t q_bits = (bits & 0x7ff0000000000000u) - (std::uint64_t{52} << 52);
  double q = 0.0;
  std::memcpy(&q, &q_bits, sizeof q);
  const double limit = (bits & 0x000fffffffffffffu) == 0 ? 0.25 * q : 0.5 * q;
  if (!((std::fabs(lo) + err * kInflate) + 0x1p-50 * q < limit)) return false;
  out = scale == 0 ? hi : scale_by(hi, scale);  // exact: normal
  return true;
}

// ---- |z| < 1/32: the odd series.

// One part of the odd series' forms, a·factor (a = x or y, factor = R or I within `rel` of its
// value, relative, the product's rounding included), rounded; arguments below 2^-900 scaled up by
// 2^600 (exactly) for the product.
template <bool fma>
DAWSON_ALWAYS_INLINE bool odd_part(double a, Pair factor, double rel, Format format,
                                   double& result) {
  if (a == 0.0) {
    result = 0.0;  // Re F(iy) = +0 exactly
    return true;
  }
  int scale = 0;
  if (a < 0x1p-900) {
    a *= 0x1p600;
    scale = -600;
  }
  const Pair p = mul<fma>(factor, a);
  const double err = a * rel * 1.01;
  return round_part53(p.hi, p.lo, err, scale, format, result);
}

// a_k = (-2)^k/(2k+1)!!, k = 2 .. 6 (doubles; their rounding is counted in the bound).
constexpr double kOddSeries[] = {4.0 / 15.0, -8.0 / 105.0, 16.0 / 945.0, -32.0 / 10395.0,
                                 64.0 / 135135.0};
constexpr Pair kMinusTwoThirds = {-0x1.5555555555555p-1, -0x1.5555555555555p-55};

// F(z) = z G(z²), G(w) = Σ a_k w^k. With w^k = A_k + i v B_k (u = x² - y², v = 2xy; A and B
// real polynomials), Re(z w^k) = x (A_k - 2y² B_k) and Im(z w^k) = y (A_k + 2x² B_k): so
// Re F = x R, Im F = y I with R = 1 + a_1 (x² - 3y²) + Σ_{k>=2} a_k (A_k - 2y²B_k) and
// I = 1 + a_1 (3x² - y²) + Σ_{k>=2} a_k (A_k + 2x²B_k), each within 2^-47 r⁴ + 2^-100 of the
// computed double-double (docs/complex-fast.md), r = |z| < 1/32.
template <bool fma>
DAWSON_ALWAYS_INLINE bool small_series(double x, double y, Format format, ComplexParts& out) {
  // Arguments below 2^-900 are scaled up by 2^600 (exactly) for the products; R and I depend on
  // x² and y² only through terms below 2^-1000, which the absolute 2^-1000 in the bound covers.
  const Pair xx = two_prod<fma>(x, x);
  const Pair yy = two_prod<fma>(y, y);
  const double u = xx.hi - yy.hi;
  const double v2 = 4.0 * (xx.hi * yy.hi);
  const double r2 = xx.hi + yy.hi;
  // Horner on Σ_{k>=2} a_k w^(k-2) in the (A, B) form: (A + ivB)(u + iv) = (uA - v²B) + iv(A + uB).
  // Below r² = 2^-24 the terms from k = 3 on are below 0.54 r⁶ < 2^-72 (their sum, in the bound).
  // Else to k = 6: the rest below 2^-59 r⁴, within the 2^-47 r⁴ beside the roundings' 2^-48.9 r⁴
  // (tools/complex_bounds.py); the same operations as the Horner form to k = 7 with a_7 = 0.
  const bool short_form = r2 < 0x1p-24;
  double pa = kOddSeries[0];
  double pb = 0.0;
  if (!short_form) {
    const auto step = [&](double a) {
      const double na = (u * pa - v2 * pb) + a;
      pb = pa + u * pb;
      pa = na;
    };
    pa = kOddSeries[4];
    step(kOddSeries[3]);
    step(kOddSeries[2]);
    step(kOddSeries[1]);
    step(kOddSeries[0]);
  }
  // times w² = (u² - v²) + iv(2u)
  const double wa = u * u - v2;
  const double wb = 2.0 * u;
  const double da = pa * wa - v2 * (pb * wb);
  const double db = pa * wb + pb * wa;
  // First-order terms in double-double: x² - 3y² and 3x² - y².
  const Pair y3 = two_prod<fma>(3.0, yy.hi);
  const Pair x3 = two_prod<fma>(3.0, xx.hi);
  const Pair rho = add(xx, neg(add(y3, {3.0 * yy.lo, 0.0})));
  const Pair sigma = add(add(x3, {3.0 * xx.lo, 0.0}), neg(yy));
  const Pair r1 = mul<fma>(rho, kMinusTwoThirds);
  const Pair s1 = mul<fma>(sigma, kMinusTwoThirds);
  const Pair r = fast_two_sum(1.0, r1.hi);
  const Pair s = fast_two_sum(1.0, s1.hi);
  const Pair re_factor = fast_two_sum(r.hi, r.lo + (r1.lo + (da - 2.0 * (yy.hi * db))));
  const Pair im_factor = fast_two_sum(s.hi, s.lo + (s1.lo + (da + 2.0 * (xx.hi * db))));
  const double rest = short_form ? (r2 * r2) * r2 * 1.01 : 0.0;  // the terms k >= 3 dropped
  const double rel = ((0x1p-47 * (r2 * r2) + rest) + 0x1p-100) + 0x1p-1000;

  const double bound = rel + 0x1p-104 * 1.01;
  return odd_part<fma>(x, re_factor, bound, format, out.re) &&
         odd_part<fma>(y, im_factor, bound, format, out.im);
}

// Below r² = 2^-20, in double only, for 53 bits: Re F = x + c_re, Im F = y + c_im with
// c_re = x (a_1 (x² - 3y²) + a_2 (u² - v² - 4y²u)), c_im = y (a_1 (3x² - y²) + a_2 (u² - v² +
// 4x²u)) (the odd series to k = 2, as above), each within |x| (2^-48 r² + 0.55 r⁶ + 2^-800) of the
// part (docs/complex-fast.md; x and y are 0 or at least 2^-200, so that no product underflows but
// to an exact zero). A part is x + c rounded when the rest of that sum, with the bound, lies within
// half the spacing of the doubles there (a quarter at a power of two). False when either part is
// not decided so: the double-double form then decides.
inline bool tiny_series(double x, double y, ComplexParts& out) {
  constexpr double kA1 = -2.0 / 3.0;
  constexpr double kA2 = 4.0 / 15.0;
  const double xx = x * x;
  const double yy = y * y;
  const double u = xx - yy;
  const double r2 = xx + yy;
  const double base = u * u - 4.0 * (xx * yy);  // u² - v²
  const double re_sum = kA1 * (xx - 3.0 * yy) + kA2 * (base - 4.0 * (yy * u));
  const double im_sum = kA1 * (3.0 * xx - yy) + kA2 * (base + 4.0 * (xx * u));
  const double rel = ((0x1p-48 * r2 + 0.55 * ((r2 * r2) * r2)) + 0x1p-800) * 1.01;
  const auto part = [rel](double a, double sum, double& result) {
    const double c = a * sum;
    const double s = a + c;
    const double t = c - (s - a);  // exact: |c| < 2^-18 |a|
    std::uint64_t bits = 0;
    std::memcpy(&bits, &s, sizeof bits);
    // half the spacing above s, 2^(e - 53), and half that at a power of two
    std::uint64_t half_bits = (bits & 0x7ff0000000000000u) - (std::uint64_t{53} << 52);
    if ((bits & 0x000fffffffffffffu) == 0) half_bits -= std::uint64_t{1} << 52;
    double half = 0.0;
    std::memcpy(&half, &half_bits, sizeof half);
    result = s;
    return (std::fabs(t) + a * rel) * (1.0 + 0x1p-50) < half;
  };
  out.re = 0.0;  // Re F(iy) = +0 exactly
  return (x == 0.0 || part(x, re_sum, out.re)) && part(y, im_sum, out.im);
}

// ---- 1/32 <= |z| < 1/4: the odd series to k = 11, its head in double-double.

// a_k = (-2)^k/(2k+1)!!, k = 4 .. 11 (doubles; their rounding is counted in the bound), and a_2,
// a_3 as double-doubles (a_1 is kMinusTwoThirds).
constexpr double kMediumSeries[] = {
    16.0 / 945.0,       -32.0 / 10395.0,      64.0 / 135135.0,        -128.0 / 2027025.0,
    256.0 / 34459425.0, -512.0 / 654729075.0, 1024.0 / 13749310575.0, -2048.0 / 316234143225.0};
constexpr Pair kFourFifteenths = {0x1.1111111111111p-2, 0x1.1111111111111p-58};
constexpr Pair kMinusEightOver105 = {-0x1.3813813813814p-4, 0x1.fb1fb1fb1fb20p-58};

// a1·b1 + a2·b2 + t + c for double-doubles a, b, c and a double t, where c dominates the sum:
// the upper halves' products and sums exact (TwoProd, TwoSum), the lower terms (together below
// 6·2^-53 M, M = |a1 b1| + |a2 b2| + |t| + |c|) summed in double: error below 2^-100 M
// (docs/complex-fast.md).
template <bool fma>
DAWSON_ALWAYS_INLINE Pair medium_dot(Pair a1, Pair b1, Pair a2, Pair b2, double t, Pair c) {
  const Pair p1 = two_prod<fma>(a1.hi, b1.hi);
  const Pair p2 = two_prod<fma>(a2.hi, b2.hi);
  const Pair s1 = two_sum(p1.hi, p2.hi);
  const Pair s2 = two_sum(s1.hi, t);
  const Pair s3 = two_sum(c.hi, s2.hi);
  const double lo =
      ((p1.lo + p2.lo) + ((a1.hi * b1.lo + a1.lo * b1.hi) + (a2.hi * b2.lo + a2.lo * b2.hi))) +
      (((s1.lo + s2.lo) + s3.lo) + c.lo);
  return fast_two_sum(s3.hi, lo);
}

// Re F = x R, Im F = y I as in small_series, for 1/32 <= r < 1/4: G₁(w) = Σ_{k>=1} a_k w^(k-1)
// = P + ivQ as H(w) + w³T(w), the head H = a_1 + a_2 w + a_3 w² in double-double and the tail
// T = Σ_{k=4}^{11} a_k w^(k-4) by the (A, B) Horner form in double, the two independent; then
// R = 1 + (x² - 3y²)P - 2y²(3x² - y²)Q and I = 1 + (3x² - y²)P + 2x²(x² - 3y²)Q (the Horner step
// to a_0 = 1 and the product by z folded together), each within C r⁸ + 2^-97 r² + 2^-99 +
// 2^-1000 of the computed double-double (docs/complex-fast.md; C checked by
// tools/complex_bounds.py).
template <bool fma>
DAWSON_ALWAYS_INLINE bool medium_series(double x, double y, Format format, ComplexParts& out) {
  const Pair xx = two_prod<fma>(x, x);
  const Pair yy = two_prod<fma>(y, y);
  const Pair uu = add(xx, neg(yy));
  const Pair xy = mul<fma>(xx, yy);
  const Pair vv = {4.0 * xy.hi, 4.0 * xy.lo};
  const double u = uu.hi;
  const double v2 = vv.hi;
  const double r2 = xx.hi + yy.hi;
  // The tail in double, from a_11 to a_4.
  double pa = kMediumSeries[7];
  double pb = 0.0;
  for (int k = 6; k >= 0; --k) {
    const double na = (u * pa - v2 * pb) + kMediumSeries[k];
    pb = pa + u * pb;
    pa = na;
  }
  // times w³ = (u³ - 3uv²) + iv(3u² - v²), in double
  const double u_sq = u * u;
  const double w3a = u * (u_sq - 3.0 * v2);
  const double w3b = 3.0 * u_sq - v2;
  const double ta = w3a * pa - v2 * (w3b * pb);
  const double tb = w3a * pb + w3b * pa;
  // P and Q: the head a_1 + a_2 u + a_3 (u² - v²) and a_2 + 2 a_3 u in double-double, plus w³T.
  constexpr Pair kZero = {0.0, 0.0};
  const Pair w2a = add(mul<fma>(uu, uu), neg(vv));
  const Pair qa =
      medium_dot<fma>(kFourFifteenths, uu, kMinusEightOver105, w2a, ta, kMinusTwoThirds);
  const Pair qb = medium_dot<fma>(kMinusEightOver105, {2.0 * uu.hi, 2.0 * uu.lo}, kZero, kZero, tb,
                                  kFourFifteenths);
  // x² - 3y² = u - 2y² and 3x² - y² = u + 2x², then R and I.
  const Pair rho = add(uu, {-2.0 * yy.hi, -2.0 * yy.lo});
  const Pair sigma = add(uu, {2.0 * xx.hi, 2.0 * xx.lo});
  const Pair t_re = mul<fma>(yy, sigma);
  const Pair t_im = mul<fma>(xx, rho);
  constexpr Pair kOne = {1.0, 0.0};
  const Pair re_factor = medium_dot<fma>(rho, qa, {-2.0 * t_re.hi, -2.0 * t_re.lo}, qb, 0.0, kOne);
  const Pair im_factor = medium_dot<fma>(sigma, qa, {2.0 * t_im.hi, 2.0 * t_im.lo}, qb, 0.0, kOne);
  const double r4 = r2 * r2;
  const double rel = ((0x1.2p-50 * (r4 * r4) + 0x1p-97 * r2) + 0x1p-99) + 0x1p-1000;

  // |R|, |I| < 1.14, so the product's rounding is below 2^-104·1.14 a.
  const double bound = rel + 0x1p-103;
  return odd_part<fma>(x, re_factor, bound, format, out.re) &&
         odd_part<fma>(y, im_factor, bound, format, out.im);
}

// ---- The Taylor grid: z0 = (i + j i)/16.

constexpr int kMaxDoubleDouble = 14;  // coefficients in double-double at most
constexpr int kMaxTerms = 34;         // coefficients at most

// -2/(k+1) as double-doubles, k = 0 .. kMaxDoubleDouble: the double nearest, and the rest (Dekker's
// product is exact in constant evaluation too).
constexpr Pair minus_two_over(int m) {
  const double hi = -2.0 / m;
  // -2 - hi·m exactly: hi·m by Veltkamp's splitting of hi (m has at most 5 bits).
  constexpr double kSplitter = 134217729.0;
  const double t = kSplitter * hi;
  const double h1 = t - (t - hi);
  const double h2 = hi - h1;
  const double md = m;
  const double p = hi * md;
  const double e = ((h1 * md - p) + h2 * md);
  const double rest = (-2.0 - p) - e;  // exact
  return {hi, rest / md};
}

struct Reciprocals {
  Pair r[kMaxTerms + 2];
};

constexpr Reciprocals make_reciprocals() {
  Reciprocals t{};
  for (int m = 1; m < kMaxTerms + 2; ++m) t.r[m] = minus_two_over(m);
  return t;
}
constexpr Reciprocals kMinusTwoOver = make_reciprocals();

// 2/(k+1) rounded, k = 0 .. kMaxTerms (the double steps' rounding counts it).
struct TwoOver {
  double r[kMaxTerms + 2];
};
constexpr TwoOver make_two_over() {
  TwoOver t{};
  for (int m = 1; m < kMaxTerms + 2; ++m) t.r[m] = 2.0 / m;
  return t;
}
constexpr TwoOver kTwoOver = make_two_over();

// The coefficients c_0 .. c_last of the Taylor series about z0, with their error bounds and the
// sums of their terms at ρ that the bounds need (docs/complex-fast.md): c_1 = 1 - 2 z0 c_0, c_(k+1)
// = -2 (z0 c_k + c_(k-1))/(k+1), in double-double while the terms |c_k|₁ρ^k exceed 2^-14 of the
// largest so far, then in double from the upper halves until two fall below 2^-72 of it. On the
// axes' row and column (axis) also the three sums of their bounds.
struct Series {
  ComplexPair cd[kMaxDoubleDouble];
  Complex cs[kMaxTerms];
  double mag[kMaxTerms];       // |c_k|₁ + e_k
  double e[kMaxDoubleDouble];  // e_k of the double-double ones
  int dd_count;                // c_0 .. c_(dd_count - 1) in double-double
  int last;                    // the series is cut after c_last
  double err_sum;              // Σ e_k ρ^k
  double mag_sum;              // Σ |c_k|₁ ρ^k
  double head_terms;           // Σ_{1 <= k < dd_count} |c_k|₁ ρ^k
  double tail_terms;           // Σ_{k >= dd_count} |c_k|₁ ρ^k
  double err_head;             // Σ_{1 <= k < dd_count} e_k ρ^k
  double err_tail;             // Σ_{k >= dd_count} e_k ρ^k
  // For the axes' bounds: Σ e_k k ρ^(k-1), and Σ |c_k|₁ k² ρ^(k-1) over all k and the double ones.
  double err_slope;
  double curve;
  double curve_tail;
  double largest;     // the largest term |c_k|₁ ρ^k
  double power;       // ρ^k (ρ^last at the end)
  double power_prev;  // ρ^(k-1)
};

// c_0 .. c_(dd_count - 1) in double-double.
template <bool fma>
DAWSON_ALWAYS_INLINE void double_double_head(const GridValue& g, Complex z0, double rho, bool axis,
                                             Series& s) {
  const double z1 = norm1(z0);
  ComplexPair* cd = s.cd;
  double* mag = s.mag;
  double err_slope = 0.0;
  double curve = 0.0;
  double power = 1.0;       // ρ^k
  double power_prev = 1.0;  // ρ^(k-1)
  double head_terms = 0.0;
  double err_head = 0.0;
  cd[0] = {{g.re_hi, g.re_lo}, {g.im_hi, g.im_lo}};
  double e_prev = 0.0;
  double e_cur = 0x1p-104 * norm1(cd[0]);  // the table's rounding
  s.e[0] = e_cur;
  mag[0] = norm1(cd[0]) + e_cur;
  double largest = norm1(cd[0]);
  double mag_sum = largest;
  double err_sum = e_cur;
  // c_1 = 1 - 2 z0 c_0 = -2 (z0 c_0 - 1/2)
  cd[1] = mul_add<fma>(cd[0], z0, {{-0.5, 0.0}, {0.0, 0.0}});
  {
    const double step = 0x1p-99 * (norm1(cd[0]) * z1 + 0.5);
    const double e_next = 2.0 * (z1 * e_cur + step);
    cd[1] = {{-2.0 * cd[1].re.hi, -2.0 * cd[1].re.lo}, {-2.0 * cd[1].im.hi, -2.0 * cd[1].im.lo}};
    e_prev = e_cur;
    e_cur = e_next;
  }
  int k = 1;
  power = rho;
  for (;;) {
    const double m = norm1(cd[k]);
    s.e[k] = e_cur;
    mag[k] = m + e_cur;
    const double term = m * power;
    mag_sum += term;
    head_terms += term;
    err_sum += e_cur * power;
    err_head += e_cur * power;
    if (axis) {
      err_slope += e_cur * k * power_prev;
      curve += m * (k * k) * power_prev;
    }
    if (term > largest) largest = term;
    if (k + 1 >= kMaxDoubleDouble ||
        (term < 0x1p-14 * largest && mag[k - 1] * power_prev < 0x1p-14 * largest)) {
      break;
    }
    // t = z0 c_k + c_(k-1), then times -2/(k+1)
    const ComplexPair t = mul_add<fma>(cd[k], z0, cd[k - 1]);
    const Pair& r = kMinusTwoOver.r[k + 1];
    cd[k + 1] = {mul<fma>(t.re, r), mul<fma>(t.im, r)};
    const double t_mag = m * z1 + norm1(cd[k - 1]);
    const double scale = kTwoOver.r[k + 1];
    const double e_next =
        scale * (z1 * e_cur + e_prev + 0x1p-101 * t_mag) + 0x1p-102 * (norm1(cd[k + 1]) * 1.01);
    e_prev = e_cur;
    e_cur = e_next;
    ++k;
    power_prev = power;
    power *= rho;
  }
  s.dd_count = k + 1;  // c_0 .. c_k in double-double
  s.err_sum = err_sum;
  s.mag_sum = mag_sum;
  s.head_terms = head_terms;
  s.err_head = err_head;
  s.err_slope = err_slope;
  s.curve = curve;
  s.largest = largest;
  s.power = power;
  s.power_prev = power_prev;
}

// c_dd_count .. c_last in double from prev and cur (c_(dd_count - 2) and c_(dd_count - 1), within
// e_prev and e_cur); mag[] of the head and the sums of double_double_head as it left them.
DAWSON_ALWAYS_INLINE void double_tail(Complex z0, double rho, bool axis, Complex prev, Complex cur,
                                      double e_prev, double e_cur, Series& s) {
  const double z1 = norm1(z0);
  Complex* cs = s.cs;
  double* mag = s.mag;
  int k = s.dd_count - 1;
  double power = s.power;
  double power_prev = s.power_prev;
  double mag_sum = s.mag_sum;
  double err_sum = s.err_sum;
  double err_slope = s.err_slope;
  double curve = s.curve;
  double curve_tail = 0.0;
  double tail_terms = 0.0;
  double err_tail = 0.0;
  const double largest = s.largest;
  for (;;) {
    if (k + 1 >= kMaxTerms) break;
    const double scale = kTwoOver.r[k + 1];
    const double m_prev = norm1(prev);
    const double m_cur = norm1(cur);
    const Complex t = mul_add(cur, z0, prev);
    const Complex next{-scale * t.re, -scale * t.im};
    const double e_next = scale * ((z1 * e_cur + e_prev) + 0x1p-50 * (m_cur * z1 + m_prev));
    ++k;
    power_prev = power;
    power *= rho;
    cs[k] = next;
    prev = cur;
    cur = next;
    e_prev = e_cur;
    e_cur = e_next;
    const double m = norm1(next);
    mag[k] = m + e_cur;
    const double term = m * power;
    mag_sum += term;
    tail_terms += term;
    err_sum += e_cur * power;
    err_tail += e_cur * power;
    if (axis) {
      err_slope += e_cur * k * power_prev;
      curve += m * (k * k) * power_prev;
      curve_tail += m * (k * k) * power_prev;
    }
    if (term < 0x1p-72 * largest && mag[k - 1] * power_prev < 0x1p-72 * largest) break;
  }
  s.last = k;
  s.err_sum = err_sum;
  s.mag_sum = mag_sum;
  s.tail_terms = tail_terms;
  s.err_tail = err_tail;
  s.err_slope = err_slope;
  s.curve = curve;
  s.curve_tail = curve_tail;
  s.power = power;
  s.power_prev = power_prev;
}

// Both: the double tail continues from the head's last two upper halves (their dropped lower
// halves, below 2^-52 |c|₁, joined to the error bounds).
template <bool fma>
DAWSON_ALWAYS_INLINE void recurrence(const GridValue& g, Complex z0, double rho, bool axis,
                                     Series& s) {
  double_double_head<fma>(g, z0, rho, axis, s);
  const int k = s.dd_count - 1;
  const ComplexPair& a = s.cd[k - 1];
  const ComplexPair& b = s.cd[k];
  double_tail(z0, rho, axis, {a.re.hi, a.im.hi}, {b.re.hi, b.im.hi},
              s.e[k - 1] + 0x1p-52 * norm1(a), s.e[k] + 0x1p-52 * norm1(b), s);
}

// The rest Σ_{k > last} c_k h^k: with q_k = |c_k|₁ ρ^k, q_(k+1) <= κ max(q_k, q_(k-1)),
// κ = 2 ρ (|z0|₁ + ρ)/(last + 1) < 1, so the rest is at most 2 Q κ/(1 - κ),
// Q = max(q_last, q_(last-1)) from the bounds mag[].
inline double series_rest(const Series& s, double rho, double z1) {
  const double kappa = 2.0 * rho * (z1 + rho) / (s.last + 1);
  const double q_last = s.mag[s.last] * s.power;
  const double q_before = s.mag[s.last - 1] * s.power_prev;
  const double q = q_last > q_before ? q_last : q_before;
  return kappa < 0.5 ? 2.0 * q * kappa / (1.0 - kappa) : kInfinity;
}

// On the real axis's row and the imaginary axis's column (and in every cell where the cells'
// table could not be built): the coefficients at the point's own ρ, Horner over them (the double
// tail, then the double-double head) and, on the axes, the bounds proportional to the small
// coordinate.
template <bool fma>
DAWSON_ALWAYS_INLINE bool taylor_axis(double x, double y, double tx, double ty, int i, int j,
                                      Format format, ComplexParts& out) {
  const GridValue& g = kGridValues[j * kGridColumns + i];
  const Complex z0{tx * 0.0625, ty * 0.0625};
  const Complex h{x - z0.re, y - z0.im};  // exact (Sterbenz, or z0 = 0 in that coordinate)
  const double rho = norm1(h);
  const double z1 = norm1(z0);
  Series s;
  recurrence<fma>(g, z0, rho, true, s);
  const int dd_count = s.dd_count;
  const int last = s.last;
  if (last <= dd_count) return false;  // no double tail (not reached: the terms decay slowly)
  const double rest = series_rest(s, rho, z1);

  // Horner: the double tail c_dd_count .. c_last, then the double-double head. Roundings: the
  // double tail's (3·2^-53 a step of the magnitudes), the head's (2^-99 a step of
  // Σ |c_k|₁ ρ^k, with 1% for the magnitudes' own approximations).
  Complex acc = s.cs[last];
  double tail_mag = norm1(s.cs[last]);  // Σ_{k >= dd_count} |c_k|₁ ρ^(k - dd_count)
  for (int n = last - 1; n >= dd_count; --n) {
    acc = mul_add(acc, h, s.cs[n]);
    tail_mag = tail_mag * rho + norm1(s.cs[n]);
  }
  const double tail_count = last - dd_count + 1;
  double head_power = 1.0;
  for (int n = 0; n < dd_count; ++n) head_power *= rho;
  ComplexPair sum = {{acc.re, 0.0}, {acc.im, 0.0}};
  for (int n = dd_count - 1; n >= 0; --n) sum = mul_add<fma>(sum, h, s.cd[n]);
  const double rounding =
      0x1p-51 * tail_count * tail_mag * head_power + 0x1p-101 * (dd_count + 1) * s.mag_sum * 1.01;
  const double err = ((rounding + s.err_sum) + rest) * kInflate + 0x1p-1060;
  // On the real axis's row (z0 real) every c_k is real, and Im F = Σ c_k Im h^k with
  // |Im h^k| <= k ρ^(k-1) y: every error of the imaginary part is proportional to y, below
  // y (Σ e_k k ρ^(k-1) + 3 Σ ε_n |c_k|₁ k² ρ^(k-1)) + (y/ρ) rest (N + 4), ε_n the steps' 2^-51
  // (double) and 2^-99 (double-double) (docs/complex-fast.md). Likewise the real part on the
  // imaginary axis's column, with x. The lesser of the two bounds holds.
  const auto axis_bound = [&](double t) {
    const double b = t * (s.err_slope + 3.0 * (0x1p-51 * s.curve_tail + 0x1p-99 * s.curve * 1.01)) +
                     (t / rho) * rest * (last + 4);
    const double e = b * kInflate + 0x1p-1060;
    return e < err ? e : err;
  };
  if (x == 0.0) {
    out.re = 0.0;  // Re F(iy) = +0 exactly
  } else if (!round_part53(sum.re.hi, sum.re.lo, i == 0 ? axis_bound(x) : err, 0, format, out.re)) {
    return false;
  }
  return round_part53(sum.im.hi, sum.im.lo, j == 0 ? axis_bound(y) : err, 0, format, out.im);
}

// Off the axes, what depends on the cell alone, computed once (docs/complex-fast.md). A call
// recomputes the head's upper parts H_k by the recurrence in double from c_0's upper halves (a few
// cheap steps) and takes c_k as H_k + δ_k, δ_k stored as two floats: the head in double-double
// from 8 bytes a coefficient. Each cell's block of doubles: k0 (a float, rounded up) and the
// counts D_b + 16 N_b of the three bands of t = 16ρ (10 bits each); each band's k1, kd (floats,
// rounded up); c_0 (re.hi, re.lo, im.hi, im.lo, as the table of F(z0) has it); then δ_k's two
// parts as two floats, k = 1 .. D-1: 2.43 MB in all. The bound for every h in the cell with t in
// the band, ρ = |h|₁ <= 1/16: err <= (k0 + t k1 + t^(D_b) kd)(1 + 2^-40) + 2^-1060.
struct GridTable {
  std::vector<std::uint32_t> start;  // row j, column i at j·kGridColumns + i (i, j >= 1)
  std::vector<double> data;
};

// Two floats in the bits of one double of the table.
inline double float_pair(float a, float b) {
  const float f[2] = {a, b};
  double d = 0.0;
  std::memcpy(&d, f, sizeof d);
  return d;
}

// H_0 = c_0's upper halves, H_1 = 1 - 2 z0 H_0, H_(k+1) = -(2/(k+1)) (z0 H_k + H_(k-1)) in
// double, k < count: the same operations for the table and for a call.
DAWSON_ALWAYS_INLINE void head_in_double(Complex c0, Complex z0, int count, Complex* H) {
  H[0] = c0;
  const Complex t = mul_add(H[0], z0, Complex{-0.5, 0.0});
  H[1] = {-2.0 * t.re, -2.0 * t.im};
  for (int k = 1; k + 1 < count; ++k) {
    // -(2/(k+1)) z0 and -2/(k+1) first, off the chain from H_k to H_(k+1).
    const double scale = -kTwoOver.r[k + 1];
    const Complex u = mul(Complex{scale * z0.re, scale * z0.im}, H[k]);
    H[k + 1] = {u.re + scale * H[k - 1].re, u.im + scale * H[k - 1].im};
  }
}

// The bands of t = 16ρ with their own term counts: t <= 1/2, 3/4, 1.
constexpr int kBands = 3;
constexpr double kBandTop[kBands] = {0.5, 0.75, 1.0};

// The rest Σ_(k > n) c_k h^k at ρ, from the magnitudes M_k (>= |c_k|₁), as series_rest.
inline double grid_rest(const double* mag, int n, double rho, double z1) {
  double pw = 1.0;
  for (int k = 0; k < n - 1; ++k) pw *= rho;
  const double kappa = 2.0 * rho * (z1 + rho) / (n + 1);
  const double q_last = mag[n] * pw * rho;
  const double q_before = mag[n - 1] * pw;
  const double q = q_last > q_before ? q_last : q_before;
  return kappa < 0.5 ? 2.0 * q * kappa / (1.0 - kappa) : kInfinity;
}

// A float and 32 bits in the bits of one double of the table.
inline double float_and_bits(float a, std::uint32_t b) {
  std::uint32_t w[2] = {0, b};
  std::memcpy(w, &a, sizeof a);
  double d = 0.0;
  std::memcpy(&d, w, sizeof d);
  return d;
}

// v rounded up to a float (v >= 0).
inline float float_above(double v) {
  float f = static_cast<float>(v);
  if (static_cast<double>(f) < v) f = std::nextafter(f, std::numeric_limits<float>::infinity());
  return f;
}

// The cell's coefficients at ρ = 1/16, the largest 1-norm of h in a cell: the head in double-double
// by the operations of `double_double_head` (Dekker's products: the same doubles as fused
// multiply-adds here, where no product's error term underflows), c_k replaced by H_k + δ_k (δ_k
// the float nearest c_k - H_k; its error, computed exactly and rounded up, joined to e_k), then the
// double tail from the upper halves of those, as a call computes it. Every sum over k of
// a_k ρ^k (a_k >= 0) at a lesser ρ is at most t^m Σ a_k (1/16)^k when every k >= m: so the terms
// from D on (the double tail's roundings, its coefficients' errors, the rest) scale by t^D, those
// from 1 on by t.
void fill_grid_table(GridTable* table) {
  table->start.resize(kGridRows * kGridColumns);
  table->data.reserve(std::size_t{14} * kGridRows * kGridColumns);
  Series s;
  constexpr double kRho = 0.0625;
  constexpr double kRound = 1.0 + 0x1p-44;  // the sums' and products' roundings below
  for (int j = 1; j < kGridRows; ++j) {
    for (int i = 1; i < kGridColumns; ++i) {
      const Complex z0{i * 0.0625, j * 0.0625};
      const GridValue& g = kGridValues[j * kGridColumns + i];
      double_double_head<false>(g, z0, kRho, false, s);
      const int dd_count = s.dd_count;
      Complex H[kMaxDoubleDouble];
      head_in_double({g.re_hi, g.im_hi}, z0, dd_count, H);
      ComplexPair used[kMaxDoubleDouble];  // H_k + δ_k exactly
      double e_used[kMaxDoubleDouble];
      float delta[2 * kMaxDoubleDouble];
      used[0] = s.cd[0];
      e_used[0] = s.e[0];
      bool finite = true;
      double head_terms = 0.0;
      double err_head = 0.0;
      double power = 1.0;
      for (int k = 1; k < dd_count; ++k) {
        // c_k - H_k = d1 + d2 + lo exactly (two_sum), then δ; the rest |c_k - H_k - δ| bounded
        // by the sum of the magnitudes of its exact parts.
        const auto part = [&](Pair c, double h, float& d, Pair& u) {
          const Pair d12 = two_sum(c.hi, -h);
          const Pair v = two_sum(d12.hi, c.lo);
          d = static_cast<float>(v.hi + (v.lo + d12.lo));
          const Pair w = two_sum(v.hi, -static_cast<double>(d));
          u = two_sum(h, static_cast<double>(d));
          return ((std::fabs(w.hi) + std::fabs(w.lo)) + (std::fabs(v.lo) + std::fabs(d12.lo))) *
                 (1.0 + 0x1p-50);
        };
        const double r = part(s.cd[k].re, H[k].re, delta[2 * k], used[k].re) +
                         part(s.cd[k].im, H[k].im, delta[2 * k + 1], used[k].im);
        finite = finite && std::isfinite(delta[2 * k]) && std::isfinite(delta[2 * k + 1]);
        e_used[k] = (s.e[k] + r) * (1.0 + 0x1p-50);
        power *= kRho;
        const double m = norm1(used[k]);
        s.mag[k] = m + e_used[k];
        head_terms += m * power;
        err_head += e_used[k] * power;
      }
      const double c0 = norm1(s.cd[0]);
      s.mag_sum = c0 + head_terms;
      s.err_sum = e_used[0] + err_head;
      const ComplexPair& a = used[dd_count - 2];
      const ComplexPair& b = used[dd_count - 1];
      double_tail(z0, kRho, false, {a.re.hi, a.im.hi}, {b.re.hi, b.im.hi},
                  e_used[dd_count - 2] + 0x1p-52 * norm1(a),
                  e_used[dd_count - 1] + 0x1p-52 * norm1(b), s);
      double coef = 0.0;  // Σ_k |c_k|₁ + e_k, for where h^k or ρ^k underflows
      for (int n = 0; n <= s.last; ++n) coef += s.mag[n];
      const double z1 = norm1(z0);
      // Each band t <= t_b (1/2, 3/4, 1) of a call's t = 16ρ has its own counts D_b <= D and
      // N_b <= N, by the stopping tests at ρ_b = t_b/16 on the magnitudes M_k at ρ_m, and its
      // constants k1, kd for them.
      std::uint32_t counts = 0;
      float band_bounds[2 * kBands];
      for (int band = 0; band < kBands; ++band) {
        const double t_b = kBandTop[band];
        const double rho_b = kRho * t_b;
        int d_b = dd_count;
        int n_b = s.last;
        if (band + 1 < kBands) {
          double largest = 0.0;
          double pw = 1.0;
          for (int k = 0; k <= s.last; ++k, pw *= rho_b) {
            if (s.mag[k] * pw > largest) largest = s.mag[k] * pw;
          }
          pw = rho_b;
          for (int k = 1; k < dd_count; ++k, pw *= rho_b) {
            if (s.mag[k] * pw < 0x1p-18 * largest &&
                s.mag[k - 1] * (pw / rho_b) < 0x1p-18 * largest) {
              d_b = k + 1 > 2 ? k + 1 : 2;
              break;
            }
          }
          pw = 1.0;
          for (int k = 0; k < d_b + 1; ++k) pw *= rho_b;
          for (int k = d_b + 1; k < s.last; ++k, pw *= rho_b) {
            if (s.mag[k] * pw < 0x1p-72 * largest &&
                s.mag[k - 1] * (pw / rho_b) < 0x1p-72 * largest) {
              n_b = k;
              break;
            }
          }
        }
        const double head_rounding = (0x1p-97 * d_b + 0x1p-103) * 1.01;
        double err_head_b = 0.0;  // Σ_(1 <= k < D_b) e'_k ρ_m^k
        double pw = 1.0;
        for (int k = 1; k < d_b; ++k) {
          pw *= kRho;
          err_head_b += e_used[k] * pw;
        }
        // The tail's terms d_k = c_k h^k as a call computes them (docs/complex-fast.md): E_k,
        // the bound on |d̂_k - c_k h^k|₁ over ρ^k, is the same for every ρ, from the start's
        // (e'_k + 2^-52 |Ĉ_k|₁ and h^k's k - 1 products, the product by it) by
        // E_(k+1) = (2/(k+1)) ((1 + 2^-50)(|z0|₁ E_k + E_(k-1)) + 2^-50 (|z0|₁ M_k + M_(k-1))),
        // M_k = mag[k] >= |c_k|₁; each step rounded up by its factor 1 + 2^-48.
        const ComplexPair& start0 = used[d_b - 2];
        const ComplexPair& start1 = used[d_b - 1];
        double e_prev = e_used[d_b - 2] + (0x1p-52 + 0x1p-53 * 2.01 * (d_b - 2)) * norm1(start0);
        double e_cur = e_used[d_b - 1] + (0x1p-52 + 0x1p-53 * 2.01 * (d_b - 1)) * norm1(start1);
        double tail_err = 0.0;   // Σ_(k >= D_b) E_k ρ_m^k
        double tail_mag = 0.0;   // Σ_(k >= D_b) M_k ρ_m^k
        double tail_power = pw;  // ρ_m^(D_b - 1)
        // Two steps at a time as a call takes them, d_(k+1) and d_(k+2) both from d_k, d_(k-1)
        // (d_(k+2) = R d_k + S d_(k-1), |R| <= r ρ², |S| <= s ρ³, with r, s below; 2^-49 of
        // its terms for its roundings), then one step where one is left.
        int k = d_b - 1;
        const auto one_step = [&](int n, double e1, double e0) {
          return kTwoOver.r[n + 1] *
                 ((1.0 + 0x1p-50) * (z1 * e1 + e0) + 0x1p-50 * (z1 * s.mag[n] + s.mag[n - 1])) *
                 (1.0 + 0x1p-48);
        };
        for (; k + 1 < n_b; k += 2) {
          const double r = kTwoOver.r[k + 2] * (kTwoOver.r[k + 1] * (z1 * z1) + 1.0);
          const double s2 = kTwoOver.r[k + 2] * kTwoOver.r[k + 1] * z1;
          const double e1 = one_step(k, e_cur, e_prev);
          const double e2 = ((1.0 + 0x1p-49) * (r * e_cur + s2 * e_prev) +
                             0x1p-49 * (r * s.mag[k] + s2 * s.mag[k - 1])) *
                            (1.0 + 0x1p-48);
          tail_power *= kRho;
          tail_err += e1 * tail_power;
          tail_mag += s.mag[k + 1] * tail_power;
          tail_power *= kRho;
          tail_err += e2 * tail_power;
          tail_mag += s.mag[k + 2] * tail_power;
          e_prev = e1;
          e_cur = e2;
        }
        for (; k < n_b; ++k) {
          const double e_next = one_step(k, e_cur, e_prev);
          tail_power *= kRho;
          tail_err += e_next * tail_power;
          tail_mag += s.mag[k + 1] * tail_power;
          e_prev = e_cur;
          e_cur = e_next;
        }
        const double sum_rounding = 0x1p-53 * 1.0001 * (n_b - d_b);  // the running sum's
        // The rest after c_(N_b) at ρ <= ρ_b is at most (t/t_b)^(N_b - 1) <= (t/t_b)^(D_b) times
        // its bound at ρ_b (κ(ρ) <= κ(ρ_b), Q(ρ) <= (ρ/ρ_b)^(N_b - 1) Q(ρ_b)).
        double rest = finite && n_b > d_b ? grid_rest(s.mag, n_b, rho_b, z1) : kInfinity;
        for (int n = 0; n < d_b; ++n) rest /= t_b;
        band_bounds[2 * band] =
            float_above((head_rounding * (head_terms + s.tail_terms) + err_head_b) * kRound);
        band_bounds[2 * band + 1] = float_above(
            (tail_err * (1.0 + sum_rounding) + sum_rounding * tail_mag + rest) * kRound);
        counts |= static_cast<std::uint32_t>(d_b + 16 * n_b) << (10 * band);
      }
      table->start[static_cast<std::size_t>(j * kGridColumns + i)] =
          static_cast<std::uint32_t>(table->data.size());
      const double head_rounding = (0x1p-97 * dd_count + 0x1p-103) * 1.01;
      const float k0 =
          float_above((head_rounding * c0 + 0x1p-1000 * (coef + 1.0) + e_used[0]) * kRound);
      table->data.push_back(float_and_bits(k0, counts));
      for (int band = 0; band < kBands; ++band) {
        table->data.push_back(float_pair(band_bounds[2 * band], band_bounds[2 * band + 1]));
      }
      table->data.insert(table->data.end(), {g.re_hi, g.re_lo, g.im_hi, g.im_lo});
      for (int k = 1; k < dd_count; ++k) {
        table->data.push_back(float_pair(delta[2 * k], delta[2 * k + 1]));
      }
    }
  }
}

// Null where memory runs out: the grid then takes the axes' form, at the point's own ρ.
GridTable* build_grid_table() {
  try {
    auto table = std::make_unique<GridTable>();
    fill_grid_table(table.get());
    return table.release();
  } catch (...) {  // out of memory (std::bad_alloc, the one exception the build can meet)
    return nullptr;
  }
}

const GridTable* grid_table() {
  // Built on first use, under the standard environment whatever the caller's (a pure function of
  // the table of F(z0)); thread-safe as a function-local static.
  static const GridTable* const table =
      in_standard_environment<fp_environment::double_units>(build_grid_table);
  return table;
}

// A Horner step of the head, compensated: A·h + c with A = hi + lo, the upper parts' products
// and sums by exact transformations (TwoProd, TwoSum), their error terms and lo·h + c.lo summed in
// double into the new lo, unnormalized. The step's error is the rounding of that lower sum alone,
// below 2^-98 W_n (docs/complex-fast.md): the upper parts' chain is one product and two additions
// a step, the lower one runs beside it.
struct Compensated {
  Complex hi;
  Complex lo;
};

template <bool fma>
DAWSON_ALWAYS_INLINE Compensated horner_step(const Compensated& a, Complex h,
                                             const ComplexPair& c) {
  const Pair p1 = two_prod<fma>(a.hi.re, h.re);
  const Pair p2 = two_prod<fma>(a.hi.im, h.im);
  const Pair s1 = two_sum(p1.hi, -p2.hi);
  const Pair t1 = two_sum(s1.hi, c.re.hi);
  const Pair p3 = two_prod<fma>(a.hi.re, h.im);
  const Pair p4 = two_prod<fma>(a.hi.im, h.re);
  const Pair s2 = two_sum(p3.hi, p4.hi);
  const Pair t2 = two_sum(s2.hi, c.im.hi);
  const double lo_re =
      ((a.lo.re * h.re - a.lo.im * h.im) + c.re.lo) + ((p1.lo - p2.lo) + (s1.lo + t1.lo));
  const double lo_im =
      ((a.lo.re * h.im + a.lo.im * h.re) + c.im.lo) + ((p3.lo + p4.lo) + (s2.lo + t2.lo));
  return {{t1.hi, t2.hi}, {lo_re, lo_im}};
}

// Off the axes: the head H_k + δ_k, the double tail as its terms d_k = c_k h^k, D <= k <= N, by
// their own recurrence from the head's last two upper halves, summed as they come, the head by
// compensated Horner, and the cell's bound at t = 16ρ. Roundings as derived in
// docs/complex-fast.md: the tail's within ρ^k E_k of c_k h^k (E_k from the cell's data) and the
// running sum's, the head's 2^-97 D Σ |c_k|₁ ρ^k, the final additions' 2^-103 Σ |c_k|₁ ρ^k, and
// where a product underflows an absolute term far below the cell's 2^-1000 (Σ_k M_k + 1).
template <bool fma>
DAWSON_ALWAYS_INLINE bool taylor_cell(const GridTable& table, double x, double y, double tx,
                                      double ty, int i, int j, Format format, ComplexParts& out) {
  const double* block =
      table.data.data() + table.start[static_cast<std::size_t>(j * kGridColumns + i)];
  const Complex z0{tx * 0.0625, ty * 0.0625};
  const Complex h{x - z0.re, y - z0.im};  // exact (Sterbenz)
  const double rho = norm1(h);
  const double ratio = 16.0 * rho;  // t, exact
  const int band = (ratio > kBandTop[0] ? 1 : 0) + (ratio > kBandTop[1] ? 1 : 0);
  std::uint32_t head[2];  // k0's bits, and the bands' counts D_b + 16 N_b, 10 bits each
  std::memcpy(head, block, sizeof head);
  float k0 = 0.0f;
  std::memcpy(&k0, head, sizeof k0);
  float bound[2];  // the band's k1, kd
  std::memcpy(bound, block + 1 + band, sizeof bound);
  const auto counts = static_cast<int>((head[1] >> (10 * band)) & 1023);
  const int dd_count = counts & 15;
  const int last = counts >> 4;
  if (dd_count < 2) return false;  // not reached: the table has D >= 2 everywhere
  const ComplexPair c0{{block[1 + kBands], block[2 + kBands]},
                       {block[3 + kBands], block[4 + kBands]}};  // the table's F(z0)
  // In one loop (one loop exit to predict, not three): the head's H_k by the steps of
  // head_in_double (the same operations, so the table's doubles), Ĉ_k = H_k + δ_k, and h^k for
  // the double tail below with t^D (t = 16ρ exact) by D - 1 products: within D·2^-53 of its
  // value, or below 2^-1000 where it underflows.
  ComplexPair c[kMaxDoubleDouble];
  c[0] = c0;
  const auto with_delta = [block](int k, Complex v) {
    float delta[2];
    std::memcpy(delta, block + 4 + kBands + k, sizeof delta);
    return ComplexPair{two_sum(v.re, static_cast<double>(delta[0])),
                       two_sum(v.im, static_cast<double>(delta[1]))};
  };
  Complex h_prev{c0.re.hi, c0.im.hi};  // H_0
  const Complex first = mul_add(h_prev, z0, Complex{-0.5, 0.0});
  Complex h_cur{-2.0 * first.re, -2.0 * first.im};  // H_1
  c[1] = with_delta(1, h_cur);
  Complex hk_prev{1.0, 0.0};
  Complex hk = h;
  double t_power = ratio * ratio;
  for (int k = 2; k < dd_count; ++k) {
    const double scale = -kTwoOver.r[k];
    const Complex u = mul(Complex{scale * z0.re, scale * z0.im}, h_cur);
    const Complex next{u.re + scale * h_prev.re, u.im + scale * h_prev.im};
    h_prev = h_cur;
    h_cur = next;
    c[k] = with_delta(k, next);
    hk_prev = hk;
    hk = mul(hk, h);
    t_power *= ratio;
  }
  // The double tail as its terms d_k = c_k h^k: d_(k+1) = -(2/(k+1)) (A d_k + B d_(k-1)),
  // A = z0 h and B = h² rounded once, from d_(D-2), d_(D-1) (the upper halves of Ĉ by h^(D-2),
  // h^(D-1)), summed as they come.
  const Complex a = mul(z0, h);
  const Complex b = mul(h, h);
  Complex prev = mul(Complex{c[dd_count - 2].re.hi, c[dd_count - 2].im.hi}, hk_prev);
  Complex cur = mul(Complex{c[dd_count - 1].re.hi, c[dd_count - 1].im.hi}, hk);
  Complex tail{0.0, 0.0};
  // Two steps at a time from d_(k-1), d_k: d_(k+1) = P d_k + Q d_(k-1) with P = σ_k A,
  // Q = σ_k B, and d_(k+2) = R d_k + S d_(k-1) with R = σ_(k+1)(A P + B), S = σ_(k+1)(A Q) (the two
  // steps composed), σ_k = -2/(k+1): the factors off the chains, which are one complex product
  // and one addition for two terms. Then one step where one is left.
  int k = dd_count - 1;
  for (; k + 1 < last; k += 2) {
    const double s0 = -kTwoOver.r[k + 1];
    const double s1 = -kTwoOver.r[k + 2];
    const Complex p{s0 * a.re, s0 * a.im};
    const Complex q{s0 * b.re, s0 * b.im};
    const Complex ap = mul(a, p);
    const Complex r{s1 * (ap.re + b.re), s1 * (ap.im + b.im)};
    const Complex aq = mul(a, q);
    const Complex s2{s1 * aq.re, s1 * aq.im};
    const Complex p1 = mul(p, cur);
    const Complex q1 = mul(q, prev);
    const Complex p2 = mul(r, cur);
    const Complex q2 = mul(s2, prev);
    const Complex n1{p1.re + q1.re, p1.im + q1.im};
    const Complex n2{p2.re + q2.re, p2.im + q2.im};
    tail = {(tail.re + n1.re) + n2.re, (tail.im + n1.im) + n2.im};
    prev = n1;
    cur = n2;
  }
  for (; k < last; ++k) {
    const double s0 = -kTwoOver.r[k + 1];
    const Complex p = mul(Complex{s0 * a.re, s0 * a.im}, cur);
    const Complex q = mul(Complex{s0 * b.re, s0 * b.im}, prev);
    const Complex next{p.re + q.re, p.im + q.im};
    tail = {tail.re + next.re, tail.im + next.im};
    prev = cur;
    cur = next;
  }
  // The head by compensated Horner, then the tail added.
  Compensated acc{{c[dd_count - 1].re.hi, c[dd_count - 1].im.hi},
                  {c[dd_count - 1].re.lo, c[dd_count - 1].im.lo}};
  for (int n = dd_count - 2; n >= 0; --n) acc = horner_step<fma>(acc, h, c[n]);
  ComplexPair sum{two_sum(acc.hi.re, acc.lo.re), two_sum(acc.hi.im, acc.lo.im)};
  sum.re = add(sum.re, {tail.re, 0.0});
  sum.im = add(sum.im, {tail.im, 0.0});
  const double err = ((static_cast<double>(k0) + ratio * static_cast<double>(bound[0])) +
                      t_power * static_cast<double>(bound[1])) *
                         kInflate +
                     0x1p-1060;
  return round_part53(sum.re.hi, sum.re.lo, err, 0, format, out.re) &&
         round_part53(sum.im.hi, sum.im.lo, err, 0, format, out.im);
}

// ---- Row 0 and column 0 of the grid: real coefficients, each cell's data computed once.

// On row 0 (z0 = x0 real) every c_k is real; on column 0 (z0 = i y0) F(z0 + h) = i G(y0 + s) with
// s = -ih and G(w) = -i F(iw) real on the real axis, g_k = c_k i^(k-1), and by G(conj w) =
// conj G(w), G(y0 + s) = conj(P + iQ) with P + iQ the sum at s' = conj s = (y - y0) + ix: so
// F = i conj(P + iQ) = Q + iP. Either way the sum is P + iQ = Σ g_k (a + ib)^k with g_k real and
// b >= 0 (y on the row, x on the column), and Q carries the bound proportional to b
// (docs/complex-fast.md, "Row 0 and column 0: each cell's data"). Each cell: g_0 .. g_(D-1) as
// double-doubles and g_D .. g_N as doubles at ρ_m = 1/16, and the bounds' constants: for every h
// in the cell, t = 16ρ,
//   err <= (k0 + t k1 + t^D kd)(1 + 2^-40) + 2^-1060,
//   the part proportional to b: b (a0 + t^(D-1) a1)(1 + 2^-40) + 2^-1060.
struct AxisCell {
  std::uint32_t start = 0;  // g_0 .. g_(D-1) as (hi, lo), then g_D .. g_N, in AxisTable::data
  int dd_count = 0;         // D; 0 where the cell's data could not be formed (the point's own ρ)
  int last = 0;             // N
  double k0 = 0.0, k1 = 0.0, kd = 0.0;
  double a0 = 0.0, a1 = 0.0;
};

struct AxisTable {
  AxisCell row[kGridColumns];  // (i, 0), i = 0 .. 145
  AxisCell column[kGridRows];  // (0, j), j = 0 .. 145 (j = 0: cell (0, 0) seen from the column)
  std::vector<double> data;
};

// The cell's real coefficients from the complex recurrence at ρ_m (double_double_head and
// double_tail, Dekker's products: the same doubles on every host), the component that is not an
// exact zero taken with the sign of i^(k-1) on the column; false where the other component is
// not an exact zero or the rest has no bound (not reached).
bool fill_axis_cell(Complex z0, const GridValue& g, bool column, Series& s, AxisCell& cell,
                    std::vector<double>& data) {
  constexpr double kRho = 0.0625;
  constexpr double kRound = 1.0 + 0x1p-44;  // the sums' and products' roundings below
  recurrence<false>(g, z0, kRho, true, s);
  const int dd_count = s.dd_count;
  const int last = s.last;
  if (last <= dd_count || last >= kMaxTerms) return false;
  const double rest = series_rest(s, kRho, norm1(z0));
  if (!std::isfinite(rest)) return false;
  // g_k = c_k i^(k-1): k mod 4 = 0: Im c_k; 1: Re c_k; 2: -Im c_k; 3: -Re c_k.
  const auto real_part = [column](int k, Pair re, Pair im, Pair& out) {
    if (!column) {
      out = re;
      return im.hi == 0.0 && im.lo == 0.0;
    }
    const bool take_im = k % 2 == 0;
    const Pair v = take_im ? im : re;
    const Pair other = take_im ? re : im;
    out = (k % 4 == 2 || k % 4 == 3) ? neg(v) : v;
    return other.hi == 0.0 && other.lo == 0.0;
  };
  cell.start = static_cast<std::uint32_t>(data.size());
  for (int k = 0; k < dd_count; ++k) {
    Pair v{};
    if (!real_part(k, s.cd[k].re, s.cd[k].im, v)) return false;
    data.push_back(v.hi);
    data.push_back(v.lo);
  }
  for (int k = dd_count; k <= last; ++k) {
    Pair v{};
    if (!real_part(k, {s.cs[k].re, 0.0}, {s.cs[k].im, 0.0}, v)) return false;
    data.push_back(v.hi);
  }
  const double c0 = norm1(s.cd[0]);
  const double head_rounding = 0x1p-97 * dd_count * 1.01;  // the compensated head
  const double tail_count = last - dd_count + 1;
  cell.dd_count = dd_count;
  cell.last = last;
  cell.k0 = (head_rounding * c0 + s.e[0]) * kRound;
  cell.k1 = (head_rounding * (s.head_terms + s.tail_terms) + (s.err_head + s.err_tail)) * kRound;
  cell.kd = (0x1p-51 * tail_count * s.tail_terms + rest) * kRound;
  cell.a0 = (s.err_slope + 3.0 * 0x1p-97 * s.curve * 1.01) * kRound;
  cell.a1 = (3.0 * 0x1p-51 * s.curve_tail + 16.0 * rest * (last + 4)) * kRound;
  return true;
}

void fill_axis_table(AxisTable* table) {
  table->data.reserve(std::size_t{40} * (kGridColumns + kGridRows));
  Series s;
  for (int i = 0; i < kGridColumns; ++i) {
    AxisCell& cell = table->row[i];
    if (!fill_axis_cell({i * 0.0625, 0.0}, kGridValues[i], false, s, cell, table->data)) {
      cell.dd_count = 0;
    }
  }
  for (int j = 0; j < kGridRows; ++j) {
    AxisCell& cell = table->column[j];
    if (!fill_axis_cell({0.0, j * 0.0625}, kGridValues[j * kGridColumns], true, s, cell,
                        table->data)) {
      cell.dd_count = 0;
    }
  }
}

// Null where memory runs out: the axes then take taylor_axis, at the point's own ρ.
AxisTable* build_axis_table() {
  try {
    auto table = std::make_unique<AxisTable>();
    fill_axis_table(table.get());
    return table.release();
  } catch (...) {  // out of memory (std::bad_alloc)
    return nullptr;
  }
}

const AxisTable* axis_table() {
  // Built on first use, under the standard environment whatever the caller's; thread-safe.
  static const AxisTable* const table =
      in_standard_environment<fp_environment::double_units>(build_axis_table);
  return table;
}

// horner_step for a real coefficient c: the same operations less those on c's exact zero
// imaginary part (a subset of its roundings). The imaginary part's lower sum, six roundings of
// terms proportional to Im h (docs/complex-fast.md), errs by at most 2^-97 Im h (M + ρM').
template <bool fma>
DAWSON_ALWAYS_INLINE Compensated horner_step_real(const Compensated& a, Complex h, Pair c) {
  const Pair p1 = two_prod<fma>(a.hi.re, h.re);
  const Pair p2 = two_prod<fma>(a.hi.im, h.im);
  const Pair s1 = two_sum(p1.hi, -p2.hi);
  const Pair t1 = two_sum(s1.hi, c.hi);
  const Pair p3 = two_prod<fma>(a.hi.re, h.im);
  const Pair p4 = two_prod<fma>(a.hi.im, h.re);
  const Pair s2 = two_sum(p3.hi, p4.hi);
  const double lo_re =
      ((a.lo.re * h.re - a.lo.im * h.im) + c.lo) + ((p1.lo - p2.lo) + (s1.lo + t1.lo));
  const double lo_im = (a.lo.re * h.im + a.lo.im * h.re) + ((p3.lo + p4.lo) + s2.lo);
  return {{t1.hi, s2.hi}, {lo_re, lo_im}};
}

// P + iQ = Σ g_k (a + ib)^k from the cell's data: Horner over the double tail as taylor_axis, then
// the head by compensated Horner from it, with err (both parts) and the bound of Q proportional
// to b (>= 0).
template <bool fma>
DAWSON_ALWAYS_INLINE void axis_sum(const AxisTable& table, const AxisCell& cell, double a, double b,
                                   ComplexPair& sum, double& err, double& q_err) {
  const double* g = table.data.data() + cell.start;
  const int dd_count = cell.dd_count;
  const int last = cell.last;
  const double* tail = g + dd_count;  // g_k at tail[k] for k >= D (after the D pairs)
  Complex acc{tail[last], 0.0};
  for (int n = last - 1; n >= dd_count; --n) {
    acc = {(acc.re * a - acc.im * b) + tail[n], acc.re * b + acc.im * a};
  }
  Compensated head{acc, {0.0, 0.0}};
  for (int n = dd_count - 1; n >= 0; --n) {
    head = horner_step_real<fma>(head, {a, b}, {g[2 * n], g[2 * n + 1]});
  }
  sum = {two_sum(head.hi.re, head.lo.re), two_sum(head.hi.im, head.lo.im)};
  // t = 16ρ <= 1 (ρ = |a| + |b| rounded: at most 1/16), t^(D-1) and t^D by products: within
  // 2·34·2^-53 of their values with ρ's rounding (in the 2^-40), and the 2^-1068 covers products
  // that underflow (each below 2^-1075, carried by factors t <= 1).
  const double t = 16.0 * (std::fabs(a) + std::fabs(b));
  double t_before = 1.0;
  for (int n = 1; n < dd_count; ++n) t_before *= t;
  const double t_power = t_before * t + 0x1p-1068;
  t_before += 0x1p-1068;
  err = ((cell.k0 + t * cell.k1) + t_power * cell.kd) * kInflate + 0x1p-1060;
  const double e = b * (cell.a0 + t_before * cell.a1) * kInflate + 0x1p-1060;
  q_err = e < err ? e : err;
}

// Row 0 and column 0 from their cells' data; taylor_axis where the table is missing.
template <bool fma>
DAWSON_ALWAYS_INLINE bool taylor_axis_cells(double x, double y, double tx, double ty, int i, int j,
                                            Format format, ComplexParts& out) {
  const AxisTable* table = axis_table();
  // Cell (0, 0) from the row where x >= y, else from the column: the part along the axis nearer z
  // then has the bound proportional to its coordinate.
  const bool on_row = j == 0 && (i != 0 || x >= y);
  const AxisCell* cell = table == nullptr ? nullptr : on_row ? &table->row[i] : &table->column[j];
  if (cell == nullptr || cell->dd_count == 0) {
    return taylor_axis<fma>(x, y, tx, ty, i, j, format, out);
  }
  ComplexPair sum;
  double err = 0.0, q_err = 0.0;
  if (on_row) {
    axis_sum<fma>(*table, *cell, x - tx * 0.0625, y, sum, err, q_err);  // exact (Sterbenz)
    return round_part53(sum.re.hi, sum.re.lo, err, 0, format, out.re) &&
           round_part53(sum.im.hi, sum.im.lo, q_err, 0, format, out.im);
  }
  axis_sum<fma>(*table, *cell, y - ty * 0.0625, x, sum, err, q_err);
  if (x == 0.0) {
    out.re = 0.0;  // Re F(iy) = +0 exactly
  } else if (!round_part53(sum.im.hi, sum.im.lo, q_err, 0, format, out.re)) {
    return false;
  }
  return round_part53(sum.re.hi, sum.re.lo, err, 0, format, out.im);
}

template <bool fma>
DAWSON_ALWAYS_INLINE bool taylor_grid(double x, double y, Format format, ComplexParts& out) {
  const double tx = (16.0 * x + 0x1p52) - 0x1p52;  // nearest integers, exact
  const double ty = (16.0 * y + 0x1p52) - 0x1p52;
  const int i = static_cast<int>(tx);
  const int j = static_cast<int>(ty);
  if (i == 0 || j == 0) return taylor_axis_cells<fma>(x, y, tx, ty, i, j, format, out);
  const GridTable* table = grid_table();
  if (table == nullptr) return taylor_axis<fma>(x, y, tx, ty, i, j, format, out);
  return taylor_cell<fma>(*table, x, y, tx, ty, i, j, format, out);
}

// ---- The term (i√π/2) exp(-z²) = (√π/2) e^a (sin b + i cos b), a = y² - x², b = 2xy.

// b = kπ/2 + r, |r| <= π/4 + 2^-40, as r_hi + r_lo within 2^-95 (b + k) + 2^-1070; k mod 4.
struct Reduced {
  double hi;
  double lo;
  double err;
  int quadrant;
};

template <bool fma>
DAWSON_ALWAYS_INLINE Reduced reduce_half_pi(Pair b) {
  constexpr double kP1 = 0x1.921fb54442d18p0;  // π/2 as three doubles (to 2^-160)
  constexpr double kP2 = 0x1.1a62633145c07p-54;
  constexpr double kP3 = -0x1.f1976b7ed8fbcp-110;
  const double k = (b.hi * 0.63661977236758138 + 0x1.8p52) - 0x1.8p52;  // nearest, < 2^40
  const Pair k1 = two_prod<fma>(k, kP1);
  const Pair k2 = two_prod<fma>(k, kP2);
  // b.hi - k1.hi is exact (Sterbenz, or k = 0); the lower sums' roundings are each below 2^-53
  // of terms under 2^-51 (|b| + k).
  const double r_hi = b.hi - k1.hi;
  const double r_lo = ((b.lo - k1.lo) - k2.hi) - (k2.lo + k * kP3);
  const Pair r = fast_two_sum(r_hi, r_lo);
  return {r.hi, r.lo, 0x1p-95 * (b.hi + k) + 0x1p-1070,
          static_cast<int>(static_cast<std::int64_t>(k) & 3)};
}

// sin and cos of |r| <= π/4 + 2^-40 from the tables at j/64 and the series in s = |r| - j/64,
// |s| <= 1/128 + 2^-40: each within 2^-73 (the series' roundings, 4·2^-53 of terms below 2^-23.5,
// their truncations below 2^-80, the tables' and products' below 2^-100).
struct SinCos {
  Pair sin;
  Pair cos;
};

template <bool fma>
DAWSON_ALWAYS_INLINE SinCos sin_cos(double r_hi, double r_lo) {
  const double a_hi = std::fabs(r_hi);
  const double a_lo = r_hi < 0.0 ? -r_lo : r_lo;
  const double jd = (a_hi * 64.0 + 0x1p52) - 0x1p52;
  const int j = static_cast<int>(jd);
  const Pair sp = fast_two_sum(a_hi - jd * 0.015625, a_lo);  // a_hi - j/64 exact
  const double s = sp.hi;
  const double s2 = s * s;
  // sin s = s + s³ (-1/6 + s²/120 - s⁴/5040 + s⁶/362880), the lower half's term s_lo (1 - s²/2)
  const double qs =
      ((2.755731922398589e-6 * s2 - 1.984126984126984e-4) * s2 + 8.333333333333333e-3) * s2 -
      1.6666666666666666e-1;
  const Pair sin_s = fast_two_sum(s, sp.lo + (s * s2) * qs);
  // cos s = 1 - s²/2 + s⁴ (1/24 - s²/720 + s⁴/40320 - s⁶/3628800) - s s_lo
  const Pair sq = two_prod<fma>(s, s);
  const double qc =
      ((-2.755731922398589e-7 * s2 + 2.48015873015873e-5) * s2 - 1.388888888888889e-3) * s2 +
      4.1666666666666664e-2;
  const Pair c1 = fast_two_sum(1.0, -0.5 * sq.hi);
  const Pair cos_s = fast_two_sum(c1.hi, c1.lo + ((-0.5 * sq.lo + (s2 * s2) * qc) - s * sp.lo));
  const Pair sj{kSinTable[j][0], kSinTable[j][1]};
  const Pair cj{kCosTable[j][0], kCosTable[j][1]};
  const Pair sin_a = add(mul<fma>(sj, cos_s), mul<fma>(cj, sin_s));
  const Pair cos_a = add(mul<fma>(cj, cos_s), neg(mul<fma>(sj, sin_s)));
  return {r_hi < 0.0 ? neg(sin_a) : sin_a, cos_a};
}

// E = (√π/2) e^a (sin b + i cos b) = 2^scale (re + i im), with `err` bounding the 1-norm of the
// error in the units of 2^scale. False where b >= 2^30 or a beyond [-1000, 1000].
struct ExpTerm {
  ComplexPair value;
  int scale;
  double err;
};

template <bool fma>
DAWSON_ALWAYS_INLINE bool exp_term(double x, double y, ExpTerm& out) {
  const Pair x2 = two_prod<fma>(x, x);
  const Pair y2 = two_prod<fma>(y, y);
  const Pair a = add(y2, neg(x2));  // within 2^-103 (x² + y²)
  if (!(std::fabs(a.hi) < 1000.0)) return false;
  const Pair xy = two_prod<fma>(x, y);
  const Pair b{2.0 * xy.hi, 2.0 * xy.lo};
  if (!(b.hi < 0x1p30)) return false;
  // a = (64 m + j) ln2/64 + t, |t| <= ln2/128 + 2^-40; e^a = 2^m 2^(j/64) e^t.
  constexpr double kL1 = 0x1.62e42fefa39efp-7;
  constexpr double kL2 = 0x1.abc9e3b39803fp-62;
  constexpr double kL3 = 0x1.7b57a079a1934p-117;
  const double kd = (a.hi * 0x1.71547652b82fep+6 + 0x1.8p52) - 0x1.8p52;
  const Pair p1 = two_prod<fma>(kd, kL1);
  const Pair p2 = two_prod<fma>(kd, kL2);
  const double t_hi0 = a.hi - p1.hi;  // exact (Sterbenz, or kd = 0)
  const double t_lo0 = ((a.lo - p1.lo) - p2.hi) - (p2.lo + kd * kL3);  // within 2^-95
  const Pair t = fast_two_sum(t_hi0, t_lo0);
  // e^t = 1 + t + t²/2 + t³ (1/6 + t/24 + ... + t⁵/40320), within 2^-75 relative.
  const Pair sq = two_prod<fma>(t.hi, t.hi);
  const double pt =
      (((((2.48015873015873e-5 * t.hi + 1.984126984126984e-4) * t.hi + 1.388888888888889e-3) *
             t.hi +
         8.333333333333333e-3) *
            t.hi +
        4.1666666666666664e-2) *
           t.hi +
       1.6666666666666666e-1);
  const Pair e1 = fast_two_sum(1.0, t.hi);
  const Pair e2 = two_sum(e1.hi, 0.5 * sq.hi);
  const Pair et = fast_two_sum(
      e2.hi, e2.lo + (e1.lo + ((0.5 * sq.lo + t.lo * (1.0 + t.hi)) + (t.hi * sq.hi) * pt)));
  const auto ki = static_cast<std::int64_t>(kd);
  const auto j = static_cast<int>(ki & 63);
  const int m = static_cast<int>(ki >> 6);  // floor(k/64)
  constexpr Pair kHalfSqrtPi{0x1.c5bf891b4ef6bp-1, -0x1.618f13eb7ca89p-55};
  const Pair mag = mul<fma>(mul<fma>(Pair{kExp2Table[j][0], kExp2Table[j][1]}, et), kHalfSqrtPi);
  const Reduced r = reduce_half_pi<fma>(b);
  const SinCos sc = sin_cos<fma>(r.hi, r.lo);
  Pair sin_b = sc.sin, cos_b = sc.cos;
  switch (r.quadrant) {
    case 1:
      sin_b = sc.cos, cos_b = neg(sc.sin);
      break;
    case 2:
      sin_b = neg(sc.sin), cos_b = neg(sc.cos);
      break;
    case 3:
      sin_b = neg(sc.cos), cos_b = sc.sin;
      break;
    default:
      break;
  }
  out.value = {mul<fma>(mag, sin_b), mul<fma>(mag, cos_b)};
  out.scale = m;
  // Relative error of the modulus: a's (2^-103 (x² + y²) and t's 2^-95), e^t's 2^-75, the
  // tables' and products' 2^-100; of sin b and cos b, absolute: the reduction's and 2^-73.
  const double rel = (0x1p-103 * (x2.hi + y2.hi) + 0x1p-94) * 1.01 + 0x1p-74;
  out.err = std::fabs(mag.hi) * 2.0 * ((rel + 0x1p-99) * 1.01 + (r.err + 0x1p-73)) * kInflate;
  return true;
}

// ---- |z| >= 9, x > y: the asymptotic series.

// (2k-1)!! for k = 0 .. 29, exact in double up to k = 17 and rounded beyond (counted in the bound
// as 2^-53 of each of those terms).
constexpr double odd_factorial(int k) {
  double f = 1.0;
  for (int i = 1; i <= k; ++i) f *= 2 * i - 1;
  return f;
}

struct OddFactorials {
  double f[32];
};
constexpr OddFactorials make_odd_factorials() {
  OddFactorials t{};
  for (int k = 0; k < 32; ++k) t.f[k] = odd_factorial(k);
  return t;
}
constexpr OddFactorials kOddFactorials = make_odd_factorials();

// (4k + 5)(2k-1)!!, the weights of the asymptotic series' rounding bound (rounded: the bound's
// 1% covers it).
constexpr OddFactorials make_weighted_factorials() {
  OddFactorials t{};
  for (int k = 0; k < 32; ++k) t.f[k] = (4 * k + 5) * odd_factorial(k);
  return t;
}
constexpr OddFactorials kWeightedFactorials = make_weighted_factorials();

// (4k + 1)(2k-1)!!, the same for the long form (the terms from k = 3 on in double).
constexpr OddFactorials make_long_weights() {
  OddFactorials t{};
  for (int k = 0; k < 32; ++k) t.f[k] = (4 * k + 1) * odd_factorial(k);
  return t;
}
constexpr OddFactorials kLongWeights = make_long_weights();

// The same where the terms from k = 7 on are summed in two chains (each through v = u², then
// combined): (4k + 4)(2k-1)!! from k = 7 on.
constexpr OddFactorials make_split_weights() {
  OddFactorials t{};
  for (int k = 0; k < 32; ++k) t.f[k] = (4 * k + (k >= 7 ? 4 : 1)) * odd_factorial(k);
  return t;
}
constexpr OddFactorials kSplitWeights = make_split_weights();

// The rounding bounds' coefficients of u1^k, the double-double part's 2^-96 (2k-1)!! and the
// double part's 2^-53 times the weight, each with the 1% for the bound's own roundings: summed by
// one Horner in place of two.
constexpr OddFactorials make_bound_coefficients(const OddFactorials& weights) {
  OddFactorials t{};
  for (int k = 0; k < 32; ++k) {
    t.f[k] = (0x1p-96 * kOddFactorials.f[k] + 0x1p-53 * weights.f[k]) * 1.01;
  }
  return t;
}
constexpr OddFactorials kShortBound = make_bound_coefficients(kWeightedFactorials);
constexpr OddFactorials kLongBound = make_bound_coefficients(kLongWeights);
constexpr OddFactorials kSplitBound = make_bound_coefficients(kSplitWeights);

// v^n, n >= 1, by squarings: at most n - 1 roundings reach the result (each to the power of its
// operand's share of n), so it is within (1 + 2^-53)^(n-1) of v^n.
template <int n>
DAWSON_ALWAYS_INLINE double power(double v) {
  if constexpr (n == 1) {
    return v;
  } else {
    const double h = power<n / 2>(v);
    return n % 2 == 0 ? h * h : h * h * v;
  }
}

// K = e/Γ(n+1/2) ∫ exp(-s²)(s² + 1)^n ds is at most 8.48 for n = 5, 7, 9, 11, 16, 20, 30 (mpmath,
// see docs/complex-fast.md): the remainder bound on a contour moved 1 below the real axis.
constexpr double kContour = 9.0;

// F = S_n + (i√π/2) exp(-z²) + R_n, S_n = q Σ_{k<n} (2k-1)!! u^k, q = 1/(2z), u = 1/(2z²),
// |R_n| <= (2n-1)!!/(2^(n+1) r^(2n)) min(1/y, K). From max(x, y) = 2^100 on (`scaled`), computed
// with z scaled by 2^-e (exactly) to z' with max(x', y') in [1/2, 1): q = 2^-e q', u = 2^-2e u';
// below, e = 0 (z' = z: nothing overflows, and what underflows the absolute 2^-1000 covers).
template <bool fma, int terms, bool short_head = false, bool scaled = false>
DAWSON_ALWAYS_INLINE bool asymptotic(double x, double y, Format format, ComplexParts& out) {
  const double big = x > y ? x : y;
  const int e = scaled ? exponent_of(big) + 1 : 0;
  const double xs = scaled ? scale_by(x, -e) : x;
  const double ys = scaled ? scale_by(y, -e) : y;  // may lose bits below 2^-1074: only in Im
  // r'² = x'² + y'² and q' = conj(z')/(2 r'²) in double-double.
  const Pair x2 = two_prod<fma>(xs, xs);
  const Pair y2 = two_prod<fma>(ys, ys);
  const Pair r2 = add(x2, y2);
  const double inv_hi = 0.5 / r2.hi;
  // 1/(2 r2) = inv_hi (1 + δ), δ = (1 - 2 r2 inv_hi)
  const Pair p = two_prod<fma>(r2.hi, 2.0 * inv_hi);
  const double delta = ((1.0 - p.hi) - p.lo) - 2.0 * r2.lo * inv_hi;
  const Pair inv = fast_two_sum(inv_hi, inv_hi * delta);
  const ComplexPair qs{mul<fma>(inv, xs), neg(mul<fma>(inv, ys))};
  // u' = 2 q'² = 2 inv² (x'² - y'²) - 4i inv² x'y', beside q' (not through it)
  const Pair inv2 = mul<fma>(inv, inv);
  const Pair xy = two_prod<fma>(xs, ys);
  ComplexPair u{mul<fma>(inv2, add(x2, neg(y2))), mul<fma>(inv2, xy)};
  u.re = {2.0 * u.re.hi, 2.0 * u.re.lo};
  u.im = {-4.0 * u.im.hi, -4.0 * u.im.lo};
  if constexpr (scaled) {
    // u = 2^-2e u'
    const int s = -2 * e;
    u.re = {scale_down(u.re.hi, s), scale_down(u.re.lo, s)};
    u.im = {scale_down(u.im.hi, s), scale_down(u.im.lo, s)};
  }
  const Complex ud{u.re.hi, u.im.hi};
  const double u1 = norm1(ud);
  ComplexPair s_prime{};
  double rounding = 0.0;
  const double q1 = norm1(qs);
  if constexpr (short_head) {
    // Σ_{k<terms} (2k-1)!! u^k = 1 + u + w, w = u² Σ_{k>=2} (2k-1)!! u^(k-2): 1 + u in
    // double-double, w in double from the upper halves of u (Horner), each of its terms below 2^-24
    // of 1 (|u| <= 2^-13 from |z| = 64): G = 1 + u + w in double-double, then S' = q'·G.
    Complex t{kOddFactorials.f[terms - 1], 0.0};
    for (int k = terms - 2; k >= 2; --k) t = mul_add(t, ud, Complex{kOddFactorials.f[k], 0.0});
    const Complex w = mul(mul(t, ud), ud);
    const Pair g1 = fast_two_sum(1.0, u.re.hi);  // |u| < 1
    const Pair g_re = fast_two_sum(g1.hi, g1.lo + (u.re.lo + w.re));
    const Pair g_im = add(u.im, {w.im, 0.0});
    s_prime = mul<fma>(qs, ComplexPair{g_re, g_im});
    // Bounds, relative to |q'|₁ (docs/complex-fast.md), with W = Σ_{k>=2} (2k-1)!! u1^k:
    //   q', u' and the double-double sums and product, 2^-96 (1 + u1 + W);
    //   w: its Horner's roundings (3(k-1)·2^-53 of the term k), the two products by u (4·2^-53),
    //   u's dropped lower halves through the derivative (k·2^-53), the rounded factorials (2^-53)
    //   and the sum into G.re (2·2^-53): 2^-53 Σ (4k + 5) (2k-1)!! u1^k in all.
    double tail = 0.0;
    for (int k = terms - 1; k >= 2; --k) tail = tail * u1 + kShortBound.f[k];
    rounding = q1 * (0x1p-96 * (1.0 + u1) + tail * (u1 * u1));
  } else {
    // Σ_{k<terms} (2k-1)!! u^k = 1 + u H, H = 1 + 3u + m, m = u² Σ_{k>=3} (2k-1)!! u^(k-3): 3u
    // in double-double (an exact product and 3 u.lo), m in double from the upper halves of u
    // (Horner, then two products by u), H and G = 1 + u H in double-double, S' = q' G.
    // From 16 terms on (below |z| = 32), where the bound's k = 3 term would be seen, the term 15u²
    // of H in double-double too (from the exact squares of u's upper halves and 30 u.hi u.lo), m
    // = u³ Σ_{k>=4} (2k-1)!! u^(k-4), and Σ_{k>=7} (2k-1)!! u^(k-7) = E(v) + u O(v), v = u², by
    // two Horner chains of half the length (the odd and the even k), then the steps k = 6 .. 4.
    constexpr bool split = terms >= 16;
    constexpr int low = split ? 4 : 3;  // m's first term
    const auto factorial = [](int k) { return Complex{kOddFactorials.f[k], 0.0}; };
    Complex t{};
    if constexpr (split) {
      const Complex v = mul(ud, ud);
      constexpr int top_odd = (terms - 1) % 2 == 1 ? terms - 1 : terms - 2;
      constexpr int top_even = (terms - 1) % 2 == 0 ? terms - 1 : terms - 2;
      Complex odd = factorial(top_odd);
      for (int k = top_odd - 2; k >= 7; k -= 2) odd = mul_add(odd, v, factorial(k));
      Complex even = factorial(top_even);
      for (int k = top_even - 2; k >= 8; k -= 2) even = mul_add(even, v, factorial(k));
      t = mul_add(even, ud, odd);
      for (int k = 6; k >= low; --k) t = mul_add(t, ud, factorial(k));
    } else {
      t = factorial(terms - 1);
      for (int k = terms - 2; k >= low; --k) t = mul_add(t, ud, factorial(k));
    }
    Complex m = mul(mul(t, ud), ud);
    if constexpr (split) m = mul(m, ud);
    const Pair p_re = two_prod<fma>(3.0, u.re.hi);
    const Pair p_im = two_prod<fma>(3.0, u.im.hi);
    const Pair h1 = fast_two_sum(1.0, p_re.hi);  // |3u| < 1
    Pair h_re{}, h_im{};
    if constexpr (split) {
      // 15u² = 15 (a² - b²) + 30i ab + 30 u.hi u.lo (a + ib = u.hi; u.lo² dropped).
      const Pair a2 = two_prod<fma>(ud.re, ud.re);
      const Pair b2 = two_prod<fma>(ud.im, ud.im);
      const Pair ab = two_prod<fma>(ud.re, ud.im);
      const Pair s_re = mul<fma>(add(a2, neg(b2)), 15.0);
      const Pair s_im = mul<fma>(ab, 30.0);
      const Complex cross = mul(Complex{30.0 * ud.re, 30.0 * ud.im}, Complex{u.re.lo, u.im.lo});
      const Pair h2 = fast_two_sum(h1.hi, s_re.hi);  // |15u²| < |1 + 3u|
      h_re = fast_two_sum(
          h2.hi, (h2.lo + (h1.lo + ((p_re.lo + 3.0 * u.re.lo) + (s_re.lo + cross.re)))) + m.re);
      const Pair h3 = two_sum(p_im.hi, s_im.hi);
      h_im = two_sum(h3.hi, (h3.lo + ((p_im.lo + 3.0 * u.im.lo) + (s_im.lo + cross.im))) + m.im);
    } else {
      h_re = fast_two_sum(h1.hi, h1.lo + ((p_re.lo + 3.0 * u.re.lo) + m.re));
      const Pair h2 = two_sum(p_im.hi, m.im);
      h_im = two_sum(h2.hi, h2.lo + (p_im.lo + 3.0 * u.im.lo));
    }
    const ComplexPair uh = mul<fma>(u, ComplexPair{h_re, h_im});
    const Pair g1 = fast_two_sum(1.0, uh.re.hi);  // |u H| < 1
    const Pair g_re = fast_two_sum(g1.hi, g1.lo + uh.re.lo);
    s_prime = mul<fma>(qs, ComplexPair{g_re, uh.im});
    // Bounds, relative to |q'|₁ (docs/complex-fast.md), with T = Σ_{k>=3} (2k-1)!! u1^k:
    //   q', u', 3u, the double-double sums and the two products, 2^-96 (1 + u1 + 3u1² + T) +
    //   2^-102 u1; m: its Horner's roundings (3(k-2)·2^-53 of the term k), the two products by u
    //   (4·2^-53), u's dropped lower halves (k - 1 times 2^-53), the rounded factorials (2^-53) and
    //   the sums into H (2·2^-53): 2^-53 Σ_{k>=3} (4k + 1) (2k-1)!! u1^k in all. From 16 terms,
    //   Σ from k = 4 (15u² in double-double) with the weights 4k + 4 from k = 7 on (the chains).
    double tail = 0.0;
    for (int k = terms - 1; k >= low; --k) {
      tail = tail * u1 + (split ? kSplitBound : kLongBound).f[k];
    }
    const double u1_2 = u1 * u1;
    if constexpr (split) {
      // 15u² in double-double: 2^-96·15u1³ as the other double-double terms, and its own error
      // (below 2^-98 u1², carried by u) in the 2^-96 u1³ beside it.
      rounding = q1 * (0x1p-96 * (1.0 + u1 * (1.0 + u1 * (3.0 + 16.0 * u1))) +
                       tail * (u1_2 * u1_2) + 0x1p-102 * u1);
    } else {
      rounding =
          q1 * (0x1p-96 * (1.0 + u1 * (1.0 + 3.0 * u1)) + tail * (u1_2 * u1) + 0x1p-102 * u1);
    }
  }
  // The remainder, in the units of q': (2n-1)!!/(2^(n+1) r^(2n)) min(1/y, K) · 2^e
  //   = (2n-1)!! · t'^n · 2^((1-2n) e) · min(1/y, K)/(2 r'^...) with t = 1/(2r²) = 2^-2e t'.
  const double tt = inv.hi * (1.0 + 0x1p-50);  // 1/(2 r'²), rounded up
  const double tn = power<terms>(tt);          // its roundings within tt's 2^-50 rounding up
  const double inv_y = 1.0 / y;
  const double factor = inv_y < kContour ? inv_y : kContour;
  // (2n-1)!!/(2^(n+1) r^(2n)) = (2n-1)!! t^n / 2, and one more 2^e for the units of q':
  const double rest = kOddFactorials.f[terms] * tn * 0.5 * factor * 1.01;
  const double remainder = scaled ? scale_down(rest, e - 2 * terms * e) : rest;
  double err = (rounding + remainder) * kInflate + 0x1p-1000;
  // The exponential term (√π/2) exp(y² - x²) <= 2^(-d log2 e), d = x² - y²: in the units of q',
  // counted as error where that is below 2^-90; else added.
  const double d = (x - y) * (x + y) * (1.0 - 0x1p-50);
  const double bits = d * 1.4426950408889634 * (1.0 - 0x1p-50);
  Pair re = s_prime.re;
  Pair im = s_prime.im;
  int scale = -e;
  // (The switch stays where it was with z scaled for every size: at 2^-90 of 2^-e_unit.)
  const int e_unit = scaled ? e : exponent_of(big) + 1;
  if (bits - e_unit > 90.0) {
    const double exponent = bits > 3000.0 ? 3000.0 : bits;
    err += scale_down(1.0, e - static_cast<int>(exponent)) * kInflate;
  } else {
    ExpTerm et{};
    if (!exp_term<fma>(x, y, et)) return false;
    // Both in the larger one's units, the other scaled down (its error with it).
    const auto down = [](Pair v, int by) {
      return Pair{scale_down(v.hi, by), scale_down(v.lo, by)};
    };
    if (et.scale > scale) {
      const int by = scale - et.scale;
      re = add(et.value.re, down(re, by));
      im = add(et.value.im, down(im, by));
      err = et.err + scale_down(err, by) * kInflate + 0x1p-1000 +
            0x1p-103 * (norm1(et.value) + std::fabs(re.hi) + std::fabs(im.hi));
      scale = et.scale;
    } else {
      const int by = et.scale - scale;
      re = add(re, down(et.value.re, by));
      im = add(im, down(et.value.im, by));
      err = err + scale_down(et.err, by) * kInflate + 0x1p-1000 +
            0x1p-103 * (norm1(s_prime) * 2.0 + std::fabs(re.hi) + std::fabs(im.hi));
    }
  }
  // A part below 2^-1000 is left to the accurate path: a search against Arb found subnormal
  // imaginary parts one ulp off here (|z| from 2^1015, Im F below 2^-1022), beyond the bound.
  const auto tiny = [scale](const Pair& v) {
    return std::fabs(scaled ? scale_by(v.hi, scale) : v.hi) < 0x1p-1000;
  };
  if ((x != 0.0 && tiny(re)) || tiny(im)) return false;
  if (x == 0.0) {
    out.re = 0.0;  // Re F(iy) = +0 exactly
  } else if (!round_part53(re.hi, re.lo, err, scale, format, out.re)) {
    return false;
  }
  return round_part53(im.hi, im.lo, err, scale, format, out.im);
}

// ---- y² - x² beyond the format's range.

// F = (i√π/2) exp(-z²) - (i√π/2) w(z), |w| <= 1 in the upper half-plane: Re F = (√π/2) e^a sin b
// + ρ, Im F = (√π/2) e^a cos b + σ, a = y² - x², b = 2xy, |ρ|, |σ| < 1. A part is ±infinity when
// (√π/2) e^a |sin b| - 1 (cos b) is at least twice the format's largest value, and its sign is
// that of sin b (cos b), when both are certain: b = kπ/2 + r with |r| < π/2 in double-double.
template <bool fma>
DAWSON_ALWAYS_INLINE bool overflowing(double x, double y, Format format, ComplexParts& out) {
  const double a = (y - x) * (y + x) * (1.0 - 0x1p-50);  // below y² - x² (or +inf beyond)
  const double limit = format.digits == 24 ? 128.0 : 1024.0;
  const double abits = a * 1.4426950408889634 * (1.0 - 0x1p-50);
  if (!(abits > limit)) return false;
  // (√π/2) e^a m - 1 >= 2^(limit + 1) when a log2(e) + log2(m) - 0.18 >= limit + 3.
  const auto overflows = [&](double m) {
    return abits + static_cast<double>(exponent_of(m)) - 0.18 >= limit + 3.0;
  };
  if (x == 0.0) {
    // F(iy) = i exp(y²) ∫_0^y exp(-t²) dt: cos b = 1.
    if (!overflows(1.0)) return false;
    out.re = 0.0;
    out.im = kInfinity;
    return true;
  }
  if (!(x * y < 0x1p39)) return false;
  // b = 2xy exactly as a pair (y scaled down where Dekker's splitting could overflow).
  double xs = x;
  double ys = y;
  if (ys > 0x1p900) {
    xs *= 0x1p500;
    ys *= 0x1p-500;
  }
  const Pair xy = two_prod<fma>(xs, ys);
  const Pair b{2.0 * xy.hi, 2.0 * xy.lo};
  // π/2 as three doubles (to 2^-160).
  constexpr double kP1 = 0x1.921fb54442d18p0;
  constexpr double kP2 = 0x1.1a62633145c07p-54;
  constexpr double kP3 = -0x1.f1976b7ed8fbcp-110;
  const double k = (b.hi * 0.63661977236758138 + 0x1.8p52) - 0x1.8p52;  // nearest, < 2^40
  const Pair k1 = two_prod<fma>(k, kP1);
  const Pair k2 = two_prod<fma>(k, kP2);
  // r = b - k π/2: b.hi - k1.hi is exact (Sterbenz, or k = 0).
  const double r_hi = b.hi - k1.hi;
  const double r_lo = ((b.lo - k1.lo) - k2.hi) - (k2.lo + k * kP3);
  const double r = r_hi + r_lo;
  // Error of r below 2^-100 (|b| + k) + k 2^-160 (the roundings of r_lo's sums, each below
  // 2^-53 of terms under 2^-52 |b|).
  const double r_err = 0x1p-95 * (b.hi + k) + 0x1p-1070;
  if (!(std::fabs(r) > 4.0 * r_err)) return false;
  const double sin_r = (std::fabs(r) - 2.0 * r_err) * 0.63;  // |sin r| >= 2|r|/π
  const double cos_r = 0.7;                                  // |r| <= π/4 + 2^-40
  const int quadrant = static_cast<int>(static_cast<std::int64_t>(k) & 3);
  const bool r_negative = r < 0.0;
  // sin(kπ/2 + r), cos(kπ/2 + r): magnitude's lower bound and sign.
  double sin_mag = 0.0, cos_mag = 0.0;
  bool sin_neg = false, cos_neg = false;
  switch (quadrant) {
    case 0:
      sin_mag = sin_r, sin_neg = r_negative, cos_mag = cos_r, cos_neg = false;
      break;
    case 1:
      sin_mag = cos_r, sin_neg = false, cos_mag = sin_r, cos_neg = !r_negative;
      break;
    case 2:
      sin_mag = sin_r, sin_neg = !r_negative, cos_mag = cos_r, cos_neg = true;
      break;
    default:
      sin_mag = cos_r, sin_neg = true, cos_mag = sin_r, cos_neg = r_negative;
      break;
  }
  if (!overflows(sin_mag) || !overflows(cos_mag)) return false;
  out.re = sin_neg ? -kInfinity : kInfinity;
  out.im = cos_neg ? -kInfinity : kInfinity;
  return true;
}

// ---- y > x beyond the grid, y² - x² large: the exponential term alone.

// F - (i√π/2) exp(-z²) = -(i√π/2) w(z) with |w| <= 1 in the upper half-plane, so F is the
// exponential term within 1.2534 > √2·√π/2 (1-norm) more than that term's own error. Where
// (√π/2) e^a >= 2^80, that absolute error is below 2^-80 of the term, far below its own relative
// error (about 2^-71): no series is needed. False where exp_term is (b >= 2^30, |a| >= 1000) or a
// part does not round.
template <bool fma>
DAWSON_ALWAYS_INLINE bool exp_dominant(double x, double y, Format format, ComplexParts& out) {
  ExpTerm et{};
  if (!exp_term<fma>(x, y, et)) return false;
  // 1.2534 in the units of 2^scale (scale > 80 here).
  const double err = et.err + scale_down(1.2534, -et.scale) * kInflate;
  if (x == 0.0) {
    out.re = 0.0;  // Re F(iy) = +0 exactly
  } else if (!round_part53(et.value.re.hi, et.value.re.lo, err, et.scale, format, out.re)) {
    return false;
  }
  return round_part53(et.value.im.hi, et.value.im.lo, err, et.scale, format, out.im);
}

// Below r² = 2^-20, for 53 bits, the form in double alone first (no exact products, so one form
// for both hosts), before the call into the large body of the others.
inline bool tiny_form(double x, double y, Format format, ComplexParts& out) {
  return format.digits == 53 && x * x + y * y < 0x1p-20 && y >= 0x1p-200 &&
         (x == 0.0 || x >= 0x1p-200) && tiny_series(x, y, out);
}

template <bool fma>
DAWSON_ALWAYS_INLINE bool fast_form(double x, double y, Format format, ComplexParts& out) {
  // (Below |z| = 2^-10 tiny_form has been tried first.)
  if (x < 0x1p-5 && y < 0x1p-5 && x * x + y * y < 0x1p-10) {
    return small_series<fma>(x, y, format, out);
  }
  if (x < 0.25 && y < 0.25 && x * x + y * y < 0.0625) return medium_series<fma>(x, y, format, out);
  if (x < 9.09375 && y < 9.09375) return taylor_grid<fma>(x, y, format, out);
  // Beyond the grid |z| > 9.09.
  if (y > x) {
    if (overflowing<fma>(x, y, format, out)) return true;
    // (√π/2) e^(y² - x²) >= 2^80 where (y² - x²) log2(e) - 0.18 >= 80 (both rounded down).
    const double a = (y - x) * (y + x) * (1.0 - 0x1p-50);
    if (a * 1.4426950408889634 * (1.0 - 0x1p-50) >= 80.18) {
      return exp_dominant<fma>(x, y, format, out);
    }
  }
  const double big = x > y ? x : y;
  // The least term counts whose remainder is below 2^-78 of 1/(2r) at each range's start.
  if (big < 12.0) return asymptotic<fma, 30>(x, y, format, out);
  if (big < 16.0) return asymptotic<fma, 20>(x, y, format, out);
  if (big < 32.0) return asymptotic<fma, 16>(x, y, format, out);
  if (big < 64.0) return asymptotic<fma, 11>(x, y, format, out);
  if (big < 256.0) return asymptotic<fma, 9, true>(x, y, format, out);
  if (big < 1024.0) return asymptotic<fma, 7, true>(x, y, format, out);
  if (big < 0x1p100) return asymptotic<fma, 5, true>(x, y, format, out);
  return asymptotic<fma, 5, true, true>(x, y, format, out);
}

#if defined(__FMA__) || defined(__aarch64__)
constexpr bool kUsesFma = true;
#elif (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
#define DAWSON_COMPLEX_FMA_BY_DISPATCH 1
[[gnu::target("fma")]] bool fast_with_fma(double x, double y, Format format, ComplexParts& out) {
  return fast_form<true>(x, y, format, out);
}

[[gnu::noinline]] bool fast_without_fma(double x, double y, Format format, ComplexParts& out) {
  return fast_form<false>(x, y, format, out);
}

[[gnu::target("fma")]] bool small_with_fma(double x, double y, ComplexParts& out) {
  return small_series<true>(x, y, kDoubleFormat, out);
}

bool host_has_fma() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("fma") != 0;
}
const bool kUsesFma = host_has_fma();
#else
constexpr bool kUsesFma = false;
#endif

}  // namespace

bool cdawson_fast(double x, double y, Format format, ComplexParts& out) {
  if (tiny_form(x, y, format, out)) return true;
#if DAWSON_COMPLEX_FMA_BY_DISPATCH
  if (kUsesFma) return fast_with_fma(x, y, format, out);
  return fast_without_fma(x, y, format, out);
#else
  return fast_form<kUsesFma>(x, y, format, out);
#endif
}

bool cdawson_near_zero(double x, double y, ComplexParts& out) {
  if (tiny_form(x, y, kDoubleFormat, out)) return true;
  if (!(x * x + y * y < 0x1p-10)) return false;
#if DAWSON_COMPLEX_FMA_BY_DISPATCH
  if (kUsesFma) return small_with_fma(x, y, out);
  return small_series<false>(x, y, kDoubleFormat, out);
#else
  return small_series<kUsesFma>(x, y, kDoubleFormat, out);
#endif
}

bool cdawson_fast_with_products(double x, double y, Format format, ComplexParts& out, bool fma) {
  if (fma && kUsesFma) return cdawson_fast(x, y, format, out);
  if (tiny_form(x, y, format, out)) return true;
  return fast_form<false>(x, y, format, out);
}

}  // namespace dawson_integral::detail
