// SPDX-License-Identifier: MIT
// Unsigned 128-bit integers for the software Extended: the compiler's unsigned __int128 where it
// has one, else (or when DAWSON_PORTABLE_UINT128 is defined) a pair of 64-bit halves with the
// operations the software Extended uses, each exact modulo 2^128. Private to the library.
#pragma once

#include <bit>
#include <cstdint>

namespace dawson_integral::detail {

#if defined(__SIZEOF_INT128__) && !defined(DAWSON_PORTABLE_UINT128)

__extension__ typedef unsigned __int128 u128;

#else

class u128 {
 public:
  constexpr u128() = default;
  constexpr u128(std::uint64_t low) : low_(low) {}  // NOLINT(google-explicit-constructor)
  constexpr u128(std::uint64_t high, std::uint64_t low) : high_(high), low_(low) {}

  constexpr explicit operator std::uint64_t() const { return low_; }
  constexpr explicit operator bool() const { return (high_ | low_) != 0; }

  friend constexpr u128 operator+(u128 a, u128 b) {
    const std::uint64_t low = a.low_ + b.low_;
    return {a.high_ + b.high_ + (low < a.low_ ? 1u : 0u), low};
  }
  friend constexpr u128 operator-(u128 a, u128 b) {
    return {a.high_ - b.high_ - (a.low_ < b.low_ ? 1u : 0u), a.low_ - b.low_};
  }
  friend constexpr u128 operator*(u128 a, u128 b) {
    const u128 low = product(a.low_, b.low_);
    return {low.high_ + a.high_ * b.low_ + a.low_ * b.high_, low.low_};
  }
  friend constexpr u128 operator<<(u128 a, std::int64_t n) {
    if (n <= 0) return a;
    if (n >= 128) return {};
    if (n >= 64) return {a.low_ << (n - 64), 0};
    return {(a.high_ << n) | (a.low_ >> (64 - n)), a.low_ << n};
  }
  friend constexpr u128 operator>>(u128 a, std::int64_t n) {
    if (n <= 0) return a;
    if (n >= 128) return {};
    if (n >= 64) return {0, a.high_ >> (n - 64)};
    return {a.high_ >> n, (a.low_ >> n) | (a.high_ << (64 - n))};
  }
  friend constexpr u128 operator&(u128 a, u128 b) { return {a.high_ & b.high_, a.low_ & b.low_}; }
  friend constexpr u128 operator|(u128 a, u128 b) { return {a.high_ | b.high_, a.low_ | b.low_}; }
  friend constexpr bool operator==(u128 a, u128 b) {
    return a.high_ == b.high_ && a.low_ == b.low_;
  }
  friend constexpr bool operator!=(u128 a, u128 b) { return !(a == b); }
  friend constexpr bool operator<(u128 a, u128 b) {
    return a.high_ != b.high_ ? a.high_ < b.high_ : a.low_ < b.low_;
  }
  friend constexpr bool operator>(u128 a, u128 b) { return b < a; }
  friend constexpr bool operator<=(u128 a, u128 b) { return !(b < a); }
  friend constexpr bool operator>=(u128 a, u128 b) { return !(a < b); }

  // Quotient and remainder, for a divisor that is not zero.
  friend constexpr u128 operator/(u128 a, u128 b) {
    u128 remainder;
    return divide(a, b, remainder);
  }
  friend constexpr u128 operator%(u128 a, u128 b) {
    u128 remainder;
    divide(a, b, remainder);
    return remainder;
  }

  constexpr u128& operator+=(u128 b) { return *this = *this + b; }
  constexpr u128& operator-=(u128 b) { return *this = *this - b; }
  constexpr u128& operator<<=(std::int64_t n) { return *this = *this << n; }
  constexpr u128& operator>>=(std::int64_t n) { return *this = *this >> n; }
  constexpr u128& operator++() { return *this = *this + 1; }

