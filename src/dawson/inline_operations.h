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

#include "uint128.h"

// Positive normal Extended values held apart, as a significand and a biased exponent, for a loop
// that keeps them so from step to step: no packing and unpacking, no test of the kind of each
// operand. Each operation rounds exactly as the packed one, and says whether its result is a
// positive normal value; where it is not (overflow, underflow, zero, a negative difference), the
// loop starts again on packed values, whose operations handle every case. Compiled everywhere, so
// that the tests compare them with the x87 unit where there is one.
namespace dawson_integral::held_apart {

struct Magnitude {
  std::uint64_t significand;  // the integer bit set
  std::int64_t exponent;      // biased: 1 to 0x7FFE for a normal value
};

constexpr std::uint64_t integer_bit = std::uint64_t{1} << 63;
constexpr std::int64_t bias = 16383, largest_exponent = 0x7FFE;
constexpr Magnitude one{integer_bit, bias};

inline SoftExtended positive(Magnitude m) {
  return SoftExtended::from_bits(static_cast<std::uint16_t>(m.exponent), m.significand);
}

// v held apart, when it is positive and normal; else 1, a harmless stand-in, and false.
inline bool held(SoftExtended v, Magnitude& m) {
  const bool normal = static_cast<unsigned>(v.sign_exponent() - 1) < largest_exponent &&
                      (v.significand() & integer_bit) != 0;
  m = normal ? Magnitude{v.significand(), v.sign_exponent()} : one;
  return normal;
}

// The packed operations, for operands too far apart for the fast paths (a huge y) or in an order
// they do not take: out of line,
// so that the loop's registers are allocated for the fast paths.
#if defined(__GNUC__) || defined(__clang__)
#define DAWSON_PACKED_OPERATION __attribute__((noinline, cold))
#else
#define DAWSON_PACKED_OPERATION
#endif
DAWSON_PACKED_OPERATION inline bool packed_sum(Magnitude x, Magnitude y, Magnitude& r) {
  return held(positive(x) + positive(y), r);
}
DAWSON_PACKED_OPERATION inline bool packed_difference(Magnitude x, Magnitude y, Magnitude& r) {
  return held(positive(x) - positive(y), r);
}

// kept·2^(e − bias − 63), rounded to nearest, ties to even, from the bit after kept (the top bit
// of `below`) and the bits after that; false when the result is not normal. The rounding bits are
// as good as random: no branch on them.
inline bool rounded(std::int64_t e, std::uint64_t kept, std::uint64_t below, Magnitude& r) {
  // Up when below the kept bits lies more than half a unit, or exactly half and kept is odd.
  kept += below > integer_bit - (kept & 1) ? 1 : 0;
  if (kept == 0) [[unlikely]] {  // carried out of the significand (all ones rounded up): rare
    kept = integer_bit;
    ++e;
  }
  r = {kept, e};
  return static_cast<std::uint64_t>(e - 1) < static_cast<std::uint64_t>(largest_exponent);
}

// The order of two magnitudes, as one comparison of 128-bit keys: the exponents and significands
// of the operands are as good as random, and a branch on them would be mispredicted.
inline detail::u128 key(Magnitude m) {
  return (detail::u128{static_cast<std::uint64_t>(m.exponent)} << 64) | m.significand;
}

inline bool greater(Magnitude x, Magnitude y) { return key(x) > key(y); }

inline bool same(Magnitude x, Magnitude y) {
  return x.significand == y.significand && x.exponent == y.exponent;
}

// x + y, for x ≥ y (else the packed operation). Exponents less than 64 apart: the smaller
// significand, shifted, spans two words and the sum is exact on them; further apart, the packed
// operation.
inline bool add(Magnitude x, Magnitude y, Magnitude& r) {
  const std::int64_t distance = x.exponent - y.exponent;
  if (greater(y, x) || distance >= 64) [[unlikely]]
    return packed_sum(x, y, r);
  const std::uint64_t M = x.significand, m = y.significand;
  const std::uint64_t m_high = m >> distance;
  const std::uint64_t m_low = (m << 1) << (63 - distance);  // the bits shifted out, at the top
  const std::uint64_t sum = M + m_high;
  // A carry into a 65th bit moves every bit one place down; chosen without a branch.
  const std::uint64_t carry = sum < M ? 1 : 0, no_carry = carry - 1;
  const std::uint64_t kept = (sum >> carry) | (carry << 63);
  const std::uint64_t below =
      (m_low & no_carry) | (((sum << 63) | (m_low >> 1) | (m_low & 1)) & ~no_carry);
  return rounded(x.exponent + static_cast<std::int64_t>(carry), kept, below, r);
}

// x − y, for x > y; false (the difference not positive) otherwise.
inline bool subtract(Magnitude x, Magnitude y, Magnitude& r) {
  if (!greater(x, y)) [[unlikely]] {
    r = one;
    return false;
  }
  const std::int64_t distance = x.exponent - y.exponent;
  if (distance >= 64) [[unlikely]]
    return packed_difference(x, y, r);
  const std::uint64_t M = x.significand, m = y.significand;
  const std::uint64_t m_high = m >> distance;
  const std::uint64_t m_low = (m << 1) << (63 - distance);
  const std::uint64_t low = 0 - m_low;
  const std::uint64_t high = M - m_high - ((m_low | (0 - m_low)) >> 63);  // borrow when m_low ≠ 0
  if (high == 0) [[unlikely]] {  // only after cancellation, and then exact
    const int shift = std::countl_zero(low);
    return rounded(x.exponent - 64 - shift, low << shift, 0, r);
  }
  const int shift = std::countl_zero(high);
  return rounded(x.exponent - shift, (high << shift) | ((low >> 1) >> (63 - shift)), low << shift,
                 r);
}

inline bool multiply(Magnitude x, Magnitude y, Magnitude& r) {
  const detail::u128 product = detail::u128{x.significand} * y.significand;  // at least 2^126
  const auto high = static_cast<std::uint64_t>(product >> 64);
  const auto low = static_cast<std::uint64_t>(product);
  // Normalised by one bit when the product is below 2^127, without a branch.
  const int shift = static_cast<int>(1 - (high >> 63));
  return rounded(x.exponent + y.exponent - bias + 1 - shift,
                 (high << shift) | ((low >> 1) >> (63 - shift)), low << shift, r);
}

// 64 quotient bits from one 128/64 division, then the next bit and the rest from the remainder.
inline bool divide(Magnitude x, Magnitude y, Magnitude& r) {
  const std::uint64_t n = x.significand, d = y.significand;
  // For n/d in [1, 2) divide 2^63·n, for n/d in [1/2, 1) 2^64·n: either way 64 quotient bits.
  const std::uint64_t below_one = n < d ? 1 : 0;
  std::uint64_t remainder = 0;
  const std::uint64_t quotient =
      detail::divide_128_by_64(n >> (1 - below_one), (n << 63) & (below_one - 1), d, remainder);
  // The next bit is set when 2·remainder ≥ d; anything after it when 2·remainder ≠ d.
  // Without a branch: the bits are as good as random.
  const std::uint64_t gap = d - remainder;
  const std::uint64_t half = remainder >= gap ? 1 : 0;
  const std::uint64_t rest = remainder != (gap & (0 - half)) ? 1 : 0;
  return rounded(x.exponent - y.exponent + bias - static_cast<std::int64_t>(below_one), quotient,
                 (half << 63) | rest, r);
}

}  // namespace dawson_integral::held_apart
