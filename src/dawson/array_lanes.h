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
// fused operation, so a lane's hi, lo and rounding test are the scalar path's, bit for bit. The one
// difference, the exact products by fused operations instead of Dekker's splitting, gives the same
// two doubles (lo = a·b − hi exactly either way, see two_prod in correctly_rounded.cpp). So a lane
// decides exactly where the scalar fast path decides, with its value, under the same proven bound
// (correctly_rounded_tables.h and tools/cr_float_bounds.py): the correctly rounded value. Each
// argument takes the path the scalar function takes (its range found from the magnitude's bits,
// ordered as the magnitudes are, and every range's start a power of two). From the least normal
// number to 2^-28 the result is x itself, as the scalar function returns it (no operation, no
// flag). A lane left undecided, and every other argument (zeros, subnormals, |x| >= 2^54,
// infinities, NaNs), is given to the scalar function itself.
#include <dawson/dawson.h>

#include <cstddef>
#include <cstdint>

#include "array_forms.h"
#include "correctly_rounded_tables.h"

namespace dawson_integral::detail {
namespace {

constexpr int W = DAWSON_LANES;
typedef double Vd __attribute__((vector_size(8 * W)));
typedef std::uint64_t Vu __attribute__((vector_size(8 * W)));
using Vi = decltype(Vd{} == Vd{});  // a comparison's lanes: all ones where true
typedef float Vf __attribute__((vector_size(4 * W)));
typedef std::uint32_t Vfu __attribute__((vector_size(4 * W)));
typedef std::int32_t Vs __attribute__((vector_size(8 * W)));  // a double's two halves as lanes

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

inline Pair two_prod(Vd a, Vd b) {
  const Vd p = a * b;
#ifdef DAWSON_LANES_FMS
  return {p, DAWSON_LANES_FMS(a, b, p)};
#else
  const Vd splitter = splat(134217729.0);  // 2^27 + 1
  const Vd ta = splitter * a;
  const Vd a_hi = ta - (ta - a);
  const Vd a_lo = a - a_hi;
  const Vd tb = splitter * b;
  const Vd b_hi = tb - (tb - b);
  const Vd b_lo = b - b_hi;
  return {p, ((a_hi * b_hi - p) + a_hi * b_lo + a_lo * b_hi) + a_lo * b_lo};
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
inline Vd small_rounded(Vd a) {
  const Vd y = a * a;
  const Vd p = (kSmallCoefficients[2] * y + kSmallCoefficients[1]) * y + kSmallCoefficients[0];
  return round_double(fast_two_sum(a, a * (y * p)), kSmallFastError);
}

// The Taylor row of a (2^-9 <= a < 16) and h = a − x0, as grid_point in correctly_rounded.cpp:
// the segment [0, 1), [1, 4), [4, 8), [8, 16) by comparisons, the nearest grid point by adding
// 2^52 (ties to even), the row's index from the low bits of that sum.
struct Rows {
  Vi at;                    // the row's place in kTaylorRows, in bytes
  std::int64_t at_lane[W];  // the same, lane by lane
  Vd h;
};

inline Rows grid_rows(Vd a) {
  const Vi ge1 = a >= 1.0;
  const Vi ge4 = a >= 4.0;
  const Vi ge8 = a >= 8.0;
  const Vd scale =
      select(ge8, splat(16.0), select(ge4, splat(64.0), select(ge1, splat(128.0), splat(256.0))));
  const Vd step = select(ge8, splat(0x1p-4),
                         select(ge4, splat(0x1p-6), select(ge1, splat(0x1p-7), splat(0x1p-8))));
  // first row − first point of the segment
  const Vi offset = (ge8 & 771) | (~ge8 & ge4 & 386) | (~ge4 & ge1 & 129);
  const Vd t = a * scale;
  const Vd shifted = t + 0x1p52;
  const Vi n = same_bits<Vi>(as_bits(shifted) & splat_bits(0x3ffu));
  const Vd x0 = (shifted - 0x1p52) * step;
  const Vi row = n + offset;
  static_assert(sizeof(TaylorRow) == 96);
  Rows r;
  r.at = (row << 6) + (row << 5);
  __builtin_memcpy(r.at_lane, &r.at, sizeof r.at);
  r.h = a - x0;
  return r;
}

// Lane i: the double `at` bytes into its row (a multiple of 8: one of the row's coefficients).
inline Vd gather(const Rows& r, std::size_t at) {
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

// F(x0 + h) = c0 + c1 h + h² (c2 + ... + c8 h^6), the first two terms in double-double.
inline Vd taylor_rounded(Vd a) {
  const Rows g = grid_rows(a);
  const Vd h = g.h;
  static_assert(kFastDegree == 8);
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
  return round_double(fast_two_sum(s.hi, lo), kTaylorFastError);
}

// 16 <= a < 256: q (1 + w + w² G(w)), 13 terms.
inline Vd asymptotic_rounded(Vd a) {
  const Vd q_hi = 0.5 / a;
  const Pair aq = two_prod(a, q_hi);
  const Vd q_lo = ((0.5 - aq.hi) - aq.lo) * (2.0 * q_hi);
  const Pair w = two_prod(q_hi, 2.0 * q_hi);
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
  const Pair m = two_prod(q_hi, w.hi);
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
inline Vd short_asymptotic_rounded(Vd a) {
  const Vd q_hi = 0.5 / a;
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
inline Vd far_rounded(Vd a) {
  const Vd q_hi = 0.5 / a;
  const Pair aq = two_prod(a, q_hi);
  const Vd two_q = 2.0 * q_hi;
  const Vd r = (0.5 - aq.hi) - aq.lo;
  const Vd q_lo = r * two_q;
  const Pair aq_lo = two_prod(a, q_lo);
  const Vd r2 = (r - aq_lo.hi) - aq_lo.lo;
  const Vd q_lo2 = r2 * two_q;
  const Pair w = two_prod(q_hi, two_q);
  const Vd w_lo = w.lo + 4.0 * (q_hi * q_lo);
  const Vd g1 = w.hi * (3.0 + 15.0 * w.hi);
  const Pair m = two_prod(q_hi, w.hi);
  Vd c_lo = m.lo;
  c_lo += q_hi * w_lo;
  c_lo += q_lo * w.hi;
  c_lo += m.hi * g1;
  const Pair g = two_sum(q_lo, m.hi);
  const Vd g_lo = (g.lo + q_lo2) + c_lo;
  const Vd rounded = q_hi + g.hi;
  const Vd rho = g.hi - (rounded - q_hi);
  const Vu bits = as_bits(rounded);
  const Vu ulp_bits =
      (bits & splat_bits(0x7ff0000000000000u)) - splat_bits(std::uint64_t{52} << 52);
  const Vd ulp = as_double(ulp_bits);
  const Vu below = as_bits(rho) >> 63;
  // Whether rounded is a power of two (no fraction bits: the double of its exponent alone), and
  // (below & power_of_two) as the double 0 or 1, by comparisons SSE2 has.
  const Vi power_of_two = rounded == as_double(bits & splat_bits(0x7ff0000000000000u));
  const Vd both =
      as_double(same_bits<Vu>(power_of_two) & (splat_bits(0) - below) & as_bits(splat(1.0)));
  const Vd half = ulp * (0.5 - 0.25 * both);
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

inline Vd float_small_rounded(Vd a) {
  const Vd y = a * a;
  const Vd p = (kSmallCoefficients[2] * y + kSmallCoefficients[1]) * y + kSmallCoefficients[0];
  return round_float(a + a * (y * p), kFloatSmallError);
}

inline Vd float_taylor_rounded(Vd a) {
  const Rows g = grid_rows(a);
  const Vd h = g.h;
  const Vd h2 = h * h;
  return round_float(
      (gather(g, c0_at(0)) + gather(g, c1_at(0)) * h) +
          h2 * ((gather(g, c_at(0)) + gather(g, c_at(1)) * h) + h2 * gather(g, c_at(2))),
      kFloatTaylorError);
}

inline Vd float_asymptotic_rounded(Vd a) {
  const Vd q = 0.5 / a;
  const Vd w = (2.0 * q) * q;
  const Vd w2 = w * w;
  const Vd g = (1.0 + w) + w2 * ((3.0 + 15.0 * w) + w2 * (105.0 + 945.0 * w));
  return round_float(q * g, kFloatAsymptoticError);
}

// ---- The array: blocks of arguments, each argument's range found a vector at a time; a block
// whose arguments share one range is computed as it is, any other is sorted by range into buckets
// (their values and places), each bucket computed a vector at a time; then the results are put in
// their places. Arguments whose range has no fast path, and lanes left undecided, go to the scalar
// function. Every argument is read before its result is written, so y may be x.

constexpr int kBlock = 256;

// f on values[0, count) in place, a vector at a time: f of the magnitudes, with the values' signs
// (±0 where f leaves a lane undecided). The last vector is filled up with the first value: the same
// operations as on a value of the range, so no flag that its values would not raise.
template <Vd (*f)(Vd)>
inline void compute(double* values, int count) {
  for (int i = count; i < count + W; ++i) values[i] = values[0];
  for (int i = 0; i < count; i += W) {
    Vd v;
    __builtin_memcpy(&v, values + i, sizeof v);
    const Vd r = with_sign_of(f(magnitude(v)), v);
    __builtin_memcpy(values + i, &r, sizeof r);
  }
}

// The bucket of each argument by its magnitude: how many of the ranges' starts `from`
// (magnitudes' bits, as doubles) lie at or below it; the last (from the last start on, with the
// infinities and NaNs) and 0 (below the first) have no fast path and share bucket 0.
template <std::size_t kStarts>
struct Ranges {
  std::uint64_t from[kStarts];  // powers of two: the low 32 bits are 0
  // By the magnitudes' upper 32 bits, compared as 32-bit lanes (SSE2 has no 64-bit comparison),
  // the counts kept in the upper lane of each pair.
  Vi of(Vd v) const {
    const auto u = same_bits<Vs>(as_bits(v) & ~splat_bits(kSign));  // below 2^31: signed compare
    Vs k = u - u;
    for (const std::uint64_t f : from) k -= (u >= same_bits<Vs>(splat_bits(f)));
    k &= ~(k == static_cast<std::int32_t>(kStarts));
    return same_bits<Vi>(same_bits<Vu>(k) >> 32);
  }
};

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

constexpr int kStride = kBlock + W;  // a bucket's room, with a vector to fill up the last

template <std::size_t kBuckets>
struct Block {
  double v[kStride];  // the arguments as doubles
  // Each argument's bucket k as 9k (the place of its count, below) + (k·kStride << 8).
  std::int64_t code[kStride];
  int count[kBuckets];
  double value[kBuckets * kStride];
  std::uint16_t place[kBuckets * kStride];
};

// v, the block's arguments from i, and their buckets' codes into the block; `differ` marks the
// lanes whose bucket is not that of the block's first argument, `first` (as read at i = 0).
template <std::size_t kStarts>
inline void read_vector(Vd v, std::size_t i, const Ranges<kStarts>& ranges, Block<kStarts>& b,
                        Vs& differ, Vi& first) {
  const Vi k = ranges.of(v);
  if (i == 0)
    for (int j = 0; j < W; ++j) first[j] = k[0];
  differ |= same_bits<Vs>(k) != same_bits<Vs>(first);  // 32-bit lanes: SSE2 compares no wider
  constexpr int kLog2W = W == 2 ? 1 : W == 4 ? 2 : 3;
  static_assert(kStride == 256 + (1 << kLog2W));
  const Vi code = (k << 3) + k + (((k << 8) + (k << kLog2W)) << 8);  // no 64-bit product in SSE2
  __builtin_memcpy(b.v + i, &v, sizeof v);
  __builtin_memcpy(b.code + i, &code, sizeof code);
}

// The block's arguments as doubles and their buckets; the bucket that all share, or -1.
template <typename T, std::size_t kStarts>
inline int read_block(const T* x, std::size_t m, const Ranges<kStarts>& ranges, Block<kStarts>& b) {
  std::size_t i = 0;
  Vs differ{};
  Vi first{};
  for (; i + W <= m; i += W) read_vector(load_as_double(x + i), i, ranges, b, differ, first);
  if (i < m) {
    Vd v = splat(static_cast<double>(x[i]));
    for (std::size_t j = i; j < m; ++j) v[j - i] = static_cast<double>(x[j]);
    read_vector(v, i, ranges, b, differ, first);
  }
  bool same = true;
  for (int j = 0; j < 2 * W; ++j) same = same && differ[j] == 0;
  return same ? static_cast<int>(first[0]) : -1;
}

// The block's arguments sorted into buckets; the counts 9 bits each in one integer, so that no
// count waits for its last store.
template <std::size_t kStarts>
inline void sort_block(std::size_t m, Block<kStarts>& b) {
  static_assert(kStarts * 9 <= 64 && kBlock < 512);
  std::uint64_t counts = 0;
  for (std::size_t i = 0; i < m; ++i) {
    const auto code = static_cast<std::uint64_t>(b.code[i]);
    const auto shift = static_cast<unsigned>(code & 0xffu);
    const std::size_t at = (code >> 8) + ((counts >> shift) & 0x1ffu);
    b.value[at] = b.v[i];
    b.place[at] = static_cast<std::uint16_t>(i);
    counts += std::uint64_t{1} << shift;
  }
  for (std::size_t k = 0; k < kStarts; ++k)
    b.count[k] = static_cast<int>((counts >> (9 * k)) & 0x1ffu);
}

template <typename T>
inline void place(const double* values, const std::uint16_t* places, int count, const T* x, T* y) {
  for (int i = 0; i < count; ++i) {
    const std::size_t j = places[i];
    y[j] = values[i] != 0.0 ? static_cast<T>(values[i]) : dawson(x[j]);
  }
}

// The array of T with `kStarts` range starts, the ranges' fast paths by compute_range(k, values,
// count) for k = 1 .. kStarts - 1.
template <typename T, std::size_t kStarts, void (*compute_range)(int, double*, int)>
inline void array(const T* x, T* y, std::size_t n, const Ranges<kStarts>& ranges) {
  Block<kStarts> b;
  while (n > 0) {
    const std::size_t m = n < kBlock ? n : kBlock;
    const int first = read_block(x, m, ranges, b);
    if (first > 0) {
      compute_range(first, b.v, static_cast<int>(m));
      for (std::size_t i = 0; i < m; ++i)
        y[i] = b.v[i] != 0.0 ? static_cast<T>(b.v[i]) : dawson(x[i]);
    } else {
      sort_block(m, b);
      for (std::size_t k = 1; k < kStarts; ++k) {
        if (b.count[k] == 0) continue;
        compute_range(static_cast<int>(k), b.value + k * kStride, b.count[k]);
        place(b.value + k * kStride, b.place + k * kStride, b.count[k], x, y);
      }
      for (int i = 0; i < b.count[0]; ++i) {
        const std::size_t j = b.place[i];
        y[j] = dawson(x[j]);
      }
    }
    x += m;
    y += m;
    n -= m;
  }
}

void compute_double(int k, double* values, int count) {
  switch (k) {
    case 1:
      return;  // F(x) rounds to x
    case 2:
      return compute<small_rounded>(values, count);
    case 3:
      return compute<taylor_rounded>(values, count);
    case 4:
      return compute<asymptotic_rounded>(values, count);
    case 5:
      return compute<short_asymptotic_rounded>(values, count);
    default:
      return compute<far_rounded>(values, count);
  }
}

void double_array(const double* x, double* y, std::size_t n) {
  // From 2^-1022, 2^-28, 2^-9, 16, 256, 2^16, 2^54.
  constexpr Ranges<7> ranges{{0x0010000000000000u, 0x3e30000000000000u, 0x3f60000000000000u,
                              0x4030000000000000u, 0x4070000000000000u, 0x40f0000000000000u,
                              0x4350000000000000u}};
  array<double, 7, compute_double>(x, y, n, ranges);
}

void compute_float(int k, double* values, int count) {
  switch (k) {
    case 1:
      return;  // F(x) rounds to x
    case 2:
      return compute<float_small_rounded>(values, count);
    case 3:
      return compute<float_taylor_rounded>(values, count);
    default:
      return compute<float_asymptotic_rounded>(values, count);
  }
}

void float_array(const float* x, float* y, std::size_t n) {
  // From 2^-126, 2^-28, 2^-9, 16, 2^54.
  constexpr Ranges<5> ranges{{0x3810000000000000u, 0x3e30000000000000u, 0x3f60000000000000u,
                              0x4030000000000000u, 0x4350000000000000u}};
  array<float, 5, compute_float>(x, y, n, ranges);
}

}  // namespace
}  // namespace dawson_integral::detail
