// SPDX-License-Identifier: MIT
// Dawson's integral F(x) = exp(-x²)·∫₀ˣ exp(t²) dt: an extended-precision reference value by
// McCabe's continued fraction and five rational approximations of orders 1 to 5.
//
// Every function here is pure: one argument in, one value out, no state, no allocation and no
// error reporting. Their last bits depend on the exact sequence of roundings, which the sources
// follow operation by operation.
//
// Floating-point exceptions: for every argument, finite, infinite or a quiet NaN, no function
// here traps or raises invalid, division by zero or overflow (a signalling NaN raises invalid),
// and none changes the caller's traps. Each may raise inexact, as C leaves it (the software
// Extended's own arithmetic raises no flag at all). Underflow is raised as each function says.
#pragma once

#include <dawson/api.h>

#include <cfloat>
#include <complex>
#include <cstddef>
#include <limits>
#include <type_traits>

// The x87 double-extended format: 64-bit significand with an explicit integer bit, 15-bit exponent.
// The reference values and every intermediate of the approximations are rounded to exactly this
// format; a wider or narrower long double would print other digits. Where long double is not this
// format (AArch64, MSVC), or when DAWSON_SOFT_EXTENDED is defined, a software form with the same
// rounding stands in, and the same sources give the same bits.
#if defined(DAWSON_SOFT_EXTENDED) || LDBL_MANT_DIG != 64 || LDBL_MAX_EXP != 16384
#define DAWSON_EXTENDED_IS_SOFT 1
#include "soft_extended.h"
#else
#define DAWSON_EXTENDED_IS_SOFT 0
static_assert(std::numeric_limits<long double>::digits == 64,
              "long double is not the x87 80-bit format (64-bit significand) on this target, "
              "though <cfloat> says so; define DAWSON_SOFT_EXTENDED (CMake: "
              "-DDAWSON_SOFT_EXTENDED=ON) for the software Extended");
static_assert(std::numeric_limits<long double>::max_exponent == 16384 &&
                  std::numeric_limits<long double>::min_exponent == -16381,
              "long double lacks the 15-bit exponent of the x87 80-bit format on this target, "
              "though <cfloat> says otherwise; define DAWSON_SOFT_EXTENDED (CMake: "
              "-DDAWSON_SOFT_EXTENDED=ON) for the software Extended");
static_assert(std::numeric_limits<long double>::has_denorm == std::denorm_present,
              "long double has no gradual underflow on this target; define DAWSON_SOFT_EXTENDED "
              "(CMake: -DDAWSON_SOFT_EXTENDED=ON) for the software Extended");
#endif

