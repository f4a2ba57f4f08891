// SPDX-License-Identifier: MIT
// Ball arithmetic in binary floating point of a chosen number of 64-bit limbs, for the accurate
// path of the complex Dawson integral. Integer arithmetic only, so that every build computes the
// same bits. A ball is a midpoint (a multiprecision number) and a radius (an upper bound with a
// 32-bit mantissa); every operation returns a ball that holds every result of its operands'
// points. Complex numbers are rectangular: a ball for each part, so that a part near zero keeps
// its relative accuracy wherever no cancellation happens in it. Private to the library.
#pragma once

#include <cstdint>
#include <vector>

namespace dawson_integral::detail::mp {

// m·2^e, m < 2^32 (normalised to [2^31, 2^32) unless zero); operations round up unless named
// otherwise.
struct Mag {
  std::uint64_t m = 0;
  std::int64_t e = 0;
};
Mag mag_make(std::uint64_t m, std::int64_t e);        // rounded up
Mag mag_make_lower(std::uint64_t m, std::int64_t e);  // rounded down
Mag mag_add(Mag a, Mag b);
Mag mag_mul(Mag a, Mag b);
Mag mag_mul_lower(Mag a, Mag b);  // rounded down
Mag mag_div(Mag a, Mag b);        // a / b, for b a lower bound not zero
Mag mag_sub_lower(Mag a, Mag b);  // a - b rounded down, zero when b >= a
Mag mag_mul_2exp(Mag a, std::int64_t k);
bool mag_less(Mag a, Mag b);  // a < b exactly
bool mag_is_zero(Mag a);
// The least k with a <= 2^k (a not zero).
std::int64_t mag_log2_ceil(Mag a);

// ±M·2^exponent, M the integer of `limbs` (least significant first), its top bit set; zero has
// no limbs.
struct Float {
  bool negative = false;
  std::int64_t exponent = 0;
  std::vector<std::uint64_t> limbs;
  bool is_zero() const { return limbs.empty(); }
  // The position of the top bit: 2^top <= |value| < 2^(top+1).
  std::int64_t top() const { return exponent + 64 * static_cast<std::int64_t>(limbs.size()) - 1; }
};
Float float_from_double(double v);        // exact
Float float_from_int(std::int64_t v);     // exact
Float float_product(double a, double b);  // a·b exact
Mag mag_upper(const Float& a);            // |a| rounded up
Mag mag_lower(const Float& a);            // |a| rounded down
Float float_from_mag(Mag a);              // exact
// Comparison of |a| and |b|: -1, 0, 1.
int compare_abs(const Float& a, const Float& b);

struct Ball {
  Float mid;
  Mag rad;
};

// The operations at a precision of `n` limbs: the midpoint is truncated to n limbs and the
// truncation goes into the radius.
Ball ball_exact(Float v);
Ball ball_add(const Ball& a, const Ball& b, int n);
Ball ball_sub(const Ball& a, const Ball& b, int n);
Ball ball_mul(const Ball& a, const Ball& b, int n);
Ball ball_mul_ui(const Ball& a, std::uint64_t k, int n);
Ball ball_div_ui(const Ball& a, std::uint64_t k, int n);
Ball ball_mul_2exp(Ball a, std::int64_t k);  // exact
Ball ball_neg(Ball a);
Ball ball_add_error(Ball a, Mag e);
// 1/a; false when the ball holds zero.
bool ball_inverse(const Ball& a, int n, Ball& out);
Mag ball_upper(const Ball& a);  // an upper bound of |a|
Mag ball_lower(const Ball& a);  // a lower bound of |a| (zero when the ball holds zero)

// exp(a) for |a| < 2^40.
Ball ball_exp(const Ball& a, int n);
// sin and cos of a for |a| <= 1 (every point of the ball).
void ball_sin_cos(const Ball& a, int n, Ball& sin_out, Ball& cos_out);
// sin(t) and cos(t) of t = 2xy, x and y doubles (any size: the reduction modulo pi/2 reads as
// many bits of 2/pi as t needs, Payne and Hanek's way); false when the table of 2/pi is too short
// for the precision.
bool sin_cos_of_twice_product(double x, double y, int n, Ball& sin_out, Ball& cos_out);

// Constants as balls of n limbs.
Ball half_pi(int n);
Ball half_sqrt_pi(int n);
Ball log2_constant(int n);
// The most limbs the constants allow.
int constant_limbs();

struct Complex {
  Ball re, im;
};
Complex complex_add(const Complex& a, const Complex& b, int n);
Complex complex_mul(const Complex& a, const Complex& b, int n);
Complex complex_mul_ui(const Complex& a, std::uint64_t k, int n);
Complex complex_div_ui(const Complex& a, std::uint64_t k, int n);
bool complex_inverse(const Complex& a, int n, Complex& out);

// Whether every point of the ball rounds to nearest to the same number of the format of `digits`
// bits and least exponent `least_exponent` (beyond the largest finite value: infinity); that
// number (as a double) in `out` if so.
bool ball_rounds_to(const Ball& a, int digits, int least_exponent, double& out);
// The midpoint rounded to nearest in that format.
double round_to_format(const Float& v, int digits, int least_exponent);

}  // namespace dawson_integral::detail::mp
