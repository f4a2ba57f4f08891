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
// Accuracy, the largest relative error against F from MPFR in each range of |x| (tools/accuracy:
// seeded samples and the slowest-stopping arguments, docs/accuracy.md): 6.66e-19 below 1e-3,
// 1.11e-18 up to 1, 6.15e-18 up to 4, 1.27e-17 from 4 to 7.5, 1.01e-17 from 7.5 to 20, 5.38e-19
// beyond.

namespace {

// On the x87 unit with GCC or Clang (every compiler whose long double is the x87 format), the loop
// is written for the unit's registers; in software it runs on values held apart. The loop on
// Extended values then serves only the arguments those cannot, out of line, so that the machine
// code of dawson_cf holds the fast loop alone.
#if !DAWSON_EXTENDED_IS_SOFT && (defined(__GNUC__) || defined(__clang__))
#define DAWSON_X87_LOOP 1
#else
#define DAWSON_X87_LOOP 0
#endif
#if defined(__GNUC__) || defined(__clang__)
#define DAWSON_RARE_LOOP __attribute__((noinline))
#else
#define DAWSON_RARE_LOOP
#endif

constexpr int last_index = 100;

// The recurrence after its second convergent: the partial numerator and denominator a₂, b₂ and
// the numerators and denominators of the first two convergents.
struct Start {
  Extended a, b, A_old, A_older, B_old, B_older;
};

Start second_convergent(Extended y) {
  const Extended one = 1, three = 3, minus_two = -2;
  const Extended B_older = y + one;                   // B₁; A₁ = 1
  const Extended a = y * minus_two;                   // a₂
  const Extended b = y + three;                       // b₂
  return {a, b, b, one, (b * B_older) + a, B_older};  // A₂ = b₂, B₂ = b₂·B₁ + a₂
}

// Where the loop left: the convergent formed last, and its denominator.
struct Finish {
  Extended current, B;
};

// Both exits return x times the convergent formed last. Only for |x| beyond about 3e24 can Bₖ
// overflow; F(x) is 1/(2x) there far beyond 17 digits.
Extended result(Extended x, Finish f) {
#if DAWSON_EXTENDED_IS_SOFT
  using std::isfinite;
  const bool finite = isfinite(f.B);
#else
  // B − B is 0 exactly when B is finite: on the x87 unit this needs no 80-bit constant from memory.
  const bool finite = f.B - f.B == 0;
#endif
  if (!finite) return static_cast<Extended>(0.5) / x;
  return x * f.current;
}

// The loop from the third convergent on. The exit test compares with the previous convergent,
// A_old/B_old. On the x87 unit it divides those again, the very operands and rounding that gave
// it, so the value is the same while one value fewer lives across the loop; in software, where a
// division costs more than keeping a value, the previous quotient is kept.
DAWSON_RARE_LOOP Finish steps(Start s, Extended two_y) {
  const Extended two = 2;
  auto [a, b, A_old, A_older, B_old, B_older] = s;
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
    if (converged || k == last_index) return {current, B};
    A_older = A_old;
    A_old = A;
    B_older = B_old;
    B_old = B;
  }
}

#if DAWSON_EXTENDED_IS_SOFT
// The same loop on values held apart (see inline_operations.h), a by its magnitude: a < 0 and all
// else > 0 throughout, so that a − 2y is −(|a| + 2y) and b·A_old + a·A_older is
// b·A_old − |a|·A_older, the same roundings. False, and `f` unset, where a value leaves the
// positive normal range (or the difference would not be positive): the packed loop then runs.
bool steps_held_apart(Start s, Extended two_y, Finish& f) {
  using namespace held_apart;
  Magnitude a, b, A_old, A_older, B_old, B_older, twice_y, previous;
  // Each operation says whether its result is held; the answers are gathered without a branch
  // and asked once a step, so that nothing but the values is carried from operation to operation.
  unsigned all_held = held(-s.a, a);
  all_held &= held(s.b, b);
  all_held &= held(s.A_old, A_old);
  all_held &= held(s.A_older, A_older);
  all_held &= held(s.B_old, B_old);
  all_held &= held(s.B_older, B_older);
  all_held &= held(two_y, twice_y);
  all_held &= divide(A_old, B_old, previous);
  if (!all_held) return false;
  const Magnitude two{integer_bit, bias + 1};
  for (int k = 3;; ++k) {
    Magnitude A_1, A_2, B_1, B_2, A, B, current;
    unsigned step_held = add(a, twice_y, a);
    step_held &= add(b, two, b);
    step_held &= multiply(b, A_old, A_1);
    step_held &= multiply(a, A_older, A_2);
    step_held &= multiply(b, B_old, B_1);
    step_held &= multiply(a, B_older, B_2);
    step_held &= subtract(A_1, A_2, A);
    step_held &= subtract(B_1, B_2, B);
    step_held &= divide(A, B, current);
    if (!step_held) [[unlikely]]
      return false;
    const bool converged = same(current, previous);
    previous = current;
    if (converged || k == last_index) {
      f = {positive(current), positive(B)};
      return true;
    }
    A_older = A_old;
    A_old = A;
    B_older = B_old;
    B_old = B;
  }
}
#endif

