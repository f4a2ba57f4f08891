// SPDX-License-Identifier: MIT
// Double-double operations of the correctly rounded paths, real and complex: exact
// transformations under rounding to nearest, with no fused operation but where one is asked for.
#pragma once

#include <cmath>

#include "attributes.h"

namespace dawson_integral::detail {

struct Pair {
  double hi;
  double lo;
};

// a + b = hi + lo exactly.
DAWSON_ALWAYS_INLINE Pair two_sum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

// a + b = hi + lo exactly; needs |a| >= |b| (or a = 0).
DAWSON_ALWAYS_INLINE Pair fast_two_sum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}

// Veltkamp's split: hi holds the upper 26 bits, lo the rest (|a| < 2^995).
DAWSON_ALWAYS_INLINE Pair split(double a) {
  constexpr double kSplitter = 134217729.0;  // 2^27 + 1
  const double t = kSplitter * a;
  const double hi = t - (t - a);
  return {hi, a - hi};
}

// The product a·b = hi + lo: by a fused multiply-add (fma) or by Dekker's splitting. Both give
// lo = a·b − hi exactly wherever the product's error term is a double (nothing underflows or
// overflows), so the two forms give the same two doubles there.
template <bool fma>
DAWSON_ALWAYS_INLINE Pair two_prod(double a, double b) {
  const double p = a * b;
  if constexpr (fma) {
    return {p, std::fma(a, b, -p)};
  } else {
    const Pair as = split(a);
    const Pair bs = split(b);
    return {p, ((as.hi * bs.hi - p) + as.hi * bs.lo + as.lo * bs.hi) + as.lo * bs.lo};
  }
}

}  // namespace dawson_integral::detail
