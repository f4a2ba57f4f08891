// SPDX-License-Identifier: MIT
// The correctly rounded Dawson integral in binary64 and binary32.
//
// A fast path in double and double-double arithmetic gives hi + lo with a proven relative error
// bound; when the interval hi + lo ± bound rounds to one value, that value is the correctly
// rounded F(x). Otherwise an accurate path in 192-bit fixed point (relative error below 2^-120)
// decides. The error bounds, and how they were obtained, are in correctly_rounded_tables.h (made
// by tools/cr_tables.py) and docs/correctly-rounded.md. The float function has a fast path of its
// own in double, one table of polynomials (tools/cr_float_table.py). Exact products by fused
// multiply-adds where the host has them, else by Dekker's splitting: the same doubles either way.
//
//   |x| < 2^-28          F(x) = x(1 - 2x²/3 + ...) lies within a quarter ulp below x: x.
//   2^-28 <= |x| < 16    Taylor series around grid points, F' = 1 - 2xF.
//   16 <= |x| < 2^54     F(x) = (1/(2x)) Σ (2k-1)!! w^k, w = 1/(2x²), a convergent remainder bound;
//                        from 2^16, just below a power of two, the double function measures F's
//                        distance to the midpoint with 1/(2x) and F − 1/(2x) apart (there 1/(2x)
//                        lies near a midpoint). The odd series below 2^-9 and the 5 terms from
//                        256 are one sequence of operations, so that no branch chooses between
//                        them.
//   |x| >= 2^54          the correction 1/(2x)·w is below the distance of 1/(2x) to any midpoint:
//                        0.5/x, the correctly rounded quotient.
#include "correctly_rounded.h"

#include <dawson/dawson.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>

#include "attributes.h"
#include "correctly_rounded_float_table.h"
#include "correctly_rounded_tables.h"
#include "double_double.h"
#include "fp_environment.h"
#include "uint128.h"

