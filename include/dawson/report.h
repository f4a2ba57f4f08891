// SPDX-License-Identifier: MIT
// The report the console prints for an argument, as text: the reference value F(x) with 17
// significant digits, the heading, and the approximations of orders 5 down to 1 with 6 digits
// each, every number in general notation.
#pragma once

#include <dawson/api.h>
#include <dawson/dawson.h>

#include <iosfwd>
#include <string>

namespace dawson_integral {

// Significant digits of the reference value and of the approximations.
constexpr int reference_digits = 17;
constexpr int approximation_digits = 6;

struct Approximation {
  int order;
  const char* label;  // seven characters, as "F(x) = " is: the values start in one column
  double (*evaluate)(double);
};

// The five approximations, best first, as the report lists them.
constexpr Approximation approximations[] = {
    {5, "F5(x)= ", dawson_f5}, {4, "F4(x)= ", dawson_f4}, {3, "F3(x)= ", dawson_f3},
    {2, "F2(x)= ", dawson_f2}, {1, "F1(x)= ", dawson_f1},
};

// v in general notation with `significant_digits` digits (1 to 100), trailing zeros dropped,
// exponent form for decimal exponents below −4 or from `significant_digits` up; both zeros are
// written "0", infinities "inf" and "-inf", NaNs "nan" and "-nan". The digits are those of v's
// exact binary value, correctly rounded, ties to even.
DAWSON_API std::string format_general(Extended v, int significant_digits);
DAWSON_API std::string format_general(double v, int significant_digits);

// The seven lines of the report for x, each ended by '\n' and delivered (std::endl): "F(x) = "
// and dawson_cf(x), "Approximations:", then each approximation's label and its value at x
// narrowed to double. Each value is computed before its label is written. Sets out's precision
// (17, then 6) and nothing else of its format.
DAWSON_API void write_report(std::ostream& out, Extended x);

// The same seven lines as one string.
DAWSON_API std::string report(Extended x);

}  // namespace dawson_integral
