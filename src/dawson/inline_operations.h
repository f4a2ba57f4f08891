// SPDX-License-Identifier: MIT
// Where Extended is the software form, its operations' fast paths are inlined into the evaluators'
// loops; their exact slow paths stay out of line. Private to the library.
// The library's evaluator sources are compiled as one translation unit (CMake's UNITY_BUILD on
// dawson_eval) for this reason alone: the operations are defined in soft_extended.cpp, and only in
// the same unit can the compiler inline them, without link-time optimisation and without moving
// their definitions into a header. Nothing else relies on it; the sources also build one by one.
#pragma once

#include <dawson/dawson.h>

#if DAWSON_EXTENDED_IS_SOFT && (defined(__GNUC__) || defined(__clang__))
#define DAWSON_INLINE_OPERATIONS __attribute__((flatten))
#else
#define DAWSON_INLINE_OPERATIONS
#endif

#include <dawson/soft_extended.h>

#include <bit>
#include <cstdint>

#include "attributes.h"
#include "uint128.h"

// Positive normal Extended values held apart, as a significand and a biased exponent, for a loop
// that keeps them so from step to step: no packing and unpacking, no test of the kind of each
// operand. Each operation rounds exactly as the packed one. Whether its result is a positive
// normal value is not tested at once: each operation folds its result's exponent into a word
// (`range`) that stays below 2^15 while every result so far was normal, so that the loop asks once
// a step. Where a result is not (overflow, underflow, zero, a negative difference), the loop starts
// again on packed values, whose operations handle every case. Compiled everywhere, so that the
// tests compare them with the x87 unit where there is one.
namespace dawson_integral::held_apart {

struct Magnitude {
  std::uint64_t significand;  // the integer bit set
  std::int64_t exponent;      // biased: 1 to 0x7FFE for a normal value
};

constexpr std::uint64_t integer_bit = std::uint64_t{1} << 63;
constexpr std::int64_t bias = 16383, largest_exponent = 0x7FFE;
constexpr Magnitude one{integer_bit, bias};
// The exponent of a result that is not held: far outside the range, so that it stays outside
// through the few operations left in the step. Its significand stays normalised (the integer bit
// set), so that a division by it is still defined.
constexpr Magnitude not_held{integer_bit, -(std::int64_t{1} << 20)};

// The range word: e + 1 is below 2^15 and not negative exactly when e ≤ 0x7FFE and e ≥ −1, and
// e − 1 exactly when e ≥ 1 and e ≤ 0x8000; an operation whose result can only grow (a sum) or only
// shrink (a difference) folds in the one bound it can cross.
inline std::uint64_t not_above(std::int64_t e) { return static_cast<std::uint64_t>(e + 1); }
inline std::uint64_t not_below(std::int64_t e) { return static_cast<std::uint64_t>(e - 1); }
inline bool in_range(std::uint64_t range) { return (range >> 15) == 0; }

inline SoftExtended positive(Magnitude m) {
  return SoftExtended::from_bits(static_cast<std::uint16_t>(m.exponent), m.significand);
}

// v held apart, when it is positive and normal; else a stand-in out of range, and false.
inline bool held(SoftExtended v, Magnitude& m) {
  const bool normal = static_cast<unsigned>(v.sign_exponent() - 1) < largest_exponent &&
                      (v.significand() & integer_bit) != 0;
  m = normal ? Magnitude{v.significand(), v.sign_exponent()} : not_held;
  return normal;
}

// kept + 1 (modulo 2^64) when below, the bits after kept's last as a fraction of 2^64, is over
// half, or half with kept odd: exactly when below + (2^63 − 1) + (kept & 1) carries out of 64
// bits. True when kept carried out in turn (all ones rounded up, to 0).
inline bool rounds_up_to_zero(std::uint64_t& kept, std::uint64_t below) {
  // Up when below ≥ 2^63 + 1 − (kept & 1): then below − 1 + (kept & 1) has its top bit set, and so
  // has below itself (which rules out the wrap of 0 − 1).
  kept += ((below + (kept & 1) - 1) & below) >> 63;
  return kept == 0;
}

// high·2^64 + low, a number from 2^126 to 2^128, moved up one place when below 2^127, so that
// kept has its top bit set, with the bits after it in below: no bit is lost. Returns 1 where it
// was not moved (from 2^127 on), else 0.
inline std::uint64_t normalised(std::uint64_t high, std::uint64_t low, std::uint64_t& kept,
                                std::uint64_t& below) {
  const std::uint64_t top = high >> 63;
  const std::uint64_t shift = 1 - top;
  kept = (high << shift) | ((low >> 63) & shift);
  below = low << shift;
  return top;
}

// kept·2^(e − bias − 63), rounded to nearest, ties to even, from the bit after kept (the top bit
// of `below`) and the bits after that. The rounding bits are as good as random: no branch on them.
// A carry out of the significand (all ones rounded up, rare) raises the exponent: folded into
// `range` there, so that a caller whose exponent cannot otherwise grow need not fold it.
inline Magnitude rounded(std::int64_t e, std::uint64_t kept, std::uint64_t below,
                         std::uint64_t& range) {
  if (rounds_up_to_zero(kept, below)) [[unlikely]] {
    kept = integer_bit;
    ++e;
    range |= not_above(e);
  }
  return {kept, e};
}

// y, its exponent `distance` ≥ 64 below x's, as a fraction of the unit in x's last place, on
// 64 bits: m·2^-(distance − 64), with the bits shifted out jammed into the last bit (set where
// any is). Where bits were shifted out, the jammed value is odd and within one unit of the exact
// one, so that x plus or minus either lies strictly between the same two neighbouring even
// points, and the points where the rounding (at bit 63 or 64 of the two words) changes are even:
// both round alike.
inline std::uint64_t jammed_below(std::uint64_t m, std::int64_t distance) {
  const std::int64_t shift = distance - 64;
  if (shift >= 64) return 1;
  if (shift == 0) return m;
  return (m >> shift) | ((m << (64 - shift)) != 0 ? 1 : 0);
}

// x + y and x − y where the fast paths do not go: for operands too far apart for them (a tiny or
// a huge y), in an order they do not take, or a difference that cancels 64 bits or more. Out of
// line, so that the loop's registers are allocated for the fast paths. For y's exponent 64 or
// more below x's (in the loop, where y is tiny or huge) on two words as there, y jammed; else the
// packed operation, as also where a result is not a positive normal value.
DAWSON_NOINLINE DAWSON_COLD inline Magnitude packed_sum(Magnitude x, Magnitude y) {
  const std::int64_t distance = x.exponent - y.exponent;
  if (distance >= 64) {
    std::uint64_t range = 0;
    const Magnitude r =
        rounded(x.exponent, x.significand, jammed_below(y.significand, distance), range);
    if (in_range(range)) return r;
  }
  Magnitude r;
  held(positive(x) + positive(y), r);
  return r;
}
DAWSON_NOINLINE DAWSON_COLD inline Magnitude packed_difference(Magnitude x, Magnitude y) {
  const std::int64_t distance = x.exponent - y.exponent;
  if (distance >= 64) {
    // x·2^64 − jammed: the jammed value is at least 1, so the borrow is 1, and the high word at
    // least 2^63 − 1.
    const std::uint64_t low = 0 - jammed_below(y.significand, distance);
    std::uint64_t kept = 0, below = 0;
    const std::uint64_t top = normalised(x.significand - 1, low, kept, below);
    std::uint64_t range = 0;
    const Magnitude r =
        rounded(x.exponent - 1 + static_cast<std::int64_t>(top), kept, below, range);
    if (in_range(range | not_below(r.exponent))) return r;
  }
  Magnitude r;
  held(positive(x) - positive(y), r);
  return r;
}

inline bool same(Magnitude x, Magnitude y) {
  return x.significand == y.significand && x.exponent == y.exponent;
}

// The smaller significand m, its exponent `distance` (0 to 63) below: the bits that stay above
// the larger one's last bit, and those shifted out, at the top of a word.
inline std::uint64_t shifted_high(std::uint64_t m, std::uint64_t distance) { return m >> distance; }
inline std::uint64_t shifted_low(std::uint64_t m, std::uint64_t distance) {
  return (m << 1) << (63 - distance);
}
inline std::uint64_t high_word(detail::u128 v) { return static_cast<std::uint64_t>(v >> 64); }
inline std::uint64_t low_word(detail::u128 v) { return static_cast<std::uint64_t>(v); }

// x + y for x's exponent 0 to 63 above y's: the sum, exact on two words, rounded.
inline Magnitude sum_within_64(Magnitude x, Magnitude y, std::uint64_t& range) {
  const auto distance = static_cast<std::uint64_t>(x.exponent - y.exponent);
  const std::uint64_t M = x.significand, m = y.significand;
  const std::uint64_t m_low = shifted_low(m, distance);
  const std::uint64_t total = M + shifted_high(m, distance);
  if (total >= M) [[likely]]  // no carry: the exponent stays, and with it in the range
    return rounded(x.exponent, total, m_low, range);
  // A carry into a 65th bit moves every bit one place down. In the loop, where one operand grows
  // by the other at every step, only when it passes a power of 2.
  const Magnitude r = rounded(x.exponent + 1, (total >> 1) | integer_bit,
                              (total << 63) | (m_low >> 1) | (m_low & 1), range);
  range |= not_above(r.exponent);
  return r;
}

// x + y for exponents less than 64 apart, x's not the smaller (either order when they are equal);
// otherwise the packed operation.
inline Magnitude sum(Magnitude x, Magnitude y, std::uint64_t& range) {
  if (static_cast<std::uint64_t>(x.exponent - y.exponent) >= 64) [[unlikely]]
    return packed_sum(x, y);
  return sum_within_64(x, y, range);
}

// M·2^64 − m·2^(64 − distance) as high·2^64 + low, exact, for distance 1 to 63: the bits of m
// shifted out below M's last bit, at the top of the low word, subtracted from 0, and their borrow
// from the high word. m >> distance is below 2^63 ≤ M, so the high word cannot wrap.
inline void aligned_difference(std::uint64_t M, std::uint64_t m, std::uint64_t distance,
                               std::uint64_t& high, std::uint64_t& low) {
  const std::uint64_t m_low = m << (64 - distance);
  low = 0 - m_low;
  high = M - (m >> distance) - (m_low != 0 ? 1 : 0);
}

// x − y for x's exponent the larger by 1 to 63, where the difference loses at most one bit to
// cancellation (in the loop, always), its exponent unfolded; false elsewhere.
inline bool fast_difference(Magnitude x, Magnitude y, Magnitude& r, std::uint64_t& range) {
  const auto distance = static_cast<std::uint64_t>(x.exponent - y.exponent);
  if (distance - 1 >= 63) [[unlikely]]
    return false;
  std::uint64_t high = 0, low = 0;
  aligned_difference(x.significand, y.significand, distance, high, low);
  // Normalised by one bit when the difference is below 2^127, without a branch.
  std::uint64_t kept = 0, below = 0;
  const std::uint64_t top = normalised(high, low, kept, below);
  if ((kept & integer_bit) == 0) [[unlikely]]  // two bits or more cancelled
    return false;
  r = rounded(x.exponent - 1 + static_cast<std::int64_t>(top), kept, below, range);
  return true;
}

// x − y; where the fast path does not go, the packed operation, which also says where the
// difference is not positive.
inline Magnitude difference(Magnitude x, Magnitude y, std::uint64_t& range) {
  Magnitude r;
  if (!fast_difference(x, y, r, range)) [[unlikely]]
    return packed_difference(x, y);
  range |= not_below(r.exponent);
  return r;
}

// x·y, its exponent unfolded.
inline Magnitude unchecked_product(Magnitude x, Magnitude y, std::uint64_t& range) {
  const detail::u128 p = detail::u128{x.significand} * y.significand;  // at least 2^126
  // Normalised by one bit when the product is below 2^127, without a branch.
  std::uint64_t kept = 0, below = 0;
  const std::uint64_t top = normalised(high_word(p), low_word(p), kept, below);
  return rounded(x.exponent + y.exponent - bias + static_cast<std::int64_t>(top), kept, below,
                 range);
}

inline Magnitude product(Magnitude x, Magnitude y, std::uint64_t& range) {
  const Magnitude r = unchecked_product(x, y, range);
  range |= not_above(r.exponent) | not_below(r.exponent);
  return r;
}

// The larger operand of a difference that must be positive (B₂ = b₂·B₁ − 2y), a product bounded
// above: the difference bounds it below, as it checks that it is the larger.
inline Magnitude larger_product(Magnitude x, Magnitude y, std::uint64_t& range) {
  const Magnitude r = unchecked_product(x, y, range);
  range |= not_above(r.exponent);
  return r;
}

// b·u − a·v, each product rounded, where the first is the larger (the loop's A and B). The
// difference r is at most the larger product L and, losing at most one bit, at least half of it:
// L's exponent is r's or one more, and the smaller's at least L's − 63 (else the packed
// operation). So r's exponent from 64 to 0x7FFD bounds both products inside the range: folded
// into `bounds`, a word of its own, which a caller that has bounded every value already may
// leave unasked. On the packed path, where that does not hold, the products and the difference
// are folded into `range` themselves.
inline Magnitude difference_of_products(Magnitude b, Magnitude u, Magnitude a, Magnitude v,
                                        std::uint64_t& range, std::uint64_t& bounds) {
  const Magnitude larger = unchecked_product(b, u, range);
  const Magnitude smaller = unchecked_product(a, v, range);
  Magnitude r;
  if (!fast_difference(larger, smaller, r, range)) [[unlikely]] {
    range |= not_above(larger.exponent) | not_below(smaller.exponent);
    r = packed_difference(larger, smaller);
    range |= not_below(r.exponent);
    return r;
  }
  bounds |= not_below(r.exponent - 63) | not_above(r.exponent + 1);
  return r;
}

// x + 2, for x ≥ 2 less than 2^65: 2 spans one bit, inside x's significand or just above it, so
// that the sum is exact unless it carries out; then the bit shifted out decides the rounding.
inline Magnitude plus_two(Magnitude x, std::uint64_t& range) {
  const auto distance = static_cast<std::uint64_t>(x.exponent - (bias + 1));
  if (distance >= 64) [[unlikely]]
    return packed_sum(x, {integer_bit, bias + 1});
  const std::uint64_t M = x.significand;
  const std::uint64_t total = M + (integer_bit >> distance);
  if (total >= M) [[likely]]
    return {total, x.exponent};
  const Magnitude r = rounded(x.exponent + 1, (total >> 1) | integer_bit, total << 63, range);
  range |= not_above(r.exponent);
  return r;
}

// 64 quotient bits from one 128/64 division, then the next bit and the rest from the remainder.
inline Magnitude quotient(Magnitude x, Magnitude y, std::uint64_t& range) {
  const std::uint64_t n = x.significand, d = y.significand;
  // For n/d in [1, 2) divide 2^63·n, for n/d in [1/2, 1) 2^64·n: either way 64 quotient bits.
  const std::uint64_t below_one = n < d ? 1 : 0;
  std::uint64_t remainder = 0;
  std::uint64_t q =
      detail::divide_128_by_64(n >> (1 - below_one), (n << 63) & (below_one - 1), d, remainder);
  // Up when 2·remainder > d, or = d and q is odd: when d − remainder − (q & 1) < remainder.
  // Without a branch: the bits are as good as random.
  q += d - remainder - (q & 1) < remainder ? 1 : 0;
  std::int64_t e = x.exponent - y.exponent + bias - static_cast<std::int64_t>(below_one);
  if (q == 0) [[unlikely]] {  // all ones rounded up
    q = integer_bit;
    ++e;
  }
  range |= not_above(e) | not_below(e);
  return {q, e};
}

// False only where the rounded quotients A/B and A_old/B_old must differ, from the two cross
// products A·B_old and A_old·B alone: a test for the loop's exit that needs no division, for
// hosts where a division is dear. Where the two quotients round to the same q, A/B and
// A_old/B_old both lie within half a unit of q, so they differ by at most 2^-63·q, and their
// ratio (A·B_old)/(A_old·B) by less than 2^-62 from 1.
// The products are compared by their top 64 bits, normalised (the integer bit set) with their
// exponents: with equal exponents, a ratio that close moves the top words apart by at most 4,
// plus 1 for the bit that normalising may drop; exponents one apart (the products on either side
// of a power of 2, rare) are let through untested.
inline bool may_round_alike(Magnitude A, Magnitude B, Magnitude A_old, Magnitude B_old) {
  const auto normalised_top = [](Magnitude x, Magnitude y, std::int64_t& e) {
    const std::uint64_t high = high_word(detail::u128{x.significand} * y.significand);
    const std::uint64_t top = high >> 63;
    e = x.exponent + y.exponent + static_cast<std::int64_t>(top);
    return top != 0 ? high : high << 1;
  };
  std::int64_t e_cross = 0, e_old = 0;
  const std::uint64_t cross = normalised_top(A, B_old, e_cross);
  const std::uint64_t old = normalised_top(A_old, B, e_old);
  const std::int64_t apart = e_cross - e_old;
  const bool near = (apart == 0) & (cross - old + 8 <= 16);
  const bool straddle = (apart == 1) | (apart == -1);
  return near | straddle;
}

}  // namespace dawson_integral::held_apart
