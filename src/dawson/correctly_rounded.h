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

}  // namespace dawson_integral::detail
