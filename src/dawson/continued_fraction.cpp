// SPDX-License-Identifier: MIT
#include <cmath>

#include "dawson.h"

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
Extended dawson_cf(Extended x) {
  constexpr int last_index = 100;

  const Extended y = (x * 2) * x;
  Extended A_older = 1;      // A₁
  Extended B_older = y + 1;  // B₁
  Extended a = y * -2;       // a₂
  Extended b = y + 3;        // b₂
  Extended A_old = b;        // A₂ = b₂
  Extended B_old = (b * B_older) + a;
  Extended previous = A_old / B_old;

  Extended B = B_old;
  Extended current = previous;
  for (int k = 3;; ++k) {
    // aₖ and bₖ are carried by rounded updates, not recomputed from k.
    a = a - (y * 2);
    b = b + 2;
    const Extended A = (b * A_old) + (a * A_older);
    B = (b * B_old) + (a * B_older);
    current = A / B;
    if (current == previous) break;
    previous = current;
    A_older = A_old;
    A_old = A;
    B_older = B_old;
    B_old = B;
    if (k >= last_index) break;
  }

  // Only for |x| beyond about 3e24 can Bₖ overflow; F(x) is 1/(2x) there far beyond 17 digits.
  using std::isfinite;
  if (!isfinite(B)) return static_cast<Extended>(0.5) / x;
  return x * current;
}

}  // namespace dawson_integral
