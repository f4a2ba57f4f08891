// SPDX-License-Identifier: MIT
// Inside view of Dawson's integral of a complex argument: the two paths that evaluate it in the
// first quadrant. The public functions reduce every argument to it by the exact symmetries
// F(-z) = -F(z) and F(conj z) = conj F(z), and take the real axis (y = 0) from the real function.
#pragma once

namespace dawson_integral::detail {

// The binary format a part is rounded to: its significand's bits and the exponent of its least
// subnormal (double: 53, -1074; float: 24, -149). A float part is returned in a double.
struct Format {
  int digits;
  int least_exponent;
};
inline constexpr Format kDoubleFormat{53, -1074};
inline constexpr Format kFloatFormat{24, -149};

// Re F(z) and Im F(z), each rounded to nearest in the format asked for; a part beyond the format's
// largest finite value is +-infinity.
struct ComplexParts {
  double re;
  double im;
};

// For x >= 0 (x = +0 included: then Re F = +0 exactly) and y > 0, both finite, and the standard
// floating-point environment (round to nearest, no flush to zero):
//
// The fast path: true when it decides the rounding of both parts (they are then in `out`), false
// when it cannot (out is then unspecified).
bool cdawson_fast(double x, double y, Format format, ComplexParts& out);

// The fast path's odd series alone, for 53 bits, where x, y < 1/32 and each is +0 or at least
// 2^-160 (y > 0): true when |z| < 1/32 and it decides both parts. Its operations there meet no
// subnormal operand or result and raise no flag but inexact, so that flush-to-zero,
// denormals-are-zero and the traps but inexact's change none of its bits: of the environment only
// the rounding must be the standard one.
bool cdawson_near_zero(double x, double y, ComplexParts& out);

// The accurate path: both parts correctly rounded, by precision escalated until the rounding of
// each part is decided.
ComplexParts cdawson_accurate(double x, double y, Format format);

}  // namespace dawson_integral::detail
