// SPDX-License-Identifier: MIT
// The evaluators without the guard of the caller's floating-point environment, built from the
// library's own sources in a namespace of their own, so that the guard's cost can be timed side
// by side with the library in one program.
#define DAWSON_FP_UNGUARDED
#define dawson_integral dawson_unguarded
#include "continued_fraction.cpp"  // NOLINT(bugprone-suspicious-include)
#include "rational.cpp"            // NOLINT(bugprone-suspicious-include)
#undef dawson_integral

long double unguarded_dawson_cf(double x) { return dawson_unguarded::dawson_cf(x); }
double unguarded_dawson_f5(double x) { return dawson_unguarded::dawson_f5(x); }
double unguarded_dawson_f1(double x) { return dawson_unguarded::dawson_f1(x); }
