/* SPDX-License-Identifier: MIT */
/* Dawson's integral F(x) = exp(-x²)·∫₀ˣ exp(t²) dt for C (C89 and later) and every language that
 * binds to C: the reference value by McCabe's continued fraction in x87 extended precision, the
 * rational approximations of orders 1 to 5, and the console's report of all six.
 *
 * Each function computes the same bits whatever the caller's floating-point environment (rounding
 * mode, x87 precision, flush-to-zero), and leaves it as it found it, but for the exception flags
 * it raises: for every argument, finite, infinite or a quiet NaN, none traps or raises invalid,
 * division by zero or overflow (a signalling NaN raises invalid; dawson_integral_cf says where
 * it is the exception), and none changes the caller's traps; each may raise inexact, as C leaves
 * it, and underflow as each function says. None fails or keeps state;
 * all may be called from any thread. Every name begins with dawson_integral_, but for the two
 * correctly rounded functions, which carry the names the correctly rounded libm projects give
 * theirs (cr_ and the function's name, f for float; cr_c for a complex argument). */
#ifndef DAWSON_DAWSON_C_H
#define DAWSON_DAWSON_C_H

#include <dawson/api.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* F(x) by the continued fraction, every operation rounded to the x87 80-bit format. Where long
 * double is that format the value is returned exactly. Elsewhere x is first rounded to the
 * nearest double (the arguments the console reads are doubles), and the 80-bit result is
 * returned exactly where long double holds it (IEEE quad), else rounded to nearest (double).
 * Raises inexact, and underflow only for x beyond double's range (|x| below 2^-8191 or above
 * 2^16381). Where x is first rounded to a double, an x beyond the largest double becomes an
 * infinity without raising overflow, and one below the least normal double raises underflow.
 * The 80-bit result's relative error is proved at most 1.39e-16 for |x| between 4 and 7.5,
 * 1.55e-16 between 7.5 and 20 and 5.99e-17 elsewhere, for every double argument; the largest
 * error found is 1.37e-17 for |x| between 4 and 7.5, 1.09e-17 elsewhere (docs/accuracy.md). */
DAWSON_API long double dawson_integral_cf(long double x);

/* The rational approximations x·Pₙ(x²)/Qₙ(x²) of orders 1 to 5. They raise inexact, and
 * underflow only where x² falls below the normal range (|x| < 2^-511) or the result does
 * (|x| > 2^1021). */
DAWSON_API double dawson_integral_f1(double x);
DAWSON_API double dawson_integral_f2(double x);
DAWSON_API double dawson_integral_f3(double x);
DAWSON_API double dawson_integral_f4(double x);
DAWSON_API double dawson_integral_f5(double x);

/* F(x) correctly rounded: the double (float) nearest the true value, for every argument.
 * F(+-0) = +-0, F(+-inf) = +-0, a NaN comes back quiet with its payload; subnormal results (|x|
 * near the largest doubles) are rounded correctly too. Underflow is raised exactly where the
 * result is subnormal (and then inexact), as the correctly rounded libm projects do; inexact for
 * most arguments, not all. */
DAWSON_API double cr_dawson(double x);
DAWSON_API float cr_dawsonf(float x);

/* y[i] = cr_dawson(x[i]) (cr_dawsonf(x[i])) for i < n, bit for bit and with the same flags; y may
 * be x (in place), but the two arrays may not overlap otherwise. Vectorised on x86-64. */
DAWSON_API void cr_dawson_n(const double* x, double* y, size_t n);
DAWSON_API void cr_dawsonf_n(const float* x, float* y, size_t n);

/* F(z) of a complex z, each part correctly rounded (the nearest double or float, subnormal parts
 * included, +-inf for a part beyond the largest finite value), with the symmetries, axes,
 * infinities, NaNs and flags that dawson_integral::dawson(std::complex<double>) in
 * <dawson/dawson.h> describes. Declared for C99 and later with complex types; MSVC's C, which has
 * none, gets its _Dcomplex and _Fcomplex (<complex.h>), which have the same layout and are passed
 * the same way. Not declared for C++, which has dawson_integral::dawson(std::complex<double>) and
 * the float one, the same functions. */
#if !defined(__cplusplus)
#if defined(_MSC_VER) && !defined(__clang__)
#include <complex.h>
DAWSON_API _Dcomplex cr_cdawson(_Dcomplex z);
DAWSON_API _Fcomplex cr_cdawsonf(_Fcomplex z);
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 199901L && !defined(__STDC_NO_COMPLEX__)
DAWSON_API double _Complex cr_cdawson(double _Complex z);
DAWSON_API float _Complex cr_cdawsonf(float _Complex z);
#endif
#endif

/* Writes the console's report for x, seven lines each ended by '\n' ("F(x) = " and the reference
 * value to 17 significant digits, "Approximations:", then "F5(x)= " down to "F1(x)= " with 6),
 * into buffer as snprintf does: at most size - 1 characters and a terminating NUL when size > 0,
 * nothing when size is 0 (buffer may then be NULL). Returns the length of the whole report, not
 * counting the NUL; a return value of size or more means it was cut short. Returns 0, and writes
 * an empty string, only when memory for the text cannot be had. Raises the flags that
 * dawson_integral_cf and dawson_integral_f5 to _f1 raise for x, and inexact. */
DAWSON_API size_t dawson_integral_report(double x, char* buffer, size_t size);

#ifdef __cplusplus
}
#endif

#endif /* DAWSON_DAWSON_C_H */
