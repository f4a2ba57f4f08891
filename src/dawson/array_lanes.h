// SPDX-License-Identifier: MIT
// The correctly rounded Dawson integral over arrays, W lanes at a time: the fast paths of
// correctly_rounded.cpp operation by operation, lane-wise, with the same error bounds and the
// same rounding tests. Included by one unit for each instruction set (array_sse2.cpp,
// array_avx2.cpp, array_avx512.cpp), which defines before it
//   DAWSON_LANES      the doubles in a vector (2, 4 or 8),
//   DAWSON_LANES_FMS  fms(a, b, c) = a·b − c rounded once, where the unit has fused operations,
//   DAWSON_LANES_GATHER(base, at)  the doubles at base + at[i] bytes, where it has gathers,
// and compiles it for its instruction set. Everything here has internal linkage, so that each unit
// keeps its own code, compiled for its own target, and no copy of an inline function built for
// AVX2 can be chosen by the linker for another unit.
//
// Why the bits are the scalar function's: each lane computes the scalar fast path's operation
// sequence (Estrin's scheme where it has it, its rounding tests), in the same order, every
// operation an IEEE operation in the standard environment (rounding to nearest, no flush to zero:
// the caller's environment is tested at entry). Vector additions, multiplications, divisions and
// conversions round exactly as the scalar ones, and the build contracts no product and sum into a
// fused operation, so a lane's hi, lo and rounding test are the scalar path's, bit for bit. The
// differences give the same doubles: the exact products by fused operations instead of Dekker's
// splitting (lo = a·b − hi exactly either way, see two_prod in correctly_rounded.cpp), Dekker's
// product of q and 2q from q's split alone (two_prod_twice_square), the Taylor segment's scale,
// step and row by integer arithmetic on the comparisons' masks, and the far range's half ulp made
// from the exponent's bits. So a lane decides exactly where the scalar fast path decides, with its
// value, under the same proven bound (correctly_rounded_tables.h and tools/cr_float_bounds.py):
// the correctly rounded value. Each argument takes the path the scalar function takes (its range
// found from the exponent of its magnitude, every range's start a power of two). A lane left
// undecided, and every other argument (|x| < 2^-28, whose result is x itself, zeros, subnormals,
// |x| >= 2^54, infinities, NaNs), is given to the scalar function itself.
#include <dawson/dawson.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "array_forms.h"
#include "attributes.h"
#include "correctly_rounded_tables.h"

