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
// Accuracy (docs/accuracy.md), the relative error against F in each range of |x|. Proved bound
// (tools/cf_bound: every step's roundings through the recurrence, the truncation at the stopping
// rule): 2.16e-17 below 1e-3, 2.44e-17 up to 1, 5.99e-17 up to 4, 1.39e-16 from 4 to 7.5,
// 1.55e-16 from 7.5 to 20, 2.83e-17 beyond. Largest found (tools/accuracy against MPFR: seeded
// samples and the slowest-stopping arguments): 6.66e-19 below 1e-3, 1.25e-18 up to 1, 6.15e-18
// up to 4, 1.37e-17 from 4 to 7.5, 1.09e-17 from 7.5 to 20, 1.25e-18 beyond.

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

bool finite(Extended B) {
#if DAWSON_EXTENDED_IS_SOFT
  using std::isfinite;
  return isfinite(B);
#else
  // B − B is 0 exactly when B is finite: on the x87 unit this needs no 80-bit constant from memory.
  return B - B == 0;
#endif
}

// Both exits return x times the convergent formed last. Only for |x| beyond about 3e24 can Bₖ
// overflow; F(x) is 1/(2x) there far beyond 17 digits.
Extended result(Extended x, Finish f) {
  if (!finite(f.B)) return static_cast<Extended>(0.5) / x;
  return x * f.current;
}