namespace dawson_integral {
namespace {

using detail::kTaylorRows;
using detail::TaylorRow;
using detail::u128;

constexpr double kTiny = 0x1p-28;     // below: F(x) rounds to x
constexpr double kSmallEnd = 0x1p-9;  // the odd series below
constexpr double kTaylorEnd = 16.0;
constexpr double kShortAsymptotic = 256.0;  // from here fewer terms of the asymptotic series
constexpr double kHuge = 0x1p54;            // from here: F(x) rounds as 1/(2x)

// ---- Double-double operations (exact transformations: round to nearest, no fused operations).

// The exact product a·b = hi + lo (double_double.h): every product of the fast paths lies
// between 2^-280 and 2^2, its error term above 2^-340, so the fused and the split forms give the
// same two doubles and every value computed from them is the same, bit for bit.
using detail::fast_two_sum;
using detail::Pair;
using detail::two_prod;
using detail::two_sum;

// c − a·b rounded once, where c − hi is exact for the exact product a·b = hi + lo (as for the
// remainders of the quotients below): one fused multiply-add where the path is built for them,
// else the exact product and two subtractions, the first exact; the same double either way.
template <bool fma>
inline double minus_product(double c, double a, double b) {
  if constexpr (fma) {
    return std::fma(-a, b, c);
  } else {
    const Pair p = two_prod<false>(a, b);
    return (c - p.hi) - p.lo;
  }
}

// The fast path's result: |hi + lo - F| <= bound·hi, |lo| <= ulp(hi)/2, hi > 0.
struct Estimate {
  double hi;
  double lo;
  double bound;
};

// ---- The grid of the Taylor rows: segments [from, to) with step 2^-shift, each with rows for
// the grid points from/step .. to/step inclusive.

struct Segment {
  double to;
  int shift;
  double scale;  // 2^shift
  double step;   // 2^-shift
  int first_row;
  int first_point;
};

constexpr Segment kSegments[] = {{1.0, 8, 256.0, 0x1p-8, 0, 0},
                                 {4.0, 7, 128.0, 0x1p-7, 257, 128},
                                 {8.0, 6, 64.0, 0x1p-6, 642, 256},
                                 {16.0, 4, 16.0, 0x1p-4, 899, 128}};

struct GridPoint {
  const TaylorRow* row;
  int point;  // x0 = point·2^-shift
  int shift;
  double h;  // x - x0, exact
};

inline GridPoint grid_point(double a) {
  // The segment by counting the ends below a, without a branch that arguments could mispredict.
  const Segment* s = kSegments + (int{a >= kSegments[0].to} + int{a >= kSegments[1].to} +
                                  int{a >= kSegments[2].to});
  const double t = a * s->scale;  // exact, below 512
  // The nearest grid point: 0 <= t < 2^52, so t + 2^52 is rounded to an integer (ties to even,
  // so that a point halfway between two takes either row, both of which cover it), whose low bits
  // are that integer; the difference is exact. No branch and no conversion on the way to h.
  const double shifted = t + 0x1p52;
  std::uint64_t bits = 0;
  std::memcpy(&bits, &shifted, sizeof bits);
  const int n = static_cast<int>(bits & 0x3ffu);
  const double x0 = (shifted - 0x1p52) * s->step;
  return {&kTaylorRows[s->first_row + n - s->first_point], n, s->shift, a - x0};
}

// grid_point for the double function's fast path, its segment by a's exponent from a table (a
// shift and a load, where the comparisons took three and their sum): the same segment, row and h.
struct SegmentOfExponent {
  double scale;
  double step;
  const TaylorRow* rows;  // the segment's row of point 0
  int shift;
};

constexpr SegmentOfExponent segment_of_exponent(int e) {
  const Segment& s = kSegments[e < 0 ? 0 : e < 2 ? 1 : e < 3 ? 2 : 3];
  return {s.scale, s.step, kTaylorRows + (s.first_row - s.first_point), s.shift};
}

constexpr int kFirstTaylorExponent = -9;
constexpr SegmentOfExponent kSegmentOfExponent[] = {
    segment_of_exponent(-9), segment_of_exponent(-8), segment_of_exponent(-7),
    segment_of_exponent(-6), segment_of_exponent(-5), segment_of_exponent(-4),
    segment_of_exponent(-3), segment_of_exponent(-2), segment_of_exponent(-1),
    segment_of_exponent(0),  segment_of_exponent(1),  segment_of_exponent(2),
    segment_of_exponent(3)};
static_assert(kSegments[0].to == 1.0 && kSegments[1].to == 4.0 && kSegments[2].to == 8.0 &&
              kSegments[3].to == 16.0);

// 2^-9 <= a < 16, bits its bits.
inline GridPoint grid_point_by_exponent(double a, std::uint64_t bits) {
  const SegmentOfExponent& s =
      kSegmentOfExponent[(bits >> 52) - static_cast<std::uint64_t>(1023 + kFirstTaylorExponent)];
  const double t = a * s.scale;  // as in grid_point
  const double shifted = t + 0x1p52;
  std::uint64_t point_bits = 0;
  std::memcpy(&point_bits, &shifted, sizeof point_bits);
  const int n = static_cast<int>(point_bits & 0x3ffu);
  const double x0 = (shifted - 0x1p52) * s.step;
  return {s.rows + n, n, s.shift, a - x0};
}

// F(x0 + h) = c0 + c1 h + h²(c2 + c3 h + ... + c8 h^6): the tail in double by Estrin's scheme
// (its chain of dependent operations half as long as Horner's), the first two terms in
// double-double. Operation by operation as tools/cr_tables.py bounds it.
template <bool fma>
DAWSON_ALWAYS_INLINE Estimate taylor_fast(const GridPoint& g) {
  const TaylorRow& r = *g.row;
  const double h = g.h;
  static_assert(detail::kFastDegree == 8);
  const double h2 = h * h;
  const double h4 = h2 * h2;
  const double q = ((r.c[0] + r.c[1] * h) + h2 * (r.c[2] + r.c[3] * h)) +
                   h4 * ((r.c[4] + r.c[5] * h) + h2 * r.c[6]);
  const double t = h2 * q;
  const Pair p = two_prod<fma>(r.c1[0], h);
  // Fast2Sum where the generator checks |c0| >= |c1|·step/2 >= |p.hi| on every row (c0 = 0 on
  // the first): the same two doubles as Knuth's sum (the rounded sum and its exact error), in
  // three operations of six.
  const Pair s = fast_two_sum(r.c0[0], p.hi);
  double lo = r.c1[1] * h;
  lo += r.c0[1];
  lo += p.lo;
  lo += s.lo;
  lo += t;
  const Pair f = fast_two_sum(s.hi, lo);
  return {f.hi, f.lo, detail::kTaylorFastError};
}

// (2k-1)!! for k = 0 .. 12, exact in double.
constexpr double kOddDoubleFactorials[] = {
    1.0,      1.0,       3.0,        15.0,        105.0,         945.0,         10395.0,
    135135.0, 2027025.0, 34459425.0, 654729075.0, 13749310575.0, 316234143225.0};
static_assert(std::size(kOddDoubleFactorials) == detail::kAsymptoticFastTerms);

// F(x) = q (1 + w + w² G(w)), q = 1/(2x), w = 2q², G = Σ_{k>=2} (2k-1)!! w^(k-2), the sum
// cut after `terms` terms: 13 for 16 <= x < 256, 5 from 256 to 2^54.
template <bool fma, int terms>
DAWSON_ALWAYS_INLINE Estimate asymptotic_fast(double a, double bound) {
  const double q_hi = 0.5 / a;
  const double q_lo = minus_product<fma>(0.5, a, q_hi) * (2.0 * q_hi);  // the first factor is exact
  const Pair w = two_prod<fma>(q_hi, 2.0 * q_hi);                       // 2 q_hi² exactly
  const double w_lo = w.lo + 4.0 * (q_hi * q_lo);
  // G by Estrin's scheme: d_j = (2j+3)!! for j = 0 .. 10.
  static_assert(detail::kAsymptoticFastTerms == 13);
  const double* d = kOddDoubleFactorials + 2;
  const double w2 = w.hi * w.hi;
  const double w4 = w2 * w2;
  const double w8 = w4 * w4;
  const double g = (((d[0] + d[1] * w.hi) + w2 * (d[2] + d[3] * w.hi)) +
                    w4 * ((d[4] + d[5] * w.hi) + w2 * (d[6] + d[7] * w.hi))) +
                   w8 * ((d[8] + d[9] * w.hi) + w2 * d[10]);
  const double v = (w2 * g) * q_hi;
  const Pair m = two_prod<fma>(q_hi, w.hi);
  const Pair s = fast_two_sum(q_hi, m.hi);
  double lo = q_hi * w_lo;
  lo += q_lo * w.hi;
  lo += q_lo;
  lo += m.lo;
  lo += s.lo;
  lo += v;
  const Pair f = fast_two_sum(s.hi, lo);
  return {f.hi, f.lo, bound};
}

// The odd series below 2^-9 and the 5-term asymptotic series from 256 as one sequence of
// operations, so that no branch chooses between them (on arguments of random magnitude such a
// branch is mispredicted about as often as not):
//   F = b + (r·2b + b·(y·P(y))),  P(y) = ((d3 y + d2) y + d1) y + d0,
// near 0: b = a, r = 0, y = a·a, d = (0, -8/105, 4/15, -2/3), so that
//   F = a + a·(y·p(y)), p = -2/3 + 4/15 y - 8/105 y² (0·y + d2 = d2 and 0 + t = t exactly);
// from 256: b = q_hi = 0.5/a, r = 0.5 − a·q_hi exactly, y = w = (2q_hi)·q_hi,
// d = (105, 15, 3, 1), so that F = q_hi + (q_lo + q_hi (g − 1)), g − 1 = w (1 + w G(w)) with
// the 5 terms. Every other operation is the one each series performs alone (as the array lanes
// do), in the same order, so hi, lo and the bounds are that series' (tools/cr_tables.py):
// 2^-69.41 and 2^-66.82.
struct OuterForm {
  double of_a;     // b = a·of_a + q_hi·of_q, each choice exact: 1 or 0
  double of_q;     // and r = (0.5 − a·q_hi)·of_q
  double y_scale;  // y = (b·y_scale)·b: 1 or 2
  double d[4];     // d3, d2, d1, d0
  double bound;
};
static_assert(detail::kAsymptoticShortTerms == 5);
constexpr OuterForm kOuterForms[2] = {
    {1.0,
     0.0,
     1.0,
     {0.0, detail::kSmallCoefficients[2], detail::kSmallCoefficients[1],
      detail::kSmallCoefficients[0]},
     detail::kSmallFastError},
    {0.0,
     1.0,
     2.0,
     {kOddDoubleFactorials[4], kOddDoubleFactorials[3], kOddDoubleFactorials[2], 1.0},
     detail::kAsymptoticShortError}};

// 2^-28 <= a < 2^-9 or 256 <= a < 2^54. The form by the exponent's top bit (set from 2 on), and
// the choices made by products with 0 and 1 (exact, +0 or -0 where a value is dropped, which the
// sums that follow take away exactly), not by branches: GCC turns the choices into branches where
// they are written as conditions.
template <bool fma>
DAWSON_ALWAYS_INLINE Estimate outer_fast(double a) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &a, sizeof bits);
  const OuterForm& form = kOuterForms[bits >> 62];
  const double q_hi = 0.5 / a;  // normal: a is at least 2^-28
  const double b = a * form.of_a + q_hi * form.of_q;
  const double two_b = 2.0 * b;
  const double r = minus_product<fma>(0.5, a, q_hi) * form.of_q;  // the first factor exact
  const double q_lo = r * two_b;
  const double y = (b * form.y_scale) * b;
  double p = form.d[0] * y + form.d[1];
  p = p * y + form.d[2];
  p = p * y + form.d[3];
  const Pair f = fast_two_sum(b, q_lo + b * (y * p));
  return {f.hi, f.lo, form.bound};
}