namespace dawson_integral {

#if DAWSON_EXTENDED_IS_SOFT
using Extended = SoftExtended;
#else
using Extended = long double;
// Extended as a long double: itself (the software form converts, see soft_extended.h).
constexpr long double to_long_double(Extended v) { return v; }
#endif

// F(x) by McCabe's continued fraction, every operation rounded to Extended.
// Relative error proved at most 1.39e-16 for |x| between 4 and 7.5, 1.55e-16 between 7.5 and 20
// and 5.99e-17 elsewhere, for every double argument (tools/cf_bound); the largest error found is
// 1.37e-17 for |x| between 4 and 7.5, 1.09e-17 elsewhere (a search by tools/accuracy: seeded
// samples and slow stoppers; both in docs/accuracy.md). 1/(2x) where the fraction overflows.
// Raises inexact (for most arguments) and nothing else for a double argument; underflow only for
// Extended arguments beyond double's range, |x| below 2^-8191 or above 2^16381.
DAWSON_API Extended dawson_cf(Extended x);

// Rational approximations x·Pₙ(x²)/Qₙ(x²) of order n, evaluated with Extended intermediates and
// double y = x², P and Q. Largest relative error over the real line: 4.56e-2, 5.19e-3, 6.94e-4,
// 9.02e-5 and 1.01e-5 for orders 1 to 5; 0.5/x where P or Q overflows a double.
// Raise inexact, and underflow only where y = x² falls below the normal range (|x| < 2^-511) or
// the result does (|x| > 2^1021).
DAWSON_API double dawson_f1(double x);
DAWSON_API double dawson_f2(double x);
DAWSON_API double dawson_f3(double x);
DAWSON_API double dawson_f4(double x);
DAWSON_API double dawson_f5(double x);

// F(x) correctly rounded: the double (float) nearest the exact value, for every argument.
// F(±0) = ±0, F(±∞) = ±0, a NaN comes back quiet with its payload; subnormal results (|x| near
// the largest doubles) are rounded correctly too. A fast path with a proven error bound and a
// rounding test; an accurate path (relative error below 2^-120) for the cases it cannot decide.
// Raise underflow exactly where the result is subnormal (it is then inexact: F(x) is inexact for
// every finite x but 0), as the correctly rounded libm projects do: 0 < |x| < 2^-1022 or
// |x| > 2^1021 (for float 2^-126 and 2^125). Inexact is raised for most arguments, not all.
DAWSON_API double dawson(double x);
DAWSON_API float dawson(float x);

// y[i] = dawson(x[i]) for i < n, bit for bit the scalar results, with the flags the scalar calls
// raise; y may be x (in place), but the two arrays may not overlap otherwise. On x86-64 the fast
// paths run on vectors (SSE2, or AVX2 or AVX-512 where the host has them); the caller's
// floating-point environment is read once a call.
DAWSON_API void dawson(const double* x, double* y, std::size_t n);
DAWSON_API void dawson(const float* x, float* y, std::size_t n);

// F(z) for a complex z = x + iy, each part correctly rounded: Re F(z) and Im F(z) are the doubles
// (floats) nearest the exact values, subnormal parts included, ±∞ for a part beyond the largest
// finite value. Exact symmetries: F(−z) = −F(z) and F(conj z) = conj F(z), bit for bit. On the
// real axis (y = ±0) Re F is dawson(x) and Im F a zero whose sign is that of
// ∂Im F/∂y = 1 − 2xF(x) times the sign of y (+ for |x| below 0.92413887300459176…, where F has
// its maximum, − beyond); on the imaginary axis (x = ±0) Re F is a zero with the sign of x.
// Infinite and NaN parts, in the manner of C's Annex G (a NaN part comes from the NaN given):
//   x = ±∞, y finite        ±0 − i·0·sign(y)  (F → 1/(2z) → 0)
//   x = ±0, y = ±∞          x + i·y           (F(iy) = i·e^{y²}∫₀ʸe^{−t²}dt → ±i∞)
//   x finite ≠ 0, y = ±∞    NaN + i·NaN, invalid raised (modulus → ∞ with no limit of phase)
//   x = ±∞, y = ±∞          NaN + i·NaN, invalid raised
//   x NaN, y = ±0           NaN + i·y         (Im F is 0 all along the real axis)
//   x = ±0, y NaN           x + i·NaN         (Re F is 0 all along the imaginary axis)
//   any other NaN part      NaN + i·NaN
// The same bits whatever the caller's floating-point environment. Flags: inexact for a finite z
// off the axes; underflow where a part is subnormal or rounds to zero from a nonzero value;
// overflow (with inexact) where a part is infinite from a finite z; invalid as the table says
// or for a signalling NaN; each raised as an operation raises it, so that a trap the caller
// unmasked for it fires. Nothing else.
DAWSON_API std::complex<double> dawson(std::complex<double> z);
DAWSON_API std::complex<float> dawson(std::complex<float> z);

namespace detail {
// An integer argument converted to the nearest double inside the library, under the standard
// rounding mode, then evaluated as dawson(double).
DAWSON_API double dawson_of_integer(long long x);
DAWSON_API double dawson_of_integer(unsigned long long x);
}  // namespace detail

// Integer arguments as <cmath>'s functions take them: dawson(2) is dawson(2.0), and an integer of
// more than 53 bits is first rounded to the nearest double.
template <typename Integer,
          typename std::enable_if<std::is_integral<Integer>::value, int>::type = 0>
double dawson(Integer x) {
  using Wide = typename std::conditional<std::is_signed<Integer>::value, long long,
                                         unsigned long long>::type;
  return detail::dawson_of_integer(static_cast<Wide>(x));
}

}  // namespace dawson_integral
