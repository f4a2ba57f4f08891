// SPDX-License-Identifier: MIT
// The continued fraction with the software Extended, built as the library builds it where long
// double is another format: the software Extended and the evaluator in one translation unit. Its
// names are moved into a namespace of their own, so that it can stand beside the x87 library in
// one program and the two be timed side by side.
#define DAWSON_SOFT_EXTENDED
#define dawson_integral dawson_soft_form
#include "continued_fraction.cpp"  // NOLINT(bugprone-suspicious-include)
#include "soft_extended.cpp"       // NOLINT(bugprone-suspicious-include)
#undef dawson_integral

#include <cstring>

// dawson_cf(x) of the software form, as the exact x87 long double of the same bits.
long double soft_form_dawson_cf(double x) {
  const dawson_soft_form::SoftExtended r = dawson_soft_form::dawson_cf(x);
  const std::uint64_t significand = r.significand();
  const std::uint16_t sign_exponent = r.sign_exponent();
  unsigned char bytes[sizeof(long double)] = {};
  std::memcpy(bytes, &significand, 8);
  std::memcpy(bytes + 8, &sign_exponent, 2);
  long double value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}