constexpr double kFarFrom = 0x1p16;

// The doubles from 2^16 on within 2^21 ulps below a power of two, and the power itself (its
// fraction plus 2^21, modulo 2^52, at most 2^21): there 1/(2a) lies near a midpoint between
// doubles and the bound relative to F decides about every second one (see far_rounded below);
// at a = 2^26, F − 1/(2a) is half an ulp of 1/(2a) and a little more.
constexpr std::uint64_t kNearPowerOfTwo = std::uint64_t{1} << 21;
inline bool near_power_of_two(std::uint64_t bits) {
  return ((bits + kNearPowerOfTwo) & 0x000fffffffffffffu) <= kNearPowerOfTwo;
}

// The ranges by their bits: the Taylor rows [2^-9, 16) first, then the 13-term series [16, 256),
// then one form for the rest (outer_fast), so that on random magnitudes about one test in four is
// mispredicted where the ranges' own forms took three or four tests.
template <bool fma>
DAWSON_ALWAYS_INLINE Estimate fast(double a) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &a, sizeof bits);
  constexpr std::uint64_t kFrom = 0x3f60000000000000u;    // 2^-9
  constexpr std::uint64_t kMiddle = 0x4030000000000000u;  // 16
  constexpr std::uint64_t kTo = 0x4070000000000000u;      // 256
  static_assert(kSmallEnd == 0x1p-9 && kTaylorEnd == 16.0 && kShortAsymptotic == 256.0);
  if (bits - kFrom < kMiddle - kFrom) return taylor_fast<fma>(grid_point_by_exponent(a, bits));
  if (bits - kMiddle < kTo - kMiddle) {
    return asymptotic_fast<fma, detail::kAsymptoticFastTerms>(a, detail::kAsymptoticFastError);
  }
  return outer_fast<fma>(a);
}

// The float function's forms by range, in double: a float needs an error well below 2^-24 before
// its rounding test, not the double-double of the double function. Each form is the one that
// tools/cr_float_bounds.py bounds by the running bound of tools/cr_tables.py (every operation
// exact·(1 + d), |d| <= 2^-53, the stored coefficients' roundings as input errors, the truncation
// bounds of docs/correctly-rounded.md), relative to the least F on each interval; that script
// fails when a constant here is below its bound (measured: 2^-37.91, 2^-40.13, 2^-53.00). The
// array forms' vector paths compute these; the scalar function takes the table below.
constexpr int kFloatDegree = 4;  // Taylor rows: c0 + c1 h + ... + c4 h^4 by Estrin
constexpr double kFloatTaylorError = 0x1p-37;
constexpr int kFloatAsymptoticTerms = 6;  // from 16: q (1 + w + 3w² + ... + 945w⁵) by Estrin
constexpr double kFloatAsymptoticError = 0x1p-38;
constexpr double kFloatSmallError = 0x1p-48;  // below 2^-9: a + a (y p(y))

