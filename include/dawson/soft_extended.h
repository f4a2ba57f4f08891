// SPDX-License-Identifier: MIT
// The x87 double-extended format in software, for targets whose long double is another format:
// a sign, a 15-bit exponent with bias 16383 and a 64-bit significand with an explicit integer
// bit. Every operation rounds to nearest, ties to even, at 64 bits, with gradual underflow and
// overflow to infinity, exactly as the x87 unit does at 64-bit precision control. Integer
// arithmetic only, but for the conversion to the platform's long double.
#pragma once

#include <dawson/api.h>

#include <cstdint>
#include <string>

namespace dawson_integral {

class DAWSON_API SoftExtended {
 public:
  constexpr SoftExtended() = default;
  // Widening a double is exact; implicit, as for long double.
  SoftExtended(double d);  // NOLINT(google-explicit-constructor)
  // Rounds to the nearest double (ties to even, gradual underflow, overflow to infinity).
  explicit operator double() const;

  static constexpr SoftExtended from_bits(std::uint16_t sign_exponent, std::uint64_t significand) {
    SoftExtended v;
    v.sign_exponent_ = sign_exponent;
    v.significand_ = significand;
    return v;
  }
  constexpr std::uint16_t sign_exponent() const { return sign_exponent_; }
  constexpr std::uint64_t significand() const { return significand_; }

  friend DAWSON_API SoftExtended operator+(SoftExtended a, SoftExtended b);
  friend DAWSON_API SoftExtended operator-(SoftExtended a, SoftExtended b);
  friend DAWSON_API SoftExtended operator*(SoftExtended a, SoftExtended b);
  friend DAWSON_API SoftExtended operator/(SoftExtended a, SoftExtended b);
  friend SoftExtended operator-(SoftExtended a) {
    return from_bits(static_cast<std::uint16_t>(a.sign_exponent_ ^ 0x8000u), a.significand_);
  }
  // Exact comparison: NaN equals nothing, +0 equals −0.
  friend DAWSON_API bool operator==(SoftExtended a, SoftExtended b);

  friend bool isfinite(SoftExtended v) { return (v.sign_exponent_ & 0x7FFF) != 0x7FFF; }
  friend bool isnan(SoftExtended v) {
    return (v.sign_exponent_ & 0x7FFF) == 0x7FFF && (v.significand_ << 1) != 0;
  }
  friend bool signbit(SoftExtended v) { return (v.sign_exponent_ & 0x8000) != 0; }

 private:
  std::uint16_t sign_exponent_ = 0;
  std::uint64_t significand_ = 0;
};

// The value of v as a long double: exact where long double holds every x87 value (the x87 format
// itself, IEEE quad), rounded where it is double. A NaN comes back quiet, its payload where
// the hardware's own conversions put it (all of it in the x87 format and quad).
DAWSON_API long double to_long_double(SoftExtended v);

// v in general notation with `significant_digits` digits (1 to 100), correctly rounded from its
// exact binary value, ties to even; the same text as printf's %.*Lg, but both zeros as "0".
DAWSON_API std::string to_general_text(SoftExtended v, int significant_digits);

}  // namespace dawson_integral