 private:
  // The full product of two 64-bit numbers, from four 32-bit partial products.
  static constexpr u128 product(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t mask = 0xFFFFFFFFu;
    const std::uint64_t a0 = a & mask, a1 = a >> 32, b0 = b & mask, b1 = b >> 32;
    const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const std::uint64_t middle = (p00 >> 32) + (p01 & mask) + (p10 & mask);
    return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & mask)};
  }

  static constexpr std::uint64_t divide_by_64(std::uint64_t u1, std::uint64_t u0, std::uint64_t v,
                                              std::uint64_t& remainder);
  static constexpr u128 divide(u128 a, u128 b, u128& remainder);

  std::uint64_t high_ = 0;
  std::uint64_t low_ = 0;
};

// A 128-bit number u1·2^64 + u0 divided by v, where u1 < v so that the quotient fits 64 bits:
// Knuth's algorithm D on 32-bit digits (as in Hacker's Delight, divlu).
constexpr std::uint64_t u128::divide_by_64(std::uint64_t u1, std::uint64_t u0, std::uint64_t v,
                                           std::uint64_t& remainder) {
  constexpr std::uint64_t base = std::uint64_t{1} << 32, digit = base - 1;
  const int s = std::countl_zero(v);
  v <<= s;
  const std::uint64_t vn1 = v >> 32, vn0 = v & digit;
  const std::uint64_t un32 = (u1 << s) | (s == 0 ? 0 : u0 >> (64 - s));
  const std::uint64_t un10 = u0 << s;
  const std::uint64_t un1 = un10 >> 32, un0 = un10 & digit;
  std::uint64_t q1 = un32 / vn1, rhat = un32 - q1 * vn1;
  while (q1 >= base || q1 * vn0 > base * rhat + un1) {
    --q1;
    rhat += vn1;
    if (rhat >= base) break;
  }
  const std::uint64_t un21 = un32 * base + un1 - q1 * v;
  std::uint64_t q0 = un21 / vn1;
  rhat = un21 - q0 * vn1;
  while (q0 >= base || q0 * vn0 > base * rhat + un0) {
    --q0;
    rhat += vn1;
    if (rhat >= base) break;
  }
  remainder = (un21 * base + un0 - q0 * v) >> s;
  return q1 * base + q0;
}

constexpr u128 u128::divide(u128 a, u128 b, u128& remainder) {
  if (b.high_ == 0 && b.low_ != 0) {
    // A 64-bit divisor, the only kind the software Extended uses: two digit steps.
    const std::uint64_t q_high = a.high_ / b.low_;
    std::uint64_t r = 0;
    const std::uint64_t q_low = divide_by_64(a.high_ % b.low_, a.low_, b.low_, r);
    remainder = r;
    return {q_high, q_low};
  }
  // Otherwise restoring binary long division, one bit a step.
  u128 quotient;
  remainder = 0;
  for (int bit = 127; bit >= 0; --bit) {
    const bool carry = (remainder.high_ >> 63) != 0;  // the shifted remainder exceeds 2^128 > b
    remainder = (remainder << 1) | ((a >> bit) & 1);
    if (carry || remainder >= b) {
      remainder -= b;
      quotient = quotient | (u128{1} << bit);
    }
  }
  return quotient;
}

#endif

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(DAWSON_PORTABLE_UINT128)
#define DAWSON_DIVQ 1
#else
#define DAWSON_DIVQ 0
#endif

// Whether divide_128_by_64 is one instruction; elsewhere it is a call into the compiler's
// runtime, or Knuth's algorithm on 32-bit digits, many times the cost of a multiplication.
constexpr bool divides_in_one_instruction = DAWSON_DIVQ;

// (high·2^64 + low) / divisor for high < divisor, so that the quotient fits 64 bits; the
// remainder in `remainder`. One divq instruction on x86-64.
inline std::uint64_t divide_128_by_64(std::uint64_t high, std::uint64_t low, std::uint64_t divisor,
                                      std::uint64_t& remainder) {
#if DAWSON_DIVQ
  std::uint64_t quotient;
  __asm__("divq %[divisor]"
          : "=a"(quotient), "=d"(remainder)
          : "a"(low), "d"(high), [divisor] "rm"(divisor));
  return quotient;
#else
  const u128 n = (u128{high} << 64) | low;
  remainder = static_cast<std::uint64_t>(n % divisor);
  return static_cast<std::uint64_t>(n / divisor);
#endif
}

}  // namespace dawson_integral::detail