inline Estimate float_fast(double a) {
  if (a < kSmallEnd) {
    const double y = a * a;
    const double p = (detail::kSmallCoefficients[2] * y + detail::kSmallCoefficients[1]) * y +
                     detail::kSmallCoefficients[0];
    return {a + a * (y * p), 0.0, kFloatSmallError};
  }
  if (a < kTaylorEnd) {
    const GridPoint g = grid_point(a);
    const TaylorRow& r = *g.row;
    static_assert(kFloatDegree == 4);
    const double h = g.h;
    const double h2 = h * h;
    return {(r.c0[0] + r.c1[0] * h) + h2 * ((r.c[0] + r.c[1] * h) + h2 * r.c[2]), 0.0,
            kFloatTaylorError};
  }
  const double q = 0.5 / a;
  const double w = (2.0 * q) * q;
  static_assert(kFloatAsymptoticTerms == 6);  // Estrin's scheme
  const double w2 = w * w;
  const double g = (1.0 + w) + w2 * ((3.0 + 15.0 * w) + w2 * (105.0 + 945.0 * w));
  return {q * g, 0.0, kFloatAsymptoticError};
}

// The scalar float function's path (from 2^-28; the table holds every normal float below 2^54):
// one polynomial of degree 6 chosen by the float's exponent and top mantissa bits, the same
// operations for every range, so that no branch between the ranges can be mispredicted (on
// arguments of random magnitude those branches were half the time). Below 16 the polynomials are
// F's Taylor series at the segments' centres, from 16 to 2^21 the asymptotic series' expansions
// there; from 2^21 the argument is scaled into [2^21, 2^22) by a power of two, a = 2^d b, and
// 2^-d times the polynomial of 1/(2b) is 1/(2a), within 1.01/(2a²) of F. The polynomials and the
// bound 2^-40 (proved: 2^-41.51 at most) come from tools/cr_float_table.py, which fails when the
// bound is below its proof.
inline Estimate float_table(float a) {
  std::uint32_t bits = 0;  // by memcpy: not every standard library here has std::bit_cast
  std::memcpy(&bits, &a, sizeof bits);
  const detail::FloatBinade& binade = detail::kFloatBinades[bits >> 23];
  const detail::FloatSegment& s =
      detail::kFloatSegments[binade.first + ((bits & 0x7fffffu) >> binade.shift)];
  // 2^-d a and x0 are multiples of 2^-24 times their binade, t is below half a segment: exact.
  const double t = static_cast<double>(a) * binade.scale - s.x0;
  static_assert(detail::kFloatTableDegree == 6);  // Estrin's scheme
  const double t2 = t * t;
  const double t4 = t2 * t2;
  const double p = ((s.c[0] + s.c[1] * t) + t2 * (s.c[2] + s.c[3] * t)) +
                   t4 * ((s.c[4] + s.c[5] * t) + t2 * s.c[6]);
  return {p * binade.scale, 0.0, detail::kFloatTableError};  // exact
}

// The value nearest hi + lo when every value within the bound rounds alike; else 0. That value is
// hi itself: rounding is monotonic, so down <= hi + lo rounded <= up (lo − err rounded is at most
// lo, lo + err rounded at least), and hi + lo rounds to hi, lo being the exact error of the sum
// that hi rounds (every form ends in Fast2Sum). Returning hi, not down, takes the test's three
// operations off the way to the result.
inline bool decides(const Estimate& e) {
  const double err = e.hi * e.bound;
  const double down = e.hi + (e.lo - err);
  const double up = e.hi + (e.lo + err);
  return down == up;
}
inline double round_double(const Estimate& e) { return decides(e) ? e.hi : 0.0; }

// The float nearest F when the two ends of the bound's interval round to the same float; else 0.
// Rounding is monotonic, so F, between the ends, rounds as they do. The ends as computed lie
// outside the exact ones, hi ∓ bound·hi: err, hi·(bound + 2^-50) rounded, exceeds bound·hi by more
// than 2^-51·hi for every bound below 2^-30 (bound + 2^-50 is exact for the float path's powers of
// two), more than the rounding of hi ∓ err (at most 2^-53·hi) and than the difference of bound·hi
// and bound·F (bound²·hi). Needs lo = 0, as the float path gives it. Two conversions and a
// comparison, where a test against the midpoints around float(hi) took four conversions more.
constexpr bool float_bound_fits(double bound) {
  return bound < 0x1p-30 && (bound + 0x1p-50) - bound == 0x1p-50;
}
static_assert(float_bound_fits(kFloatTaylorError) && float_bound_fits(kFloatAsymptoticError) &&
              float_bound_fits(kFloatSmallError) && float_bound_fits(detail::kFloatTableError));
inline float round_float(const Estimate& e) {
  const double err = e.hi * (e.bound + 0x1p-50);
  const auto down = static_cast<float>(e.hi - err);
  const auto up = static_cast<float>(e.hi + err);
  return down == up ? down : 0.0f;
}

// ---- The accurate path: signed 192-bit fixed point, two's complement, value = W·2^-176.

constexpr int kFraction = 176;

struct Fixed {
  std::uint64_t w[3];  // least significant first
};

constexpr Fixed kOne{{0, 0, std::uint64_t{1} << (kFraction - 128)}};

inline std::uint64_t high64(u128 v) { return static_cast<std::uint64_t>(v >> 64); }
inline std::uint64_t low64(u128 v) { return static_cast<std::uint64_t>(v); }

inline Fixed add(const Fixed& a, const Fixed& b) {
  Fixed r{};
  std::uint64_t carry = 0;
  for (int i = 0; i < 3; ++i) {
    const u128 s = u128(a.w[i]) + u128(b.w[i]) + u128(carry);
    r.w[i] = low64(s);
    carry = high64(s);
  }
  return r;
}

