// SPDX-License-Identifier: MIT
// Tests look at Extended results as long double values: exact on every target the tests run on,
// where long double is the x87 format itself or IEEE quad (AArch64), both with at least a 64-bit
// significand and the x87 exponent range.
#pragma once

#include <dawson/dawson.h>
#include <dawson/soft_extended.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

static_assert(std::numeric_limits<long double>::digits >= 64 &&
                  std::numeric_limits<long double>::max_exponent >= 16384,
              "the tests need a long double that holds every Extended value exactly");

// The bits of a double, and the double of given bits (std::bit_cast is missing from some
// standard libraries the tests run with, such as Emscripten's).
inline std::uint64_t bits_of(double d) {
  std::uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return bits;
}
inline double double_with_bits(std::uint64_t bits) {
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// The Extended equal to v, which must have at most 64 significant bits and fit the x87 range.
inline dawson_integral::Extended exactly(long double v) {
  using dawson_integral::SoftExtended;
#if DAWSON_EXTENDED_IS_SOFT
  const std::uint16_t sign = std::signbit(v) ? 0x8000 : 0;
  if (std::isnan(v)) return SoftExtended::from_bits(sign | 0x7FFF, std::uint64_t{3} << 62);
  if (std::isinf(v)) return SoftExtended::from_bits(sign | 0x7FFF, std::uint64_t{1} << 63);
  if (v == 0) return SoftExtended::from_bits(sign, 0);
  int e = 0;
  const long double fraction =
      std::frexp(std::fabs(v), &e);  // v = fraction·2^e, 1/2 ≤ fraction < 1
  auto m = static_cast<std::uint64_t>(std::ldexp(fraction, 64));
  const int top = e - 1;
  if (top >= -16382)
    return SoftExtended::from_bits(static_cast<std::uint16_t>(sign | (top + 16383)), m);
  return SoftExtended::from_bits(sign, m >> (-16382 - top));  // subnormal
#else
  return v;
#endif
}

// Bit-for-bit equality of two exact values: the same number with the same sign, or both NaN.
inline bool same_value(long double a, long double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return a == b && std::signbit(a) == std::signbit(b);
}

// dawson_cf at a double argument, seen exactly.
inline long double reference_at(double x) {
  return dawson_integral::to_long_double(dawson_integral::dawson_cf(x));
}
