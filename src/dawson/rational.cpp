// SPDX-License-Identifier: MIT
#include <dawson/dawson.h>

#include <array>
#include <cmath>
#include <cstddef>

#include "fp_environment.h"

namespace dawson_integral {

namespace {

// Fₙ(x) = x·Pₙ(y)/Qₙ(y), y = x², with Pₙ = 1 + p₁y + … + pₙyⁿ and Qₙ = 1 + q₁y + … + qₙ₊₁yⁿ⁺¹.
// Coefficients are listed from p₁ (q₁) upwards; all are positive, so P ≥ 1 and Q ≥ 1, and
// qₙ₊₁ = 2pₙ makes Fₙ tend to the asymptote 1/(2x).
constexpr std::array<double, 1> p_order1{0.4582332073};
constexpr std::array<double, 2> q_order1{0.8041350741, 0.9164664146};

constexpr std::array<double, 2> p_order2{0.1329766230, 0.0996005943};
constexpr std::array<double, 3> q_order2{0.8544964660, 0.2259838671, 0.1992011886};

constexpr std::array<double, 3> p_order3{0.1349423927, 0.0352304655, 0.0138159073};
constexpr std::array<double, 4> q_order3{0.8001569104, 0.3190611301, 0.0540828748, 0.0276318146};

constexpr std::array<double, 4> p_order4{0.1107817784, 0.0437734184, 0.0049750952, 0.0015481656};
constexpr std::array<double, 5> q_order4{0.7783701713, 0.2924513912, 0.0756152146, 0.0084730365,
                                         0.0030963312};

constexpr std::array<double, 5> p_order5{0.1049934947, 0.0424060604, 0.0072644182, 0.0005064034,
                                         0.0001789971};
constexpr std::array<double, 6> q_order5{0.7715471019, 0.2909738639, 0.0694555761,
                                         0.0140005442, 0.0008327945, 0.0003579942};

// Widening a double to Extended is exact.
Extended widen(double v) { return static_cast<Extended>(v); }

// 1 + c₁y + … + cₘyᵐ by Horner's rule from the top down, every step rounded to Extended:
// t = cₘ·y, then t = (t + cₖ)·y for k = m − 1 … 1, then t + 1, which the caller rounds once to
// double.
template <std::size_t m>
Extended one_plus_polynomial(const std::array<double, m>& c, double y) {
  const Extended y_wide = widen(y);
  Extended t = widen(c[m - 1]) * y_wide;
  for (std::size_t k = m - 1; k > 0; --k) t = (t + widen(c[k - 1])) * y_wide;
  return t + 1;
}

// y, P and Q are doubles; the quotient and the final product are Extended, rounded once to double.
template <std::size_t n>
double rational_form(double x, const std::array<double, n>& p, const std::array<double, n + 1>& q) {
  const Extended x_wide = widen(x);
  const double y = static_cast<double>(x_wide * x_wide);
  const auto P = static_cast<double>(one_plus_polynomial(p, y));
  const auto Q = static_cast<double>(one_plus_polynomial(q, y));
  const Extended ratio = widen(P) / widen(Q);
  return static_cast<double>(ratio * x_wide);
}

// Whether v ≥ 0 (or a NaN) rounds to a finite double: whether it lies below 2^1024 − 2^970, the
// midpoint of the largest double and 2^1024, which rounds to the even 2^1024. Asked before the
// rounding, which would raise overflow on the x87 unit, by a quiet comparison, which a NaN
// passes without an invalid operation.
bool finite_as_double(Extended v) {
#if DAWSON_EXTENDED_IS_SOFT
  return std::isfinite(static_cast<double>(v));  // integer arithmetic alone: no flag
#else
  return std::isless(v, 0x1.fffffffffffff8p+1023L);
#endif
}

// From |x| = 2^80 on, for infinities and NaNs: the operations of rational_form, each value asked
// before it is rounded to double. P or Q overflows a double only far beyond |x| = 1e25 (y from
// about 1.34e154), where F(x) is 1/(2x) to well past six digits; that value, 0.5/x, is returned
// instead of the 0 or NaN the overflow would give, and for an infinite argument (±0) and a NaN
// (a NaN).
template <std::size_t n>
DAWSON_NOINLINE double far_rational_form(double x, const std::array<double, n>& p,
                                         const std::array<double, n + 1>& q) {
  const Extended x_wide = widen(x);
  const Extended square = x_wide * x_wide;
  if (finite_as_double(square)) {
    const double y = static_cast<double>(square);
    const Extended P = one_plus_polynomial(p, y);
    const Extended Q = one_plus_polynomial(q, y);
    if (finite_as_double(P) && finite_as_double(Q)) {
      const Extended ratio = widen(static_cast<double>(P)) / widen(static_cast<double>(Q));
      return static_cast<double>(ratio * x_wide);
    }
  }
  return in_standard_environment<fp_environment::double_units>([](double v) { return 0.5 / v; }, x);
}

// Below |x| = 2^80, y ≤ 2^160 and no P or Q reaches 2^950 (the largest term, q₆y⁶ of order 5, is
// below 2^-11·2^960; the roundings add a factor below 1 + 2^-52): only beyond need they be asked.
// The comparison is quiet: a NaN raises no invalid operation.
template <std::size_t n>
double rational(double x, const std::array<double, n>& p, const std::array<double, n + 1>& q) {
  if (fp_environment::likely(std::isless(std::fabs(x), 0x1p80))) return rational_form(x, p, q);
  return far_rational_form(x, p, q);
}

}  // namespace

// Order 1: largest relative error over the real line 4.56e-2, near x = 0.58.
double dawson_f1(double x) {
  return in_standard_environment<fp_environment::extended_units>(
      [](double v) { return rational(v, p_order1, q_order1); }, x);
}
// Order 2: largest relative error over the real line 5.19e-3, near x = 1.07.
double dawson_f2(double x) {
  return in_standard_environment<fp_environment::extended_units>(
      [](double v) { return rational(v, p_order2, q_order2); }, x);
}
// Order 3: largest relative error over the real line 6.94e-4, near x = 1.33.
double dawson_f3(double x) {
  return in_standard_environment<fp_environment::extended_units>(
      [](double v) { return rational(v, p_order3, q_order3); }, x);
}
// Order 4: largest relative error over the real line 9.02e-5, near x = 1.53.
double dawson_f4(double x) {
  return in_standard_environment<fp_environment::extended_units>(
      [](double v) { return rational(v, p_order4, q_order4); }, x);
}
// Order 5: largest relative error over the real line 1.01e-5, near x = 1.78.
double dawson_f5(double x) {
  return in_standard_environment<fp_environment::extended_units>(
      [](double v) { return rational(v, p_order5, q_order5); }, x);
}

}  // namespace dawson_integral