inline Fixed negate(const Fixed& a) {
  const Fixed inverted{{~a.w[0], ~a.w[1], ~a.w[2]}};
  return add(inverted, Fixed{{1, 0, 0}});
}

inline Fixed sub(const Fixed& a, const Fixed& b) { return add(a, negate(b)); }
inline bool negative(const Fixed& a) { return (a.w[2] >> 63) != 0; }
inline Fixed magnitude(const Fixed& a) { return negative(a) ? negate(a) : a; }
inline Fixed with_sign(const Fixed& m, bool neg) { return neg ? negate(m) : m; }

// a·b, the magnitude truncated (error below 2^-176).
inline Fixed mul(const Fixed& a, const Fixed& b) {
  const Fixed x = magnitude(a);
  const Fixed y = magnitude(b);
  std::uint64_t p[6] = {};
  for (int i = 0; i < 3; ++i) {
    std::uint64_t carry = 0;
    for (int j = 0; j < 3; ++j) {
      const u128 t = u128(x.w[i]) * u128(y.w[j]) + u128(p[i + j]) + u128(carry);
      p[i + j] = low64(t);
      carry = high64(t);
    }
    p[i + 3] = carry;
  }
  constexpr int s = kFraction - 128;  // the product's bits from 2·176 down: limbs 2.. shifted
  const Fixed m{{(p[2] >> s) | (p[3] << (64 - s)), (p[3] >> s) | (p[4] << (64 - s)),
                 (p[4] >> s) | (p[5] << (64 - s))}};
  return with_sign(m, negative(a) != negative(b));
}

// a·k exactly (no overflow on the ranges used).
inline Fixed mul_small(const Fixed& a, std::uint32_t k) {
  const Fixed x = magnitude(a);
  Fixed r{};
  std::uint64_t carry = 0;
  for (int i = 0; i < 3; ++i) {
    const u128 t = u128(x.w[i]) * u128(k) + u128(carry);
    r.w[i] = low64(t);
    carry = high64(t);
  }
  return with_sign(r, negative(a));
}

// a/k, the magnitude truncated.
inline Fixed div_small(const Fixed& a, std::uint32_t k) {
  const Fixed x = magnitude(a);
  Fixed r{};
  std::uint64_t rem = 0;
  for (int i = 2; i >= 0; --i) {
    const u128 t = (u128(rem) << 64) | u128(x.w[i]);
    r.w[i] = low64(t / u128(k));
    rem = low64(t % u128(k));
  }
  return with_sign(r, negative(a));
}

// Magnitude shifted right by 0 <= n < 192 bits, truncated.
inline Fixed shift_right(const Fixed& a, int n) {
  const Fixed x = magnitude(a);
  Fixed r{};
  const int limbs = n / 64;
  const int bits = n % 64;
  for (int i = 0; i + limbs < 3; ++i) {
    std::uint64_t v = x.w[i + limbs] >> bits;
    if (bits != 0 && i + limbs + 1 < 3) v |= x.w[i + limbs + 1] << (64 - bits);
    r.w[i] = v;
  }
  return with_sign(r, negative(a));
}

// A double as fixed point, truncated below 2^-176 (|d| < 2^15).
inline Fixed from_double(double d) {
  if (d == 0.0) return Fixed{};
  int e = 0;
  const double m = std::frexp(std::fabs(d), &e);                    // |d| = m·2^e, 1/2 <= m < 1
  const auto bits = static_cast<std::uint64_t>(std::ldexp(m, 53));  // exact
  const int shift = e - 53 + kFraction;                             // |d| = bits·2^(shift-176)
  Fixed r{};
  if (shift >= 0) {
    const int limb = shift / 64;
    const int b = shift % 64;
    r.w[limb] = bits << b;
    if (b != 0 && limb + 1 < 3) r.w[limb + 1] = bits >> (64 - b);
  } else if (shift > -64) {
    r.w[0] = bits >> -shift;
  }
  return with_sign(r, d < 0.0);
}

inline int bit_length(const Fixed& a) {
  for (int i = 2; i >= 0; --i) {
    if (a.w[i] != 0) return 64 * i + 64 - std::countl_zero(a.w[i]);
  }
  return 0;
}

inline bool bit(const Fixed& a, int i) { return ((a.w[i / 64] >> (i % 64)) & 1u) != 0; }

// The bits of a below bit n, as a number compared with 2^(n-1) ± slack: +1 above the midpoint,
// -1 below, 0 within slack of it.
inline int compare_with_half(const Fixed& a, int n, int slack_bits) {
  // rem = a mod 2^n; d = rem - 2^(n-1); decide |d| > 2^slack_bits.
  Fixed rem = a;
  for (int i = 0; i < 3; ++i) {
    const int lo = 64 * i;
    if (lo >= n) {
      rem.w[i] = 0;
    } else if (n - lo < 64) {
      rem.w[i] &= (std::uint64_t{1} << (n - lo)) - 1;
    }
  }
  Fixed half{};
  half.w[(n - 1) / 64] = std::uint64_t{1} << ((n - 1) % 64);
  const Fixed d = sub(rem, half);
  const Fixed m = magnitude(d);
  if (bit_length(m) <= slack_bits + 1) return 0;
  return negative(d) ? -1 : 1;
}

// The value nearest m·2^exponent (m > 0, known within 2^slack_bits units) with the given
// significand bits and least normal exponent.
double round_fixed(const Fixed& m, int exponent, int slack_bits, int digits, int min_exponent,
                   bool* decided) {
  const int lead = bit_length(m) - 1 + exponent;
  const int ulp = (lead < min_exponent ? min_exponent : lead) - (digits - 1);
  const int drop = ulp - exponent;
  const Fixed kept = shift_right(m, drop);
  auto significand = kept.w[0];
  const int side = compare_with_half(m, drop, slack_bits);
  if (decided != nullptr) *decided = side != 0;
  // Within the slack of a midpoint the accurate path cannot decide; the nearest of its own value
  // is returned (not seen on any argument tried; see docs/correctly-rounded.md).
  if (side > 0 || (side == 0 && bit(m, drop - 1))) ++significand;
  return std::ldexp(static_cast<double>(significand), ulp);
}

