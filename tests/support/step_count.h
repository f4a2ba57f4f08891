// SPDX-License-Identifier: MIT
// The index of the last convergent the continued fraction forms at x, for the tools that pick
// or weigh arguments by their step count: the loop once more in long double, only to count.
// Where long double is the x87 format this follows the evaluator's roundings; callers check it
// against the emulation's counts in the committed table before they use it.
#pragma once

inline int last_convergent_index(double x) {
  const long double y = (static_cast<long double>(x) * 2) * static_cast<long double>(x);
  long double A_older = 1, B_older = y + 1, a = y * -2, b = y + 3;
  long double A_old = b, B_old = (b * B_older) + a;
  for (int k = 3;; ++k) {
    a = a - (y * 2);
    b = b + 2;
    const long double A = (b * A_old) + (a * A_older), B = (b * B_old) + (a * B_older);
    if (A / B == A_old / B_old || k == 100) return k;
    A_older = A_old;
    A_old = A;
    B_older = B_old;
    B_old = B;
  }
}