// The loop from the third convergent on. The exit test compares with the previous convergent,
// A_old/B_old. On the x87 unit it divides those again, the very operands and rounding that gave
// it, so the value is the same while one value fewer lives across the loop; in software, where a
// division costs more than keeping a value, the previous quotient is kept.
DAWSON_NOINLINE Finish steps(Start s, Extended two_y) {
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
// The whole recurrence on values held apart (see inline_operations.h), a by its magnitude: a < 0
// and all else > 0 throughout, so that a − 2y is −(|a| + 2y), b·A_old + a·A_older is
// b·A_old − |a|·A_older, and B₂ = b·B₁ + a is b·B₁ − 2y, the same roundings (a₂ = −2y exactly).
// False where x or a value leaves the positive normal range (or a difference would not be
// positive): the packed recurrence then runs from the start.
bool fraction_held_apart(Extended x, Extended& r) {
  using namespace held_apart;
  Magnitude x_held;
  if (!held(signbit(x) ? -x : x, x_held)) return false;
  // Every result's exponent is folded into `range` (the products of A and B through their
  // difference, which bounds them), and the word is asked once a step. Where y lies in the bounds
  // given below, the fast paths cannot leave the range, and only the rare paths fold.
  std::uint64_t range = 0;
  const Magnitude three{integer_bit | integer_bit >> 1, bias + 1};
  const auto plus = [&range](Magnitude u, Magnitude v) {  // the larger first, for sum
    return u.exponent >= v.exponent ? sum(u, v, range) : sum(v, u, range);
  };
  // A product by 2 is exact unless it overflows: the exponent one up, folded into the range.
  const auto doubled = [&range](Magnitude u) {
    range |= not_above(u.exponent + 1);
    return Magnitude{u.significand, u.exponent + 1};
  };
  const Magnitude y = product(doubled(x_held), x_held, range);
  const Magnitude twice_y = doubled(y);  // also |a₂|
  // The numerators and denominators of the two latest convergents, which take turns as the
  // older and the newer of the two: A₁ = 1, B₁ = y + 1, A₂ = b₂ = y + 3, B₂ = b₂·B₁ − 2y.
  Magnitude a = twice_y, b = plus(y, three), A_odd = one, B_odd = plus(y, one), A_even = b;
  Magnitude B_even = difference(larger_product(b, B_odd, range), twice_y, range);
  if (!in_range(range)) return false;
  // The exit test: where a division is one instruction, it divides at every step, as the x87
  // unit does, and compares with the quotient of the step before. Elsewhere it divides only where
  // the cross products say the quotients may agree (the last steps or so), and then divides
  // A_old/B_old again, the same operands and rounding, unless the step before divided them.
  Magnitude last_quotient = one;  // the quotient formed last, at step divided_at
  int divided_at = 0;
  if constexpr (detail::divides_in_one_instruction)
    last_quotient = quotient(A_even, B_even, range);  // A₂/B₂, compared at step 3
  // Step k: the new convergent's numerator and denominator replace the older ones. The folds
  // that the bounds below make needless go to `bounds`: `range` itself, or a word never asked.
  // Returns 1 at an exit (r set), −1 where a value left the range, 0 to go on.
  const auto step = [&](Magnitude& A_older, Magnitude A_old, Magnitude& B_older, Magnitude B_old,
                        int k, std::uint64_t& bounds) {
    // |a| = 2(k − 1)y, rounded, is at least 2y and for k ≤ 100 below 2^7·2y: within 64 places.
    a = sum_within_64(a, twice_y, range);
    b = plus_two(b, range);
    const Magnitude A = difference_of_products(b, A_old, a, A_older, range, bounds);
    const Magnitude B = difference_of_products(b, B_old, a, B_older, range, bounds);
    if (!in_range(range)) [[unlikely]]
      return -1;
    bool done = false;
    Magnitude current;
    if constexpr (detail::divides_in_one_instruction) {
      current = quotient(A, B, bounds);
      done = same(current, last_quotient) || k == last_index;
      last_quotient = current;
    } else if (may_round_alike(A, B, A_old, B_old) || k == last_index) [[unlikely]] {
      current = quotient(A, B, bounds);
      // Where the step before divided, its quotient is A_old/B_old: the same operands.
      const Magnitude previous =
          divided_at + 1 == k ? last_quotient : quotient(A_old, B_old, bounds);
      last_quotient = current;
      divided_at = k;
      done = same(current, previous) || k == last_index;
    }
    if (done) [[unlikely]] {
      // x times the convergent formed last (B is finite: held).
      const Extended value = positive(product(x_held, current, range));
      if (!in_range(range)) return -1;
      r = signbit(x) ? -value : value;
      return 1;
    }
    A_older = A;
    B_older = B;
    return 0;
  };
  // Two steps a pass, so that the values change roles instead of places: the convergent of an
  // even index is held in A_even and B_even, that of an odd one in A_odd and B_odd.
  const auto steps = [&](std::uint64_t& bounds) {
    for (int k = 3;; k += 2) {
      if (const int done = step(A_odd, A_even, B_odd, B_even, k, bounds)) return done > 0;
      if (const int done = step(A_even, A_odd, B_even, B_odd, k + 1, bounds)) return done > 0;
    }
  };
  // For 2^-10000 ≤ y < 2^100 no value of the fast paths leaves the range in a hundred steps. All
  // are positive, and Bₖ ≤ bₖ·Bₖ₋₁ (Aₖ alike), so that every value and product is below
  // (199 + y)^100 < 2^10001. A difference of two different values is more than 2^-65 times the
  // larger, and bₖ ≥ 5 from k = 3, so that Aₖ > 2^-63·Aₖ₋₁ (Bₖ alike; where a difference loses at
  // most a bit, they grow), and from A₂, B₂ ≥ 3/2 on they stay above 2^-6200; the smallest
  // product, |a|·Aₖ₋₂ or |a|·Bₖ₋₂, is at least 2y times that; each quotient lies between
  // 2^-16201 and 2^16201. Their fold, never asked, is then dropped by the compiler.
  if (y.exponent >= bias - 10000 && y.exponent < bias + 100) {
    std::uint64_t unasked = 0;
    return steps(unasked);
  }
  return steps(range);
}
#endif

// The whole recurrence as steps() runs it, and its result.
Extended general_fraction(Extended x) {
  const Extended two = 2;
  const Extended y = (x * two) * x;
  const Extended two_y = y * two;  // the same product at every step, formed once
  return result(x, steps(second_convergent(y), two_y));
}

#if !DAWSON_EXTENDED_IS_SOFT
// The recurrence for the arguments that may leave the range of Extended: from 2y = 2^164 on, where
// a denominator can overflow (Bₖ then ∞, Aₖ/Bₖ 0 or ∞/∞), an infinity, where B₂ is ∞ − ∞, and a
// NaN. result() gives 1/(2x) where B is not finite. Those operations run with traps disabled, and
// their overflow and invalid flags are dropped: the value is defined without them.
DAWSON_NOINLINE Extended fraction_beyond_range(Extended x) {
  return fp_environment::without_traps<fp_environment::extended_units>(general_fraction, x);
}
#endif

#if DAWSON_X87_LOOP
// x times the convergent formed last, and its denominator.
struct Ending {
  Extended value, B;
};

// The whole recurrence written for the x87 unit's eight registers, from y to x times the
// convergent formed last: its seven carried values stay on the register stack, 2y is rebuilt
// every step from two doubles whose sum it is exactly (a double load and an exact addition), and
// x, for which no register is left, the same way once at the end: no 80-bit value is loaded or
// stored (the x87 unit's 80-bit loads and stores are microcoded, and slow on some hosts).
// Compiled from the loop above, 2y or another value is kept in memory and reloaded as an 80-bit
// value every step, which costs some hosts 19 cycles a step and doubles the time of a call. The
// operations and their operands are those of second_convergent, steps and result, one rounding
// each (sums and products commute); the previous quotient is kept, since the registers hold it.
// Two steps are written out, so that the values change roles instead of places, and the step
// count, whose limit is even, is asked at the even steps only. It returns x times the convergent
// formed last, and B. The comments show the register stack, its top first.
__attribute__((always_inline)) inline Ending fraction_on_x87(double x_high, double x_low,
                                                             Extended y, double two_y_high,
                                                             double two_y_low) {
  long double r, B;
  const float two = 2, three = 3, minus_two = -2;
  static_assert((last_index - 2) % 2 == 0, "the steps from the third convergent come in pairs");
  unsigned pairs = (last_index - 2) / 2;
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
      "je 3f\n\t"
      "2:\n\t"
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
      "jp 4f\n\t"
      "je 5f\n\t"
      "4:\n\t"
      "dec %[pairs]\n\t"
      "jz 5f\n\t"
      "fxch %%st(1)\n\t"            // a b A_old A_older B_old B_older previous
      // The first operation of the next odd step.
      "fldl %[high]\n\t"
      "faddl %[low]\n\t"            // 2y a b A_old A_older B_old B_older previous
      "fsubrp %%st, %%st(1)\n\t"    // a ← a − 2y
      "jmp 1b\n\t"
      // The exits leave the convergent formed last and its denominator.
      "3:\n\t"                      // b a A_old A B_old B A/B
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
      "fldl %[x_high]\n\t"
      "faddl %[x_low]\n\t"          // x B A/B
      "fmulp %%st, %%st(2)\n\t"     // B x·A/B
      "fxch %%st(1)\n\t"            // x·A/B B
      : "=t"(r), "=u"(B), [pairs] "+r"(pairs)
      : "0"(y), [x_high] "m"(x_high), [x_low] "m"(x_low), [high] "m"(two_y_high),
        [low] "m"(two_y_low), [two] "m"(two), [three] "m"(three), [minus_two] "m"(minus_two)
      : "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)", "cc");
  // clang-format on
  return {r, B};
}
#endif

}  // namespace