#if DAWSON_X87_LOOP
// The whole recurrence written for the x87 unit's eight registers: its seven carried values stay
// on the register stack, 2y is rebuilt every step from two doubles whose sum it is exactly (a
// double load and an exact addition), and no 80-bit value is loaded or stored. Compiled from the
// loop above, 2y or another value is kept in memory and reloaded as an 80-bit value every step,
// which costs some hosts 19 cycles a step and doubles the time of a call. The operations and
// their operands are those of second_convergent and steps, one rounding each (sums and products
// commute); the previous quotient is kept, since the registers hold it. Two steps are written
// out, so that the values change roles instead of places. The comments show the register stack,
// its top first.
Finish steps_on_x87(Extended y, double two_y_high, double two_y_low) {
  long double current, B;
  const float two = 2, three = 3, minus_two = -2;
  unsigned steps = last_index - 2;
  // clang-format off
  __asm__(
      "fld1\n\t"
      "fadd %%st(1), %%st\n\t"      // B₁ y
      "fld %%st(1)\n\t"
      "fadds %[three]\n\t"          // b B₁ y
      "fxch %%st(2)\n\t"
      "fmuls %[minus_two]\n\t"      // a B₁ b
      "fld %%st(2)\n\t"
      "fmul %%st(2), %%st\n\t"
      "fadd %%st(1), %%st\n\t"      // B₂ a B₁ b
      "fld %%st(3)\n\t"
      "fdiv %%st(1), %%st\n\t"      // A₂/B₂ B₂ a B₁ b, with A₂ = b
      "fxch %%st(4)\n\t"
      "fld %%st(0)\n\t"
      "fld1\n\t"
      "fxch %%st(3)\n\t"
      "fxch %%st(4)\n\t"            // a b A_old A_older B_old B_older previous
      // The first a ← a − 2y, while the two doubles are still on their way: a₂ = −2y exactly.
      "fadd %%st(0), %%st\n\t"
      // An odd step, from its second operation on.
      "1:\n\t"
      "fmul %%st, %%st(3)\n\t"
      "fmul %%st, %%st(5)\n\t"      // a b A_old a·A_older B_old a·B_older previous
      "fxch %%st(1)\n\t"
      "fadds %[two]\n\t"            // b ← b + 2
      "fld %%st(0)\n\t"
      "fmul %%st(3), %%st\n\t"
      "faddp %%st, %%st(4)\n\t"     // b a A_old A B_old a·B_older previous
      "fld %%st(0)\n\t"
      "fmul %%st(5), %%st\n\t"
      "faddp %%st, %%st(6)\n\t"     // b a A_old A B_old B previous
      "fld %%st(3)\n\t"
      "fdiv %%st(6), %%st\n\t"      // A/B b a A_old A B_old B previous
      "fucomi %%st(7), %%st\n\t"    // equal: ZF set and PF clear (PF: unordered)
      "fstp %%st(7)\n\t"            // b a A_older A_old B_older B_old previous, for the even step
      "jp 2f\n\t"
      "je 4f\n\t"
      "2:\n\t"
      "dec %[steps]\n\t"
      "jz 4f\n\t"
      // An even step: the same operations on the registers in their new roles.
      "fldl %[high]\n\t"
      "faddl %[low]\n\t"            // 2y b a A_older A_old B_older B_old previous
      "fsubrp %%st, %%st(2)\n\t"    // a ← a − 2y
      "fadds %[two]\n\t"            // b ← b + 2
      "fxch %%st(1)\n\t"
      "fmul %%st, %%st(2)\n\t"
      "fmul %%st, %%st(4)\n\t"      // a b a·A_older A_old a·B_older B_old previous
      "fxch %%st(1)\n\t"
      "fld %%st(0)\n\t"
      "fmul %%st(4), %%st\n\t"
      "faddp %%st, %%st(3)\n\t"     // b a A A_old a·B_older B_old previous
      "fld %%st(0)\n\t"
      "fmul %%st(6), %%st\n\t"
      "faddp %%st, %%st(5)\n\t"     // b a A A_old B B_old previous
      "fld %%st(2)\n\t"
      "fdiv %%st(5), %%st\n\t"      // A/B b a A A_old B B_old previous
      "fucomi %%st(7), %%st\n\t"
      "fstp %%st(7)\n\t"            // b a A A_old B B_old previous
      "jp 3f\n\t"
      "je 5f\n\t"
      "3:\n\t"
      "dec %[steps]\n\t"
      "jz 5f\n\t"
      "fxch %%st(1)\n\t"            // a b A_old A_older B_old B_older previous
      // The first operation of the next odd step.
      "fldl %[high]\n\t"
      "faddl %[low]\n\t"            // 2y a b A_old A_older B_old B_older previous
      "fsubrp %%st, %%st(1)\n\t"    // a ← a − 2y
      "jmp 1b\n\t"
      // The exits leave the convergent formed last and its denominator.
      "4:\n\t"                      // b a A_old A B_old B A/B
      "fstp %%st(0)\n\t"
      "fstp %%st(0)\n\t"
      "fstp %%st(0)\n\t"
      "fstp %%st(0)\n\t"
      "fstp %%st(0)\n\t"            // B A/B
      "jmp 6f\n\t"
      "5:\n\t"                      // b a A A_old B B_old A/B
      "fstp %%st(0)\n\t"
      "fstp %%st(0)\n\t"
      "fstp %%st(0)\n\t"
      "fstp %%st(0)\n\t"
      "fstp %%st(1)\n\t"            // B A/B
      "6:\n\t"
      "fxch %%st(1)\n\t"            // A/B B
      : "=t"(current), "=u"(B), [steps] "+r"(steps)
      : "0"(y), [high] "m"(two_y_high), [low] "m"(two_y_low), [two] "m"(two), [three] "m"(three),
        [minus_two] "m"(minus_two)
      : "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)", "cc");
  // clang-format on
  return {current, B};
}
#endif

}  // namespace