// The error of the Taylor sums below 2^-156 (2^20 units), of the asymptotic sum below 2^-128
// relative (2^48 units of its significand in [1/2, 2)).
constexpr int kTaylorSlack = 20;
constexpr int kAsymptoticSlack = 48;

double taylor_accurate(double a, int digits, int min_exponent, bool* decided = nullptr) {
  const GridPoint g = grid_point(a);
  const TaylorRow& r = *g.row;
  const auto point = static_cast<std::uint32_t>(g.point);
  const Fixed h = from_double(g.h);
  // x0·c = point·c/2^shift
  const auto times_x0 = [&](const Fixed& c) { return shift_right(mul_small(c, point), g.shift); };
  Fixed previous = add(add(from_double(r.c0[0]), from_double(r.c0[1])), from_double(r.c0[2]));
  Fixed current = sub(kOne, mul_small(times_x0(previous), 2));
  Fixed sum = add(previous, mul(current, h));
  Fixed power = h;
  for (int n = 1; n < detail::kAccurateDegree; ++n) {
    // (n + 1) c_{n+1} = -2 x0 c_n - 2 c_{n-1}
    const Fixed next = negate(div_small(mul_small(add(times_x0(current), previous), 2),
                                        static_cast<std::uint32_t>(n + 1)));
    previous = current;
    current = next;
    power = mul(power, h);
    sum = add(sum, mul(current, power));
  }
  return round_fixed(sum, -kFraction, kTaylorSlack, digits, min_exponent, decided);
}

double asymptotic_accurate(double a, int digits, int min_exponent, bool* decided = nullptr) {
  int e = 0;
  const double scaled = std::frexp(a, &e);  // a = scaled·2^e, e >= 5
  const Fixed s = from_double(scaled);
  const Fixed two = add(kOne, kOne);
  Fixed y = from_double(1.0 / scaled);  // any start within 2^-40 will do: Newton's steps fix it
  for (int i = 0; i < 3; ++i) y = mul(y, sub(two, mul(s, y)));
  const Fixed w = shift_right(mul(y, y), 2 * e + 1);  // 1/(2a²)
  Fixed g = kOne;
  for (int k = detail::kAsymptoticAccurateTerms - 1; k >= 1; --k) {
    g = add(kOne, mul_small(mul(w, g), static_cast<std::uint32_t>(2 * k - 1)));
  }
  return round_fixed(mul(y, g), -kFraction - e - 1, kAsymptoticSlack, digits, min_exponent,
                     decided);
}

// From 2^16 on, F(a) rounded to double by a test of its own, or 0 where it cannot decide. Just
// below a power of two 1/(2a) lies within a few 2^-54 ulps of a midpoint, and F − 1/(2a) is close
// to a whole number of ulps (below 2^26) or below 2^-15 ulps (from 2^33): a bound relative to F on
// a double-double F cannot see which side of the midpoint F is on (with one, every second such
// double or so took the accurate path). Here q = 1/(2a) is formed to 2^-150 relative as
// q_hi + q_lo + q_lo2, and C = F − q apart as m_hi + c_lo, with F − q_hi = g_hi + g_lo; then
// R = q_hi + g_hi and its rounding error ρ exactly (Fast2Sum), and the distance of F to the
// midpoint on ρ's side of R, counted toward R, half − |ρ| ∓ g_lo (half − |ρ| is exact where
// |ρ| >= half/2, by Sterbenz; elsewhere R is the double nearest F). C = q·w·(1 + 3w + 15w² + R'),
// w = 2q² ≤ 2^-33, |R'| ≤ 106w³ (the remainder bound of docs/correctly-rounded.md, four terms).
// The error of g_hi + g_lo is below 2^-113.5·q, proved by hand term by term in
// docs/correctly-rounded.md (2^-80.7·C from c_lo and 3w + 15w², 2^-117.2·q from g_lo's two
// roundings), so a rounded distance beyond 2^-112·q_hi has the sign of the exact one.
template <bool fma>
DAWSON_ALWAYS_INLINE double far_rounded(double a) {
  const double q_hi = 0.5 / a;
  const double two_q = 2.0 * q_hi;
  const double r = minus_product<fma>(0.5, a, q_hi);  // 0.5 − a·q_hi, exact
  const double q_lo = r * two_q;
  const double r2 = minus_product<fma>(r, a, q_lo);  // r − a·q_lo to 2^-53 (r − a·q_lo's hi exact)
  const double q_lo2 = r2 * two_q;
  const Pair w = two_prod<fma>(q_hi, two_q);  // 2 q_hi² exactly
  const double w_lo = w.lo + 4.0 * (q_hi * q_lo);
  const double g1 = w.hi * (3.0 + 15.0 * w.hi);
  const Pair m = two_prod<fma>(q_hi, w.hi);
  double c_lo = m.lo;
  c_lo += q_hi * w_lo;
  c_lo += q_lo * w.hi;
  c_lo += m.hi * g1;
  const Pair g = two_sum(q_lo, m.hi);
  const double g_lo = (g.lo + q_lo2) + c_lo;
  const double rounded = q_hi + g.hi;
  const double rho = g.hi - (rounded - q_hi);  // exact: |g.hi| < 2^-32 q_hi
  std::uint64_t bits = 0;
  std::memcpy(&bits, &rounded, sizeof bits);
  constexpr std::uint64_t kExponent = 0x7ff0000000000000u;
  constexpr std::uint64_t kFractionBits = 0x000fffffffffffffu;
  const std::uint64_t ulp_bits =
      (bits & kExponent) - (std::uint64_t{52} << 52);  // rounded >= 2^-56
  double ulp = 0.0;
  std::memcpy(&ulp, &ulp_bits, sizeof ulp);
  // Chosen by arithmetic, not branches: ρ's sign and the outcome are as random as the arguments.
  const std::uint64_t below = std::signbit(rho) ? 1u : 0u;
  const std::uint64_t power_of_two = (bits & kFractionBits) == 0 ? 1u : 0u;
  // The gap below a power of two is half the one above.
  const double half = ulp * (0.5 - 0.25 * static_cast<double>(below & power_of_two));
  const double d = half - std::fabs(rho);
  const double distance = d - std::copysign(g_lo, rho);
  const double margin = q_hi * 0x1p-112;
  const std::uint64_t keep = 0u - std::uint64_t{distance > margin};
  const std::uint64_t step = 0u - std::uint64_t{distance < -margin};
  const std::uint64_t next = bits + 1u - 2u * below;  // the neighbour on ρ's side
  const std::uint64_t result = (bits & keep) | (next & step);
  double value = 0.0;
  std::memcpy(&value, &result, sizeof value);
  return value;
}

