// SPDX-License-Identifier: MIT
#include <dawson/dawson.h>

#include <cmath>

#include "fp_environment.h"
#include "inline_operations.h"

namespace dawson_integral {

// McCabe's continued fraction, with y = 2x²:
//   F(x) = x · 1/(1 + y − 2y/(3 + y − 4y/(5 + y − 6y/(7 + y − …))))
// partial denominators bₖ = 2k − 1 + y, partial numerators aₖ = −2(k − 1)·y.
// The convergents Aₖ/Bₖ come from the forward three-term recurrence, unscaled; the loop stops when
// two successive convergents agree exactly, or at the hundredth. Every operation is one Extended
// rounding, in the order written: the step count and the last bits depend on it.
// Accuracy, the largest relative error against F from MPFR on 10^6 seeded random arguments in
// each range of |x|: 4.4e-19 below 1e-3, 1.3e-18 up to 1, 5.7e-18 up to 4, 1.2e-17 from 4 to 7.5,
// 2.9e-18 from 7.5 to 20, 6.2e-19 beyond.
//
// The exit test compares with the previous convergent, A_old/B_old. On the x87 unit it divides
// those again, the very operands and rounding that gave it, so the value is the same while one
// value fewer lives across the loop (on its eight registers that saves a spill a step); in
// software, where a division costs more than keeping a value, the previous quotient is kept.
static DAWSON_INLINE_OPERATIONS Extended continued_fraction(Extended x) {
  constexpr int last_index = 100;
  // Constants widened once (exactly), not at every use.
  const Extended one = 1, two = 2, three = 3, minus_two = -2;

  const Extended y = (x * two) * x;
  const Extended two_y = y * two;  // the same product at every step, formed once
  Extended A_older = one;          // A₁
  Extended B_older = y + one;      // B₁
  Extended a = y * minus_two;      // a₂
  Extended b = y + three;          // b₂
  Extended A_old = b;              // A₂ = b₂
  Extended B_old = (b * B_older) + a;
#if DAWSON_EXTENDED_IS_SOFT
  Extended previous = A_old / B_old;
#endif

  for (int k = 3;; ++k) {
    // aₖ and bₖ are carried by rounded updates, not recomputed from k.
    a = a - two_y;
    b = b + two;
    const Extended A = (b * A_old) + (a * A_older);
    const Extended B = (b * B_old) + (a * B_older);
    const Extended current = A / B;
#if DAWSON_EXTENDED_IS_SOFT
    const bool converged = current == previous;
    previous = current;
#else
    const bool converged = current == A_old / B_old;
#endif
    if (converged || k == last_index) {
      // Only for |x| beyond about 3e24 can Bₖ overflow; F(x) is 1/(2x) there far beyond 17
      // digits.
      using std::isfinite;
      if (!isfinite(B)) return static_cast<Extended>(0.5) / x;
      return x * current;
    }
    A_older = A_old;
    A_old = A;
    B_older = B_old;
    B_old = B;
  }
}

Extended dawson_cf(Extended x) { return in_standard_environment(continued_fraction, x); }

}  // namespace dawson_integral