// On the x87 unit the evaluation is inlined into dawson_cf, so that x is not passed on as an 80-bit
// value once more.
#if DAWSON_X87_LOOP
#define DAWSON_EVALUATION __attribute__((always_inline)) inline
#else
#define DAWSON_EVALUATION DAWSON_INLINE_OPERATIONS
#endif

static DAWSON_EVALUATION Extended continued_fraction(Extended x) {
#if DAWSON_EXTENDED_IS_SOFT
  Extended held_result;
  if (fraction_held_apart(x, held_result)) return held_result;
  return general_fraction(x);  // integer arithmetic alone: no trap, no flag
#else
  // Below |x| = 2^81 (2y = 4x² < 2^164) no value of a hundred steps leaves the range: every bₖ
  // is below 2^163 + 199, Bₖ ≤ bₖ·Bₖ₋₁ (aₖ < 0), so that Bₖ ≤ b₁b₂…bₖ < 2^16302 (Aₖ alike), and
  // |aₖ|·Bₖ₋₂ is below 2^171·2^16000; the roundings add a factor below 1 + 2^-54. All lie far
  // below 2^16384. The comparison is quiet: a NaN raises no invalid operation on its way to the
  // rare path.
  if (fp_environment::likely(std::isless(std::fabs(x), 0x1p81L))) {
#if DAWSON_X87_LOOP
    const Extended two = 2;
    const Extended y = (x * two) * x;
    const Extended two_y = y * two;
    // Two doubles hold 2y exactly where 2^-1011 ≤ 2y < 2^1023 (|x| from about 3.4e-153): the
    // nearest double to 2y is finite and normal there, and the rest, 2y minus it, is exact in
    // Extended, has at most 11 significant bits and none below 2^-1074, so it is a double too.
    // Below, the loop above runs.
    if (fp_environment::likely(std::isgreaterequal(two_y, 0x1p-1011L))) {
      const auto high = static_cast<double>(two_y);
      const auto low = static_cast<double>(two_y - static_cast<Extended>(high));
      // x as two doubles too, for its one use at the end (|x| from 2^-507 to 2^81 here).
      const auto x_high = static_cast<double>(x);
      const auto x_low = static_cast<double>(x - static_cast<Extended>(x_high));
      return fraction_on_x87(x_high, x_low, y, high, low).value;  // B is finite here
    }
#endif
    return general_fraction(x);
  }
  return fraction_beyond_range(x);
#endif
}

Extended dawson_cf(Extended x) {
  return in_standard_environment<fp_environment::extended_units>(continued_fraction, x);
}

}  // namespace dawson_integral