// F(a) rounded to double for 2^-28 <= a < 2^54 by the fast paths, or 0 where they cannot decide:
// what detail::dawson_takes_accurate_path reports (middle_double makes the same tests, with one
// test of the outcome). Just below powers of two from 2^16, far_rounded.
template <bool fma>
inline double double_fast(double a) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &a, sizeof bits);
  if (near_power_of_two(bits) && a >= kFarFrom) return far_rounded<fma>(a);
  return round_double(fast<fma>(a));
}

// F(a) rounded to float for 2^-28 <= a < 2^54: the table's polynomial and the rounding test, the
// accurate path (out of line) where that does not decide. (detail::dawson_float_by_ranges takes
// the forms by range, float_fast.)
DAWSON_NOINLINE float float_accurate(double a) {
  constexpr int least = std::numeric_limits<float>::min_exponent - 1;
  return static_cast<float>(a < kTaylorEnd ? taylor_accurate(a, 24, least)
                                           : asymptotic_accurate(a, 24, least));
}
inline float float_middle(float a) {
  const Estimate e = float_table(a);
  const double err = e.hi * (e.bound + 0x1p-50);  // round_float's test, without its 0
  const auto down = static_cast<float>(e.hi - err);
  if (fp_environment::likely(down == static_cast<float>(e.hi + err))) return down;
  return float_accurate(static_cast<double>(a));
}

// The fast paths with fused multiply-adds where the target always has them; on x86-64 where the
// host has them, chosen at run time (the same bits either way, see two_prod). The test is made
// once, at the library's start; a call before it (from another unit's static constructor) takes
// the form without.
#if defined(__FMA__) || defined(__aarch64__)
constexpr bool kUsesFma = true;
#elif (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
#define DAWSON_FMA_BY_DISPATCH 1
bool host_has_fma() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("fma") != 0;
}
const bool kUsesFma = host_has_fma();
#else
constexpr bool kUsesFma = false;
#endif

// F(x) for x outside 2^-28 <= |x| < 2^54, where it needs neither the fast nor the accurate path.
// The public functions come here, under the full guard, for the rare ones (|x| below the normal
// range or beyond 2^1021 (2^125), infinities, NaNs); every argument inside that range goes to
// middle_double (float_middle) under the guard of the common ranges, in whatever environment the
// caller has (dawson_double_form), so that there is one path for it. Out of line, as the large
// functions they replace were, so that the public functions' straight paths stay as they were.
// Flags: underflow exactly where the result is subnormal (F(x) is inexact for every finite x but
// 0), as its one rounding would raise it; no overflow, invalid or division by zero, the range
// tests being quiet comparisons, which a NaN passes without an invalid operation; inexact as the
// operations leave it (not where x itself is returned).
//   |x| below the normal range: F(x) is x rounded, and subnormal; the product by 1 - 2^-53 (2^-24)
//     rounds back to x (it moves it by less than half its ulp) and raises underflow.
//   |x| beyond 2^1021 (2^125): q = 0.5/x is subnormal, and exact where x is a power of two;
//     q·(q/x), the next term q·w of the series, underflows to zero and raises underflow.
DAWSON_NOINLINE double dawson_double_outside(double x) {
  const double a = std::fabs(x);
  if (!std::isless(a, kHuge)) {
    if (std::isnan(x)) return x + x;  // quiet, payload kept
    if (std::isinf(x)) return std::copysign(0.0, x);
    const double q = 0.5 / x;
    if (a > 0x1p1021) return q + q * (q / x);
    return q;
  }
  return a < 0x1p-1022 ? x * (1 - 0x1p-53) : x;
}

DAWSON_NOINLINE float dawson_single_outside(float x) {
  const double a = std::fabs(static_cast<double>(x));
  if (!std::isless(a, kHuge)) {
    if (std::isnan(x)) return x + x;
    if (std::isinf(x)) return std::copysign(0.0f, x);
    const double q = 0.5 / static_cast<double>(x);
    const auto r = static_cast<float>(q);
    if (a > 0x1p125) return r + r * static_cast<float>(q / static_cast<double>(x));
    return r;
  }
  return a < 0x1p-126 ? x * (1 - 0x1p-24f) : x;
}