namespace dawson_integral::detail {
namespace {

constexpr int W = DAWSON_LANES;
typedef double Vd __attribute__((vector_size(8 * W)));
typedef std::uint64_t Vu __attribute__((vector_size(8 * W)));
using Vi = decltype(Vd{} == Vd{});  // a comparison's lanes: all ones where true
typedef float Vf __attribute__((vector_size(4 * W)));
typedef std::uint32_t Vfu __attribute__((vector_size(4 * W)));

inline Vd splat(double s) {
  Vd v;
  for (int i = 0; i < W; ++i) v[i] = s;
  return v;
}
inline Vu splat_bits(std::uint64_t s) {
  Vu v;
  for (int i = 0; i < W; ++i) v[i] = s;
  return v;
}
// The same bits as another type (vectors of the same size).
template <typename To, typename From>
inline To same_bits(From v) {
  static_assert(sizeof(To) == sizeof(From));
  To r;
  __builtin_memcpy(&r, &v, sizeof r);
  return r;
}
inline Vu as_bits(Vd v) { return same_bits<Vu>(v); }
inline Vd as_double(Vu v) { return same_bits<Vd>(v); }
// Lane-wise m ? a : b, m all ones or all zeros in each lane (a comparison's result).
inline Vd select(Vi m, Vd a, Vd b) {
  const auto mu = same_bits<Vu>(m);
  return as_double((as_bits(a) & mu) | (as_bits(b) & ~mu));
}

constexpr std::uint64_t kSign = 0x8000000000000000u;
inline Vd magnitude(Vd v) { return as_double(as_bits(v) & ~splat_bits(kSign)); }
inline Vd with_sign_of(Vd m, Vd s) {
  return as_double(as_bits(m) | (as_bits(s) & splat_bits(kSign)));
}

// ---- Double-double operations, as in correctly_rounded.cpp.

struct Pair {
  Vd hi;
  Vd lo;
};

inline Pair two_sum(Vd a, Vd b) {
  const Vd s = a + b;
  const Vd bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

inline Pair fast_two_sum(Vd a, Vd b) {
  const Vd s = a + b;
  return {s, b - (s - a)};
}

// Veltkamp's split: hi the upper 26 bits of a, lo the rest.
inline Pair split(Vd a) {
  const Vd t = splat(134217729.0) * a;  // 2^27 + 1
  const Vd hi = t - (t - a);
  return {hi, a - hi};
}

// Dekker's product a·b = p + lo from the splits of a and b.
inline Pair two_prod_split(Vd a, const Pair& as, Vd b, const Pair& bs) {
  const Vd p = a * b;
  return {p, ((as.hi * bs.hi - p) + as.hi * bs.lo + as.lo * bs.hi) + as.lo * bs.lo};
}

inline Pair two_prod(Vd a, Vd b) {
#ifdef DAWSON_LANES_FMS
  const Vd p = a * b;
  return {p, DAWSON_LANES_FMS(a, b, p)};
#else
  return two_prod_split(a, split(a), b, split(b));
#endif
}

// two_prod(q, two_q) for two_q = 2q, qs the split of q: Dekker's split of 2q is twice that of q
// (the scaling by 2 is exact), and his cross products q_hi·(2 q_lo) and q_lo·(2 q_hi) are the one
// exact product 2 q_hi q_lo, so the same sum on q's split alone gives the same two doubles.
inline Pair two_prod_twice_square(Vd q, [[maybe_unused]] const Pair& qs, Vd two_q) {
  const Vd p = q * two_q;
#ifdef DAWSON_LANES_FMS
  return {p, DAWSON_LANES_FMS(q, two_q, p)};
#else
  const Vd two_hi = qs.hi + qs.hi;
  const Vd two_lo = qs.lo + qs.lo;
  const Vd cross = qs.hi * two_lo;
  return {p, (((qs.hi * two_hi - p) + cross) + cross) + qs.lo * two_lo};
#endif
}

// q's split where the products take it (none with fused operations).
inline Pair split_for_products([[maybe_unused]] Vd q) {
#ifdef DAWSON_LANES_FMS
  return {q, q};
#else
  return split(q);
#endif
}

// The product q·b, qs the split of q, as two_prod.
inline Pair two_prod_with(Vd q, [[maybe_unused]] const Pair& qs, Vd b) {
#ifdef DAWSON_LANES_FMS
  return two_prod(q, b);
#else
  return two_prod_split(q, qs, b, split(b));
#endif
}

// The value nearest hi + lo where every value within bound·hi rounds alike; else 0.
inline Vd round_double(Pair f, double bound) {
  const Vd err = f.hi * bound;
  const Vd down = f.hi + (f.lo - err);
  const Vd up = f.hi + (f.lo + err);
  return select(down == up, down, splat(0.0));
}

constexpr double kOddDoubleFactorials[] = {
    1.0,      1.0,       3.0,        15.0,        105.0,         945.0,         10395.0,
    135135.0, 2027025.0, 34459425.0, 654729075.0, 13749310575.0, 316234143225.0};

// ---- The double function's fast paths on a = |x|, each giving F(a) rounded or 0.

// 2^-28 <= a < 2^-9: a (1 + y p(y)), y = a².
// a and its series' tail a (y p(y)), the first stage.
struct SmallTerms {
  Vd a;
  Vd tail;
};
DAWSON_ALWAYS_INLINE SmallTerms small_terms(Vd a) {
  const Vd y = a * a;
  const Vd p = (kSmallCoefficients[2] * y + kSmallCoefficients[1]) * y + kSmallCoefficients[0];
  return {a, a * (y * p)};
}
DAWSON_ALWAYS_INLINE Vd small_rounded(const SmallTerms& s) {
  return round_double(fast_two_sum(s.a, s.tail), kSmallFastError);
}

// The Taylor row of a (2^-9 <= a < 16) and h = a − x0, as grid_point in correctly_rounded.cpp:
// the segment [0, 1), [1, 4), [4, 8), [8, 16) by comparisons, the nearest grid point by adding
// 2^52 (ties to even), the row's index from the low bits of that sum.
struct Rows {
  Vi at;  // the row's place in kTaylorRows, in bytes
  Vd h;
};

DAWSON_ALWAYS_INLINE Rows grid_rows(Vd a) {
  // The masks are -1 where true: s = −(8 − the segment's shift), the scale 2^(8 + s) and the step
  // 2^−(8 + s) made from their exponents' bits, the offset (first row − first point) as the sum
  // of the steps between segments' offsets: 129, 386 − 129, 771 − 386.
  const Vu ge1 = same_bits<Vu>(a >= 1.0);
  const Vu ge4 = same_bits<Vu>(a >= 4.0);
  const Vu ge8 = same_bits<Vu>(a >= 8.0);
  const Vu s = ((ge1 + ge4) + ge8) + ge8;
  const Vd scale = as_double(splat_bits(std::uint64_t{1023 + 8} << 52) + (s << 52));
  const Vd step = as_double(splat_bits(std::uint64_t{1023 - 8} << 52) - (s << 52));
  const Vu offset = ((ge1 & 129u) + (ge4 & 257u)) + (ge8 & 385u);
  const Vd t = a * scale;
  const Vd shifted = t + 0x1p52;
  const Vu n = as_bits(shifted) & splat_bits(0x3ffu);
  const Vd x0 = (shifted - 0x1p52) * step;
  const Vu row = n + offset;
  static_assert(sizeof(TaylorRow) == 96);
  Rows r;
  r.at = same_bits<Vi>((row << 6) + (row << 5));
  r.h = a - x0;
  return r;
}

// The rows' places lane by lane, where the coefficients are loaded lane by lane.
struct RowPlaces {
  Vi at;
#ifndef DAWSON_LANES_GATHER
  std::int64_t at_lane[W];
#endif
};
inline RowPlaces row_places(const Rows& r) {
  RowPlaces p;
  p.at = r.at;
#ifndef DAWSON_LANES_GATHER
  __builtin_memcpy(p.at_lane, &r.at, sizeof r.at);
#endif
  return p;
}

// Lane i: the double `at` bytes into its row (a multiple of 8: one of the row's coefficients).
inline Vd gather(const RowPlaces& r, std::size_t at) {
  const char* base = reinterpret_cast<const char*>(kTaylorRows) + at;
#ifdef DAWSON_LANES_GATHER
  return DAWSON_LANES_GATHER(base, r.at);
#else
  Vd v;
  for (int i = 0; i < W; ++i) {
    double d;
    __builtin_memcpy(&d, base + r.at_lane[i], sizeof d);
    v[i] = d;
  }
  return v;
#endif
}
constexpr std::size_t c0_at(int i) {
  return offsetof(TaylorRow, c0) + 8 * static_cast<std::size_t>(i);
}
constexpr std::size_t c1_at(int i) {
  return offsetof(TaylorRow, c1) + 8 * static_cast<std::size_t>(i);
}
constexpr std::size_t c_at(int i) {
  return offsetof(TaylorRow, c) + 8 * static_cast<std::size_t>(i);
}

// F(x0 + h) = c0 + c1 h + h² (c2 + ... + c8 h^6), the first two terms in double-double: hi + lo
// before the rounding test.
DAWSON_ALWAYS_INLINE Pair taylor_sum(const Rows& rows) {
  const RowPlaces g = row_places(rows);
  const Vd h = rows.h;
  const Vd h2 = h * h;
  const Vd h4 = h2 * h2;
  const Vd q = ((gather(g, c_at(0)) + gather(g, c_at(1)) * h) +
                h2 * (gather(g, c_at(2)) + gather(g, c_at(3)) * h)) +
               h4 * ((gather(g, c_at(4)) + gather(g, c_at(5)) * h) + h2 * gather(g, c_at(6)));
  const Vd t = h2 * q;
  const Pair p = two_prod(gather(g, c1_at(0)), h);
  const Pair s = two_sum(gather(g, c0_at(0)), p.hi);
  Vd lo = gather(g, c1_at(1)) * h;
  lo += gather(g, c0_at(1));
  lo += p.lo;
  lo += s.lo;
  lo += t;
  return fast_two_sum(s.hi, lo);
}

// a and q_hi = 0.5/a, the asymptotic paths' first stage.
struct Quotient {
  Vd a;
  Vd q_hi;
};

// 16 <= a < 256: q (1 + w + w² G(w)), 13 terms.
DAWSON_ALWAYS_INLINE Vd asymptotic_rounded(const Quotient& aq_) {
  const Vd a = aq_.a;
  const Vd q_hi = aq_.q_hi;
  const Pair aq = two_prod(a, q_hi);
  const Vd q_lo = ((0.5 - aq.hi) - aq.lo) * (2.0 * q_hi);
  const Pair q_split = split_for_products(q_hi);
  const Pair w = two_prod_twice_square(q_hi, q_split, 2.0 * q_hi);
  const Vd w_lo = w.lo + 4.0 * (q_hi * q_lo);
  static_assert(kAsymptoticFastTerms == 13);
  const double* d = kOddDoubleFactorials + 2;
  const Vd w2 = w.hi * w.hi;
  const Vd w4 = w2 * w2;
  const Vd w8 = w4 * w4;
  const Vd g = (((d[0] + d[1] * w.hi) + w2 * (d[2] + d[3] * w.hi)) +
                w4 * ((d[4] + d[5] * w.hi) + w2 * (d[6] + d[7] * w.hi))) +
               w8 * ((d[8] + d[9] * w.hi) + w2 * d[10]);
  const Vd v = (w2 * g) * q_hi;
  const Pair m = two_prod_with(q_hi, q_split, w.hi);
  const Pair s = fast_two_sum(q_hi, m.hi);
  Vd lo = q_hi * w_lo;
  lo += q_lo * w.hi;
  lo += q_lo;
  lo += m.lo;
  lo += s.lo;
  lo += v;
  return round_double(fast_two_sum(s.hi, lo), kAsymptoticFastError);
}

// 256 <= a < 2^16: q_hi + (q_lo + q_hi (g − 1)), 5 terms.
DAWSON_ALWAYS_INLINE Vd short_asymptotic_rounded(const Quotient& aq_) {
  const Vd a = aq_.a;
  const Vd q_hi = aq_.q_hi;
  const Pair aq = two_prod(a, q_hi);
  const Vd two_q = 2.0 * q_hi;
  const Vd q_lo = ((0.5 - aq.hi) - aq.lo) * two_q;
  const Vd w = two_q * q_hi;
  Vd g = splat(kOddDoubleFactorials[kAsymptoticShortTerms - 1]);
  for (int k = kAsymptoticShortTerms - 2; k >= 2; --k) g = g * w + kOddDoubleFactorials[k];
  const Vd g_minus_1 = w * (1.0 + w * g);
  return round_double(fast_two_sum(q_hi, q_lo + q_hi * g_minus_1), kAsymptoticShortError);
}

// 2^16 <= a < 2^54: far_rounded of correctly_rounded.cpp, its choices by masks as there.
// 1/(2a) = q_hi + q_lo + q_lo2 (far_rounded's first stage).
struct FarQuotient {
  Vd q_hi;
  Vd q_lo;
  Vd q_lo2;
#ifndef DAWSON_LANES_FMS
  Pair q_split;  // q_hi's split, for the products
#endif
};
DAWSON_ALWAYS_INLINE FarQuotient far_quotient(const Quotient& aq_) {
  const Vd a = aq_.a;
  const Vd q_hi = aq_.q_hi;
  const Pair aq = two_prod(a, q_hi);
  const Vd two_q = 2.0 * q_hi;
  const Vd r = (0.5 - aq.hi) - aq.lo;
  const Vd q_lo = r * two_q;
  const Pair aq_lo = two_prod(a, q_lo);
  const Vd r2 = (r - aq_lo.hi) - aq_lo.lo;
  const Vd q_lo2 = r2 * two_q;
  FarQuotient f;
  f.q_hi = q_hi;
  f.q_lo = q_lo;
  f.q_lo2 = q_lo2;
#ifndef DAWSON_LANES_FMS
  f.q_split = split(q_hi);
#endif
  return f;
}

DAWSON_ALWAYS_INLINE Vd far_rounded(const FarQuotient& fq) {
  const Vd q_hi = fq.q_hi;
  const Vd q_lo = fq.q_lo;
  const Vd q_lo2 = fq.q_lo2;
  const Vd two_q = 2.0 * q_hi;
#ifdef DAWSON_LANES_FMS
  const Pair q_split = split_for_products(q_hi);
#else
  const Pair q_split = fq.q_split;
#endif
  const Pair w = two_prod_twice_square(q_hi, q_split, two_q);
  const Vd w_lo = w.lo + 4.0 * (q_hi * q_lo);
  const Vd g1 = w.hi * (3.0 + 15.0 * w.hi);
  const Pair m = two_prod_with(q_hi, q_split, w.hi);
  Vd c_lo = m.lo;
  c_lo += q_hi * w_lo;
  c_lo += q_lo * w.hi;
  c_lo += m.hi * g1;
  const Pair g = two_sum(q_lo, m.hi);
  const Vd g_lo = (g.lo + q_lo2) + c_lo;
  const Vd rounded = q_hi + g.hi;
  const Vd rho = g.hi - (rounded - q_hi);
  const Vu bits = as_bits(rounded);
  const Vu exponent = bits & splat_bits(0x7ff0000000000000u);
  const Vu below = as_bits(rho) >> 63;
  // Whether rounded is a power of two (no fraction bits: the double of its exponent alone). The
  // scalar path's ulp·(0.5 − 0.25·both), both = below & power_of_two, is ulp/2 or ulp/4, normal
  // (rounded >= 2^-56): the same double made from the exponent's bits.
  const Vi power_of_two = rounded == as_double(exponent);
  const Vu both = same_bits<Vu>(power_of_two) & below;
  const Vd half = as_double(exponent - splat_bits(std::uint64_t{53} << 52) - (both << 52));
  const Vd d = half - magnitude(rho);
  const Vd distance = d - with_sign_of(magnitude(g_lo), rho);
  const Vd margin = q_hi * 0x1p-112;
  const auto keep = same_bits<Vu>(distance > margin);
  const auto step = same_bits<Vu>(distance < -margin);
  const Vu next = bits + splat_bits(1u) - (below << 1);
  return as_double((bits & keep) | (next & step));
}

// ---- The float function's fast paths, in double (the scalar float_fast), and its rounding test.

// The scalar path's bounds (correctly_rounded.cpp, bounded by tools/cr_float_bounds.py); the
// array test compares them with the scalar path's own.
constexpr double kFloatTaylorError = kArrayFloatBounds.taylor;
constexpr double kFloatAsymptoticError = kArrayFloatBounds.asymptotic;
constexpr double kFloatSmallError = kArrayFloatBounds.small;

// The float nearest F when the two ends of the bound's interval, widened by 2^-50·hi, round to
// the same float, as a double; else 0 (round_float of correctly_rounded.cpp, whose comment has
// the proof, lane-wise).
inline Vd round_float(Vd hi, double bound) {
  const Vd err = hi * (bound + 0x1p-50);
  const Vf down = __builtin_convertvector(hi - err, Vf);
  const Vf up = __builtin_convertvector(hi + err, Vf);
  const Vd down_d = __builtin_convertvector(down, Vd);
  const Vd up_d = __builtin_convertvector(up, Vd);
  return select(down_d == up_d, down_d, splat(0.0));
}

DAWSON_ALWAYS_INLINE Vd float_small_rounded(const SmallTerms& s) {
  return round_float(s.a + s.tail, kFloatSmallError);
}

DAWSON_ALWAYS_INLINE Vd float_taylor_rounded(const Rows& rows) {
  const RowPlaces g = row_places(rows);
  const Vd h = rows.h;
  const Vd h2 = h * h;
  return round_float(
      (gather(g, c0_at(0)) + gather(g, c1_at(0)) * h) +
          h2 * ((gather(g, c_at(0)) + gather(g, c_at(1)) * h) + h2 * gather(g, c_at(2))),
      kFloatTaylorError);
}

DAWSON_ALWAYS_INLINE Vd float_asymptotic_rounded(const Quotient& aq) {
  const Vd q = aq.q_hi;
  const Vd w = (2.0 * q) * q;
  const Vd w2 = w * w;
  const Vd g = (1.0 + w) + w2 * ((3.0 + 15.0 * w) + w2 * (105.0 + 945.0 * w));
  return round_float(q * g, kFloatAsymptoticError);
}

// ---- The array: blocks of arguments. A block whose arguments all lie in one range (a test that
// stops at the first vector outside it) is computed in its order; any other is sorted into
// buckets by range (each argument's range by a table of its exponent, read from its bits), and
// each bucket is computed with every result stored straight to its place. Each fast path runs in
// two stages over the whole block or bucket, two vectors at a time. Arguments whose range has no
// fast path, and lanes left undecided, go to the scalar function. Every argument is read before
// its result is written, so y may be x.

constexpr int kBlock = 512;
constexpr int kStride = kBlock + 2 * W;  // a bucket's room, with two vectors to fill up the last

// The ranges by the magnitudes' bits, as doubles: from[k − 1] to from[k] is range k, with its
// fast path for k = 1 .. kStarts − 1; below from[0] and from from[kStarts − 1] on (with the
// infinities and NaNs) none, range 0. Every start is a power of two.
template <std::size_t kStarts>
struct Ranges {
  std::uint64_t from[kStarts];
};

// For each biased exponent of a magnitude (a double's bits >> 52, a float's >> 23): its range k
// and where its bucket and count lie, as (k·kStride) << 12 | k << 6 | 10k (the count's place in
// the counts of sort_block, a shift below 64).
template <typename T>
struct RangeTable {
  static constexpr std::size_t kExponents = sizeof(T) == sizeof(double) ? 2048 : 256;
  std::uint32_t entry[kExponents];
};
template <typename T, std::size_t kStarts>
constexpr RangeTable<T> range_table(const Ranges<kStarts>& ranges) {
  RangeTable<T> t{};
  for (std::uint64_t e = 0; e < RangeTable<T>::kExponents; ++e) {
    // A float's exponent as a double's; 0 (zeros, subnormals) has no fast path.
    const std::uint64_t as_double = sizeof(T) == sizeof(double) ? e : e == 0 ? 0 : e + 1023 - 127;
    std::uint32_t k = 0;
    for (const std::uint64_t f : ranges.from) k += (f >> 52) <= as_double ? 1 : 0;
    if (k == kStarts) k = 0;
    t.entry[e] = (k * kStride) << 12 | k << 6 | 10 * k;
  }
  return t;
}
// The bits of a double or a float, as an integer of its size.
template <typename T>
using Bits = std::conditional_t<sizeof(T) == sizeof(double), std::uint64_t, std::uint32_t>;
template <typename T>
inline std::uint32_t entry_of(Bits<T> u, const RangeTable<T>& table) {
  constexpr int kShift = sizeof(T) == sizeof(double) ? 52 : 23;
  return table.entry[(u >> kShift) & (RangeTable<T>::kExponents - 1)];
}

template <typename T>
inline Vd load_as_double(const T* x) {
  if constexpr (sizeof(T) == sizeof(double)) {
    Vd v;
    __builtin_memcpy(&v, x, sizeof v);
    return v;
  } else {
    Vf v;
    __builtin_memcpy(&v, x, sizeof v);
    return __builtin_convertvector(v, Vd);
  }
}

template <typename T>
inline void store_from_double(T* y, Vd r) {
  if constexpr (sizeof(T) == sizeof(double)) {
    __builtin_memcpy(y, &r, sizeof r);
  } else {
    const Vf f = __builtin_convertvector(r, Vf);
    __builtin_memcpy(y, &f, sizeof f);
  }
}

inline bool any_lane(Vi m) {
  const auto u = same_bits<Vu>(m);
  bool any = false;
  for (int j = 0; j < W; ++j) any = any || u[j] != 0;
  return any;
}

// Whether every one of x[0, m) lies in [from, to) by magnitude (quiet comparisons: a NaN does
// not).
template <typename T>
inline bool all_within(const T* x, std::size_t m, double from, double to) {
  std::size_t i = 0;
  for (; i + W <= m; i += W) {
    const Vd a = magnitude(load_as_double(x + i));
    if (any_lane(~((a >= from) & (a < to)))) return false;
  }
  for (; i < m; ++i) {
    const double a = __builtin_fabs(static_cast<double>(x[i]));
    if (!(a >= from && a < to)) return false;
  }
  return true;
}

// Each fast path in stages, each run over a whole block or bucket before the next: what the
// magnitudes give first (0.5/a; the odd series' tail; the Taylor rows' places and h), for the
// double's far range and Taylor rows a second stage (the three parts of 1/(2a); hi + lo before
// the rounding test), then the rest. Each stage's chains of dependent operations are the shorter
// for it, and the independent ones of many arguments overlap: one stage on two vectors at a time
// waited on its chains (the Taylor rows took 1.5 times as long).
template <Vd (*f)(const Quotient&)>
struct QuotientStages {
  using First = Quotient;
  static First first(Vd a) { return {a, 0.5 / a}; }
  DAWSON_ALWAYS_INLINE static Vd rest(const First& q) { return f(q); }
};
template <Vd (*f)(const SmallTerms&)>
struct SmallStages {
  using First = SmallTerms;
  static First first(Vd a) { return small_terms(a); }
  DAWSON_ALWAYS_INLINE static Vd rest(const First& s) { return f(s); }
};
struct FarStages {
  using First = Quotient;
  using Second = FarQuotient;
  static First first(Vd a) { return {a, 0.5 / a}; }
  static Second second(const First& q) { return far_quotient(q); }
  DAWSON_ALWAYS_INLINE static Vd rest(const Second& q) { return far_rounded(q); }
};
struct DoubleTaylorStages {
  using First = Rows;
  using Second = Pair;
  static First first(Vd a) { return grid_rows(a); }
  static Second second(const First& r) { return taylor_sum(r); }
  DAWSON_ALWAYS_INLINE static Vd rest(const Second& f) { return round_double(f, kTaylorFastError); }
};
template <Vd (*f)(const Rows&)>
struct TaylorStages {
  using First = Rows;
  static First first(Vd a) { return grid_rows(a); }
  DAWSON_ALWAYS_INLINE static Vd rest(const First& r) { return f(r); }
};

// r, its undecided lanes by the scalar function on the arguments v.
template <typename T>
inline Vd decided(Vd r, Vd v) {
  for (int j = 0; j < W; ++j)
    if (r[j] == 0.0) r[j] = static_cast<double>(dawson(static_cast<T>(v[j])));
  return r;
}

// The last stage of computed, on the previous stage's values `stage`.
template <typename T, typename P, typename V, typename S>
inline void finished(const V* values, const S* stage, const std::uint16_t* places, int count,
                     T* y) {
  for (int i = 0, k = 0; i < count; i += 2 * W, k += 2) {
    const Vd v0 = load_as_double(values + i);
    const Vd v1 = load_as_double(values + i + W);
    Vd r0 = with_sign_of(P::rest(stage[k]), v0);
    Vd r1 = with_sign_of(P::rest(stage[k + 1]), v1);
    if (__builtin_expect(any_lane((r0 == 0.0) | (r1 == 0.0)), 0)) {
      r0 = decided<T>(r0, v0);
      r1 = decided<T>(r1, v1);
    }
    if (places == nullptr && count - i >= 2 * W) {
      store_from_double(y + i, r0);
      store_from_double(y + i + W, r1);
      continue;
    }
    double r[2 * W];
    __builtin_memcpy(r, &r0, sizeof r0);
    __builtin_memcpy(r + W, &r1, sizeof r1);
    const int lanes = count - i < 2 * W ? count - i : 2 * W;
    if (places == nullptr) {
      for (int j = 0; j < lanes; ++j) y[i + j] = static_cast<T>(r[j]);
    } else if (lanes == 2 * W) {
      for (int j = 0; j < 2 * W; ++j) y[places[i + j]] = static_cast<T>(r[j]);
    } else {
      for (int j = 0; j < lanes; ++j) y[places[i + j]] = static_cast<T>(r[j]);
    }
  }
}

// F on count values of one range (values[count, count + 2W) free), its fast path P, two vectors at
// a time (the two chains of operations interleave); each result stored to y[i] (places null) or
// y[places[i]]. The last vectors are filled up with the first value: the same operations as on a
// value of the range, so no flag that the values would not raise.
template <typename T, typename P, typename V>
inline void computed(V* values, const std::uint16_t* places, int count, T* y) {
  for (int i = count; i < count + 2 * W; ++i) values[i] = values[0];
  typename P::First first[kStride / W];
  for (int i = 0; i < count; i += 2 * W) {
    first[i / W] = P::first(magnitude(load_as_double(values + i)));
    first[i / W + 1] = P::first(magnitude(load_as_double(values + i + W)));
  }
  if constexpr (requires { typename P::Second; }) {
    typename P::Second second[kStride / W];
    for (int k = 0; k < (count + W - 1) / W; k += 2) {
      second[k] = P::second(first[k]);
      second[k + 1] = P::second(first[k + 1]);
    }
    finished<T, P>(values, second, places, count, y);
  } else {
    finished<T, P>(values, first, places, count, y);
  }
}

// The block's m arguments, all of one range, computed into y in their order.
template <typename T, typename P>
inline void direct(const T* x, T* y, std::size_t m) {
  double values[kStride];
  std::size_t i = 0;
  for (; i + W <= m; i += W) {
    const Vd v = load_as_double(x + i);
    __builtin_memcpy(values + i, &v, sizeof v);
  }
  for (; i < m; ++i) values[i] = static_cast<double>(x[i]);
  computed<T, P>(values, nullptr, static_cast<int>(m), y);
}

template <typename T, std::size_t kBuckets>
struct Buckets {
  T value[kBuckets * kStride];  // bucket k from k·kStride
  std::uint16_t place[kBuckets * kStride];
};

// The block's arguments sorted into buckets by range, by their bits alone; their counts, 10 bits
// each in one integer (bucket k's from bit 10k), so that no count waits for its last store.
template <typename T, std::size_t kStarts>
inline std::uint64_t sort_block(const T* x, std::size_t m, const RangeTable<T>& table,
                                Buckets<T, kStarts>& b) {
  static_assert(kStarts * 10 <= 64 && kBlock < 1024);
  std::uint64_t counts = 0;
  for (std::size_t i = 0; i < m; ++i) {
    Bits<T> u;
    __builtin_memcpy(&u, x + i, sizeof u);
    const std::uint32_t entry = entry_of(u, table);
    const unsigned shift = entry & 63u;
    const std::size_t at = (entry >> 12) + ((counts >> shift) & 0x3ffu);
    __builtin_memcpy(b.value + at, &u, sizeof u);
    b.place[at] = static_cast<std::uint16_t>(i);
    counts += std::uint64_t{1} << shift;
  }
  return counts;
}

// The array of T with kStarts range starts, range k's fast path on a block by
// direct_range(k, x, y, m) and on a bucket by bucket_range(k, values, places, count, y).
template <typename T, std::size_t kStarts,
          void (*direct_range)(std::size_t, const T*, T*, std::size_t),
          void (*bucket_range)(std::size_t, T*, const std::uint16_t*, int, T*)>
inline void array(const T* x, T* y, std::size_t n, const Ranges<kStarts>& ranges,
                  const RangeTable<T>& table) {
  Buckets<T, kStarts> b;
  while (n > 0) {
    const std::size_t m = n < kBlock ? n : kBlock;
    Bits<T> u;
    __builtin_memcpy(&u, x, sizeof u);
    const std::size_t first = (entry_of(u, table) >> 6) & 63u;
    if (first > 0 && all_within(x, m, same_bits<double>(ranges.from[first - 1]),
                                same_bits<double>(ranges.from[first]))) {
      direct_range(first, x, y, m);
    } else {
      const std::uint64_t counts = sort_block(x, m, table, b);
      for (std::size_t k = 1; k < kStarts; ++k) {
        const auto count = static_cast<int>((counts >> (10 * k)) & 0x3ffu);
        if (count > 0) bucket_range(k, b.value + k * kStride, b.place + k * kStride, count, y);
      }
      const auto count = static_cast<int>(counts & 0x3ffu);
      for (int i = 0; i < count; ++i) {
        const std::size_t j = b.place[i];
        y[j] = dawson(x[j]);
      }
    }
    x += m;
    y += m;
    n -= m;
  }
}

// From 2^-28, 2^-9, 16, 256, 2^16, 2^54 (below 2^-28 the scalar function, which returns x).
constexpr Ranges<6> kDoubleRanges{{0x3e30000000000000u, 0x3f60000000000000u, 0x4030000000000000u,
                                   0x4070000000000000u, 0x40f0000000000000u, 0x4350000000000000u}};
constexpr RangeTable<double> kDoubleTable = range_table<double>(kDoubleRanges);

void double_block(std::size_t k, const double* x, double* y, std::size_t m) {
  switch (k) {
    case 1:
      return direct<double, SmallStages<small_rounded>>(x, y, m);
    case 2:
      return direct<double, DoubleTaylorStages>(x, y, m);
    case 3:
      return direct<double, QuotientStages<asymptotic_rounded>>(x, y, m);
    case 4:
      return direct<double, QuotientStages<short_asymptotic_rounded>>(x, y, m);
    default:
      return direct<double, FarStages>(x, y, m);
  }
}

void double_bucket(std::size_t k, double* v, const std::uint16_t* at, int count, double* y) {
  switch (k) {
    case 1:
      return computed<double, SmallStages<small_rounded>>(v, at, count, y);
    case 2:
      return computed<double, DoubleTaylorStages>(v, at, count, y);
    case 3:
      return computed<double, QuotientStages<asymptotic_rounded>>(v, at, count, y);
    case 4:
      return computed<double, QuotientStages<short_asymptotic_rounded>>(v, at, count, y);
    default:
      return computed<double, FarStages>(v, at, count, y);
  }
}

void double_array(const double* x, double* y, std::size_t n) {
  array<double, 6, double_block, double_bucket>(x, y, n, kDoubleRanges, kDoubleTable);
}

// From 2^-28, 2^-9, 16, 2^54.
constexpr Ranges<4> kFloatRanges{
    {0x3e30000000000000u, 0x3f60000000000000u, 0x4030000000000000u, 0x4350000000000000u}};
constexpr RangeTable<float> kFloatTable = range_table<float>(kFloatRanges);

void float_block(std::size_t k, const float* x, float* y, std::size_t m) {
  switch (k) {
    case 1:
      return direct<float, SmallStages<float_small_rounded>>(x, y, m);
    case 2:
      return direct<float, TaylorStages<float_taylor_rounded>>(x, y, m);
    default:
      return direct<float, QuotientStages<float_asymptotic_rounded>>(x, y, m);
  }
}

void float_bucket(std::size_t k, float* v, const std::uint16_t* at, int count, float* y) {
  switch (k) {
    case 1:
      return computed<float, SmallStages<float_small_rounded>>(v, at, count, y);
    case 2:
      return computed<float, TaylorStages<float_taylor_rounded>>(v, at, count, y);
    default:
      return computed<float, QuotientStages<float_asymptotic_rounded>>(v, at, count, y);
  }
}

void float_array(const float* x, float* y, std::size_t n) {
  array<float, 4, float_block, float_bucket>(x, y, n, kFloatRanges, kFloatTable);
}

}  // namespace
}  // namespace dawson_integral::detail