static DAWSON_INLINE_OPERATIONS Extended continued_fraction(Extended x) {
  const Extended two = 2;
  const Extended y = (x * two) * x;
  const Extended two_y = y * two;  // the same product at every step, formed once
#if DAWSON_X87_LOOP
  // Two doubles hold 2y exactly where 2^-1011 ≤ 2y < 2^1023 (|x| from about 3.4e-153 to 4.8e153):
  // the nearest double to 2y is finite and normal there, and the rest, 2y minus it, is exact in
  // Extended, has at most 11 significant bits and none below 2^-1074, so it is a double too.
  // Elsewhere (and for a NaN) the loop above runs.
  const auto high = static_cast<double>(two_y);
  const auto low = static_cast<double>(two_y - static_cast<Extended>(high));
  if (two_y >= 0x1p-1011L && two_y < 0x1p1023L) return result(x, steps_on_x87(y, high, low));
#endif
  const Start start = second_convergent(y);
#if DAWSON_EXTENDED_IS_SOFT
  Finish f;
  if (steps_held_apart(start, two_y, f)) return result(x, f);
#endif
  return result(x, steps(start, two_y));
}

Extended dawson_cf(Extended x) {
  return in_standard_environment<fp_environment::extended_units>(continued_fraction, x);
}

}  // namespace dawson_integral