// Under the caller's floating-point environment the fast path's error bounds would not hold: both
// compute under round-to-nearest without flush-to-zero. They compute in doubles alone, with no
// x87 instruction (tests/double_code_check.py), so that the guard reads the double unit's
// controls only (MXCSR on x86-64), not the x87 control word as well. The common ranges take a
// cheaper guard, which tests the rounding mode alone (in_standard_environment_normal): for
// 2^-28 <= |x| < 2^54 every operand and exact result of both paths is zero or normal (the fast
// paths' nonzero values lie above 2^-400: products above 2^-340, see two_prod, and a nonzero
// sum or difference of doubles no smaller than the ulp of its least operand; the accurate path
// computes in integers, its doubles the argument, h, 1/scaled and the rounded result, all normal),
// and nothing overflows, is invalid or divides by zero under any rounding; the quotient 0.5/x of
// 2^54 <= |x| <= 2^1021 is normal. Normal |x| < 2^-28 returns x, which needs no environment.
//
// The whole public function in each form of the exact products, so that the choice between them
// is one well predicted test and a jump at entry, not a call within (with x kept across it).
template <bool fma>
DAWSON_ALWAYS_INLINE double middle_double(double a) {
  // double_fast with one test of the outcome, not a value 0 tested again. The test for
  // far_rounded is rarely true on arguments of random magnitude and always true on that family,
  // so that it is well predicted on both.
  std::uint64_t bits = 0;
  std::memcpy(&bits, &a, sizeof bits);
  if (near_power_of_two(bits) && a >= kFarFrom) {
    const double r = far_rounded<fma>(a);
    if (r != 0.0) return r;
  } else {
    const Estimate e = fast<fma>(a);
    if (fp_environment::likely(decides(e))) return e.hi;
  }
  return a < kTaylorEnd ? taylor_accurate(a, 53, -1022) : asymptotic_accurate(a, 53, -1022);
}

template <bool fma>
inline double dawson_double_form(double x) {
  const double a = std::fabs(x);
  if (fp_environment::likely(std::isless(a, kHuge))) {
    if (fp_environment::likely(a >= kTiny)) {
#if DAWSON_FMA_BY_DISPATCH
      // Built for fused multiply-adds itself, so that the guard's copy out of line (for a caller
      // in another rounding mode) keeps them too.
      if constexpr (fma) {
        return in_standard_environment_normal(
            [](double v) __attribute__((target("fma"))) {
              return std::copysign(middle_double<true>(std::fabs(v)), v);
            },
            x);
      }
#endif
      return in_standard_environment_normal(
          [](double v) { return std::copysign(middle_double<fma>(std::fabs(v)), v); }, x);
    }
    if (a >= 0x1p-1022) return x;
  } else if (std::islessequal(a, 0x1p1021)) {
    return in_standard_environment_normal([](double v) { return 0.5 / v; }, x);
  }
  return in_standard_environment<fp_environment::double_units>(dawson_double_outside, x);
}

#if DAWSON_FMA_BY_DISPATCH
[[gnu::target("fma")]] double dawson_double_with_fma(double x) {
  return dawson_double_form<true>(x);
}
#endif

}  // namespace

double dawson(double x) {
#if DAWSON_FMA_BY_DISPATCH
  if (kUsesFma) return dawson_double_with_fma(x);
  return dawson_double_form<false>(x);
#else
  return dawson_double_form<kUsesFma>(x);
#endif
}

// As for double; the float quotient 0.5/x rounded to double and then to float, normal in both
// for 2^54 <= |x| <= 2^125.
float dawson(float x) {
  const double a = std::fabs(static_cast<double>(x));
  if (fp_environment::likely(std::isless(a, kHuge))) {
    if (fp_environment::likely(a >= kTiny)) {
      return in_standard_environment_normal(
          [](float v) { return std::copysign(float_middle(std::fabs(v)), v); }, x);
    }
    if (a >= 0x1p-126) return x;
  } else if (std::islessequal(a, 0x1p125)) {
    return in_standard_environment_normal(
        [](float v) { return static_cast<float>(0.5 / static_cast<double>(v)); }, x);
  }
  return in_standard_environment<fp_environment::double_units>(dawson_single_outside, x);
}

bool detail::dawson_fast_path_decides(double x) {
  const double a = std::fabs(x);
  if (!(a >= kTiny && a < kHuge)) return true;
  return round_double(fast<false>(a)) != 0.0;
}

double detail::dawson_with_products(double x, bool fma) {
#if DAWSON_FMA_BY_DISPATCH
  if (fma && kUsesFma) return dawson_double_with_fma(x);
#else
  if (fma && kUsesFma) return dawson_double_form<kUsesFma>(x);
#endif
  return dawson_double_form<false>(x);
}

bool detail::dawson_takes_accurate_path(double x) {
  const double a = std::fabs(x);
  if (!(a >= kTiny && a < kHuge)) return false;
  return double_fast<false>(a) == 0.0;
}

bool detail::dawson_uses_fma() { return kUsesFma; }

float detail::dawson_float_by_ranges(float x) {
  return in_standard_environment<fp_environment::double_units>(
      [](float v) {
        const double a = std::fabs(static_cast<double>(v));
        if (!(a >= kTiny && a < kHuge)) return dawson_single_outside(v);
        const float r = round_float(float_fast(a));
        return std::copysign(r != 0.0f ? r : float_accurate(a), v);
      },
      x);
}

detail::FloatBounds detail::dawson_float_bounds() {
  return {kFloatSmallError, kFloatTaylorError, kFloatAsymptoticError};
}

double detail::dawson_accurate(double a, bool* decided) {
  return a < kTaylorEnd ? taylor_accurate(a, 53, -1022, decided)
                        : asymptotic_accurate(a, 53, -1022, decided);
}

}  // namespace dawson_integral
