// SPDX-License-Identifier: MIT
// dawson(n) for an integer n, as <cmath>'s functions take integers: n is rounded to the nearest
// double here, under the standard rounding mode, so that an integer of more than 53 bits gives
// the same double, and the same result, in every caller's environment.
#include <dawson/dawson.h>

#include "fp_environment.h"

namespace dawson_integral {
namespace detail {

double dawson_of_integer(long long x) {
  return dawson(in_standard_environment([](long long n) { return static_cast<double>(n); }, x));
}

double dawson_of_integer(unsigned long long x) {
  return dawson(
      in_standard_environment([](unsigned long long n) { return static_cast<double>(n); }, x));
}

}  // namespace detail
}  // namespace dawson_integral
