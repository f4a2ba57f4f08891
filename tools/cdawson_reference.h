// SPDX-License-Identifier: MIT
// The certified reference for Dawson's integral of a complex argument: each part of
// F(x + iy) = exp(-z²)∫₀ᶻexp(t²)dt rounded to nearest in a binary format, decided by Arb's
// rigorous balls at escalating precision. Independent of the library's own evaluators.
#pragma once

#include "../src/dawson/complex_core.h"

namespace dawson_integral::reference {

using detail::ComplexParts;
using detail::Format;
using detail::kDoubleFormat;
using detail::kFloatFormat;

// What the reference found beside the two rounded parts.
struct Detail {
  // Both parts decided within kMaxPrecision bits; when false the parts are NaN.
  bool decided = false;
  // The highest working precision (bits) the balls needed.
  long precision = 0;
  // Each part's distance, in ulps of its format, from the nearest midpoint between two
  // neighbouring values of the format (0.5 means on a representable value; from the ball's centre,
  // whose radius is smaller than the distance). Infinity for a part that is an exact zero, rounds
  // to zero or overflows.
  double distance_re = 0;
  double distance_im = 0;
};

// The precision at which the reference gives up and says so (no finite limit is known to suffice
// for every pair of doubles; no point found so far needs more than a few thousand bits).
inline constexpr long kMaxPrecision = 1L << 17;

// Re F and Im F at z = x + iy, finite x and y, rounded to nearest in `format` (subnormals included,
// beyond the largest finite value +-infinity). Exact zeros: Re F(iy) = copysign(0, x) and
// Im F(x) = copysign(0, y·F'(x)), F'(x) = 1 - 2xF(x), the signs of the limits from either side.
// NaN parts for a non-finite argument, or when the rounding is undecided (detail->decided false).
ComplexParts cdawson(double x, double y, Format format, Detail* detail = nullptr);

// A part of F(x + iy), x >= 0, y > 0, to about double precision: the centre of its ball at 192
// bits, for root-finding along the zero curves (not a certified rounding).
double part_estimate(double x, double y, bool real_part);

// The distance between a and b, two values of `format` held in doubles, in ulps: the count of
// steps from one representable value to the next between them (through zero when their signs
// differ; +0 and -0 count as one value), or infinity when exactly one is infinite or either is
// NaN.
double ulps_between(double a, double b, Format format);

}  // namespace dawson_integral::reference
