// SPDX-License-Identifier: MIT
// Inside view of the correctly rounded Dawson integral, for the tests and the benchmark.
#pragma once

namespace dawson_integral::detail {

// Whether the fast path alone decides the rounding of F(x) to double (true outside the ranges
// that have a fast path).
bool dawson_fast_path_decides(double x);

// The accurate path alone, F(a) rounded to double, for 2^-28 <= a < 2^54; `decided`, if given,
// tells whether its value was far enough from a midpoint for its error bound.
double dawson_accurate(double a, bool* decided = nullptr);

// dawson(x) in either of its two forms: the exact products by fused multiply-adds (`fma`, only
// where the host has them) or by Dekker's splitting, as on a host without them.
double dawson_with_products(double x, bool fma);

// Whether dawson(x) takes the accurate path (false outside the ranges that have a fast path).
bool dawson_takes_accurate_path(double x);

// Whether the host's fused multiply-adds are used (by run-time dispatch, or always on a target
// that has them).
bool dawson_uses_fma();

// The float function's forms by range, whose bounds tools/cr_float_bounds.py proves, and which the
// array forms' vector paths compute: for comparison with dawson(float), which takes one table of
// polynomials (tools/cr_float_table.py); the same bits, both being correctly rounded.
float dawson_float_by_ranges(float x);

// The error bounds of those forms before the rounding test, relative: below 2^-9, on the Taylor
// rows, from 16 (tools/cr_float_bounds.py); the array forms' vector paths use the same.
struct FloatBounds {
  double small, taylor, asymptotic;
};
FloatBounds dawson_float_bounds();

}  // namespace dawson_integral::detail
