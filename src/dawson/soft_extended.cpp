// SPDX-License-Identifier: MIT
#include <dawson/soft_extended.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "fp_environment.h"
#include "uint128.h"

namespace dawson_integral {

namespace {

using detail::u128;

// A binary format: significand bits (with the integer bit), exponent bias, all-ones exponent.
struct Format {
  int precision;
  int bias;
  int infinite;
};
constexpr Format extended{64, 16383, 0x7FFF};
constexpr Format binary64{53, 1023, 0x7FF};

constexpr std::uint64_t integer_bit = std::uint64_t{1} << 63;
constexpr std::uint64_t indefinite = std::uint64_t{3} << 62;  // the x87 default quiet NaN

enum class Kind { zero, finite, infinite, nan };

// A value as sign, kind and, when finite, significand × 2^exponent with the top bit set.
struct Unpacked {
  bool sign;
  Kind kind;
  std::int64_t exponent;
  std::uint64_t significand;
};

Unpacked unpack(SoftExtended v) {
  const bool sign = signbit(v);
  const int biased = v.sign_exponent() & 0x7FFF;
  std::uint64_t m = v.significand();
  if (biased == 0x7FFF) return {sign, (m << 1) == 0 ? Kind::infinite : Kind::nan, 0, m};
  if (m == 0) return {sign, Kind::zero, 0, 0};
  std::int64_t e = (biased == 0 ? 1 : biased) - extended.bias - 63;
  const int shift = std::countl_zero(m);  // subnormal significands lack the integer bit
  m <<= shift;
  return {sign, Kind::finite, e - shift, m};
}

// The nearest value of format f to sign·(mantissa + sticky·ε)·2^exponent, where a set sticky
// stands for non-zero bits below the mantissa, at least two places below the result's last bit.
// Returns the biased exponent (0 for subnormals and zero, f.infinite on overflow) and the
// significand with its integer bit.
struct Rounded {
  int biased;
  std::uint64_t significand;
};

Rounded round_to(const Format& f, std::int64_t exponent, u128 mantissa, bool sticky) {
  if (mantissa == 0) return {0, 0};
  const int length =
      128 - (mantissa >> 64 ? std::countl_zero(static_cast<std::uint64_t>(mantissa >> 64))
                            : 64 + std::countl_zero(static_cast<std::uint64_t>(mantissa)));
  const std::int64_t top = exponent + length - 1;
  std::int64_t biased = top + f.bias;
  const std::int64_t last_bit =
      biased >= 1 ? top - (f.precision - 1) : 1 - f.bias - (f.precision - 1);
  const std::int64_t shift = last_bit - exponent;

  u128 kept;
  bool half = false, rest = sticky;
  if (shift <= 0) {
    kept = mantissa << -shift;
  } else if (shift > 128) {
    kept = 0;
    rest = true;
  } else {
    kept = shift == 128 ? 0 : mantissa >> shift;
    half = ((mantissa >> (shift - 1)) & 1) != 0;
    rest = rest || (shift > 1 && (mantissa & ((u128{1} << (shift - 1)) - 1)) != 0);
  }
  if (half && (rest || (kept & 1))) ++kept;

  if (biased >= 1) {
    if (kept >> f.precision) {  // rounding carried into a new leading bit
      kept >>= 1;
      ++biased;
    }
  } else {
    biased = (kept >> (f.precision - 1)) ? 1 : 0;  // a subnormal may round up to the least normal
  }
  if (biased >= f.infinite) return {f.infinite, 0};
  return {static_cast<int>(biased), static_cast<std::uint64_t>(kept)};
}

SoftExtended pack_extended(bool sign, const Rounded& r) {
  const auto s = static_cast<std::uint16_t>(sign ? 0x8000 : 0);
  if (r.biased == extended.infinite) return SoftExtended::from_bits(s | 0x7FFF, integer_bit);
  return SoftExtended::from_bits(static_cast<std::uint16_t>(s | r.biased), r.significand);
}

SoftExtended infinity(bool sign) { return pack_extended(sign, {extended.infinite, 0}); }
SoftExtended zero(bool sign) { return SoftExtended::from_bits(sign ? 0x8000 : 0, 0); }
SoftExtended invalid() { return SoftExtended::from_bits(0xFFFF, indefinite); }

constexpr std::uint64_t quiet_bit = std::uint64_t{1} << 62;

// The x87 unit's choice between two NaN operands: a quiet one over a signalling one, else the
// larger significand, else the positive one.
SoftExtended chosen_nan(SoftExtended a, SoftExtended b) {
  const bool a_quiet = (a.significand() & quiet_bit) != 0;
  const bool b_quiet = (b.significand() & quiet_bit) != 0;
  if (a_quiet != b_quiet) return a_quiet ? a : b;
  if (a.significand() != b.significand()) return a.significand() > b.significand() ? a : b;
  return signbit(a) ? b : a;
}

// An operand NaN comes back quiet, its sign and payload kept.
SoftExtended quiet(SoftExtended a, SoftExtended b) {
  const bool a_nan = isnan(a), b_nan = isnan(b);
  const SoftExtended n = a_nan && b_nan ? chosen_nan(a, b) : (a_nan ? a : b);
  return SoftExtended::from_bits(n.sign_exponent(), n.significand() | quiet_bit);
}

// The exact operations for every case: zeros, infinities, NaNs, subnormal operands and results,
// overflow. Out of line, so that the fast paths below stay small enough to inline.
DAWSON_NOINLINE DAWSON_COLD DAWSON_PURE SoftExtended add(SoftExtended a, SoftExtended b) {
  const Unpacked x = unpack(a), y = unpack(b);
  if (x.kind == Kind::nan || y.kind == Kind::nan) return quiet(a, b);
  if (x.kind == Kind::infinite && y.kind == Kind::infinite) return x.sign == y.sign ? a : invalid();
  if (x.kind == Kind::infinite) return a;
  if (y.kind == Kind::infinite) return b;
  if (x.kind == Kind::zero && y.kind == Kind::zero) return zero(x.sign && y.sign);
  if (x.kind == Kind::zero) return b;
  if (y.kind == Kind::zero) return a;

  // The larger magnitude first; 62 guard bits below its significand.
  const bool swap =
      y.exponent > x.exponent || (y.exponent == x.exponent && y.significand > x.significand);
  const Unpacked& big = swap ? y : x;
  const Unpacked& small = swap ? x : y;
  const u128 A = u128{big.significand} << 62;
  const std::int64_t distance = big.exponent - small.exponent;
  const u128 full = u128{small.significand} << 62;
  u128 B = 0;
  bool sticky = false;
  if (distance >= 128) {
    sticky = true;
  } else {
    B = distance == 0 ? full : full >> distance;
    sticky = distance > 0 && (full & ((u128{1} << distance) - 1)) != 0;
  }
  const std::int64_t exponent = big.exponent - 62;
  if (big.sign == small.sign)
    return pack_extended(big.sign, round_to(extended, exponent, A + B, sticky));
  // A − (B + δ) with 0 < δ < 1 is (A − B − 1) + (1 − δ).
  const u128 difference = A - B - (sticky ? 1 : 0);
  if (difference == 0 && !sticky) return zero(false);
  return pack_extended(big.sign, round_to(extended, exponent, difference, sticky));
}

DAWSON_NOINLINE DAWSON_COLD DAWSON_PURE SoftExtended multiply(SoftExtended a, SoftExtended b) {
  const Unpacked x = unpack(a), y = unpack(b);
  const bool sign = x.sign != y.sign;
  if (x.kind == Kind::nan || y.kind == Kind::nan) return quiet(a, b);
  if ((x.kind == Kind::infinite && y.kind == Kind::zero) ||
      (x.kind == Kind::zero && y.kind == Kind::infinite))
    return invalid();
  if (x.kind == Kind::infinite || y.kind == Kind::infinite) return infinity(sign);
  if (x.kind == Kind::zero || y.kind == Kind::zero) return zero(sign);
  return pack_extended(sign, round_to(extended, x.exponent + y.exponent,
                                      u128{x.significand} * y.significand, false));
}

DAWSON_NOINLINE DAWSON_COLD DAWSON_PURE SoftExtended divide(SoftExtended a, SoftExtended b) {
  const Unpacked x = unpack(a), y = unpack(b);
  const bool sign = x.sign != y.sign;
  if (x.kind == Kind::nan || y.kind == Kind::nan) return quiet(a, b);
  if ((x.kind == Kind::infinite && y.kind == Kind::infinite) ||
      (x.kind == Kind::zero && y.kind == Kind::zero))
    return invalid();
  if (x.kind == Kind::infinite || y.kind == Kind::zero) return infinity(sign);
  if (x.kind == Kind::zero || y.kind == Kind::infinite) return zero(sign);
  // Two more quotient bits than a 64-bit division gives, and the remainder as sticky.
  const u128 numerator = u128{x.significand} << 64;
  const u128 q1 = numerator / y.significand;
  u128 r = (numerator - q1 * y.significand) << 2;  // below 4·divisor
  u128 q2 = 0;
  while (r >= y.significand) {
    r -= y.significand;
    ++q2;
  }
  const bool sticky = r != 0;
  return pack_extended(sign,
                       round_to(extended, x.exponent - y.exponent - 66, (q1 << 2) | q2, sticky));
}

// Exact decimal expansion of significand × 2^exponent: digits and the power of ten of the last.
struct Decimal {
  std::string digits;
  std::int64_t exponent;
};

using Big = std::vector<std::uint64_t>;  // little-endian base 2^64

void multiply_small(Big& n, std::uint64_t factor) {
  std::uint64_t carry = 0;
  for (auto& word : n) {
    const u128 p = u128{word} * factor + carry;
    word = static_cast<std::uint64_t>(p);
    carry = static_cast<std::uint64_t>(p >> 64);
  }
  if (carry) n.push_back(carry);
}

void shift_left(Big& n, std::int64_t bits) {
  const auto words = static_cast<std::size_t>(bits / 64);
  const int rest = static_cast<int>(bits % 64);
  if (rest) {
    std::uint64_t carry = 0;
    for (auto& word : n) {
      const std::uint64_t next = word >> (64 - rest);
      word = (word << rest) | carry;
      carry = next;
    }
    if (carry) n.push_back(carry);
  }
  n.insert(n.begin(), words, 0);
}

std::string to_decimal(Big n) {
  constexpr std::uint64_t chunk = 10'000'000'000'000'000'000u;  // 10^19, below 2^64
  std::string reversed;
  while (!n.empty()) {
    std::uint64_t remainder = 0;
    for (std::size_t i = n.size(); i-- > 0;) {
      const u128 current = (u128{remainder} << 64) | n[i];
      n[i] = static_cast<std::uint64_t>(current / chunk);
      remainder = static_cast<std::uint64_t>(current % chunk);
    }
    while (!n.empty() && n.back() == 0) n.pop_back();
    for (int k = 0; k < 19; ++k) {
      reversed += static_cast<char>('0' + remainder % 10);
      remainder /= 10;
    }
  }
  while (reversed.size() > 1 && reversed.back() == '0') reversed.pop_back();
  return {reversed.rbegin(), reversed.rend()};
}

Decimal exact_decimal(std::uint64_t significand, std::int64_t exponent) {
  Big n{significand};
  if (exponent >= 0) {
    shift_left(n, exponent);
    return {to_decimal(n), 0};
  }
  // m·2^-k = m·5^k·10^-k, multiplied in by powers of 5 of up to 5^27 (below 2^64)
  for (std::int64_t k = -exponent; k > 0; k -= 27) {
    std::uint64_t power = 1;
    for (std::int64_t i = 0; i < std::min<std::int64_t>(k, 27); ++i) power *= 5;
    multiply_small(n, power);
  }
  return {to_decimal(n), exponent};
}

}  // namespace

SoftExtended::SoftExtended(double d) {
  std::uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  const bool sign = bits >> 63;
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  if (biased == 0x7FF) {
    *this = fraction == 0 ? infinity(sign)
                          : from_bits(sign ? 0xFFFF : 0x7FFF,
                                      integer_bit | (std::uint64_t{1} << 62) | (fraction << 11));
    return;
  }
  if (biased != 0) {  // normal: the same value with the integer bit explicit, a wider exponent
    *this = from_bits(
        static_cast<std::uint16_t>((sign ? 0x8000 : 0) | (biased - binary64.bias + extended.bias)),
        integer_bit | (fraction << 11));
    return;
  }
  if (fraction == 0) {
    *this = zero(sign);
    return;
  }
  // Subnormal: fraction·2^-1074, normalised (exactly) by round_to.
  *this = pack_extended(sign, round_to(extended, 1 - 1075, fraction, false));
}

SoftExtended::operator double() const {
  const Unpacked u = unpack(*this);
  std::uint64_t bits = u.sign ? std::uint64_t{1} << 63 : 0;
  if (u.kind == Kind::nan) {
    // The fraction bits below the integer bit keep their places, the lowest 11 dropped; the
    // result is quiet, as the x87 unit makes it.
    bits |= (std::uint64_t{0x7FF} << 52) | (std::uint64_t{1} << 51) | ((u.significand << 1) >> 12);
  } else if (u.kind == Kind::infinite) {
    bits |= std::uint64_t{0x7FF} << 52;
  } else if (u.kind == Kind::finite) {
    const Rounded r = round_to(binary64, u.exponent, u.significand, false);
    bits |= (std::uint64_t(r.biased) << 52) | (r.significand & ((std::uint64_t{1} << 52) - 1));
  }
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// Fast paths for the common case, which every evaluation stays in but at the ends of the range:
// normal operands whose result is normal, on 64-bit words. Everything else goes to the exact
// operations above.
namespace {

constexpr int exponent_mask = 0x7FFF;

constexpr int exponent_of(SoftExtended v) { return v.sign_exponent() & exponent_mask; }

constexpr std::uint16_t sign_of(SoftExtended v) {
  return static_cast<std::uint16_t>(v.sign_exponent() & 0x8000);
}

// Both normal: exponent fields 1 to 0x7FFE, integer bits set.
constexpr bool both_normal(SoftExtended a, SoftExtended b) {
  return static_cast<unsigned>(exponent_of(a) - 1) < exponent_mask - 1 &&
         static_cast<unsigned>(exponent_of(b) - 1) < exponent_mask - 1 &&
         (a.significand() & b.significand() & integer_bit) != 0;
}

// kept·2^(e − 16383 − 63), rounded to nearest, ties to even, from the 64 bits kept, the bit after
// them (the top bit of `below`) and the bits after that (the rest of `below`). False when the
// result would not be normal, which the caller leaves to the exact operation.
// The rounding bits are as good as random: no branch on them, which would be mispredicted half the
// time.
inline bool pack_rounded(std::uint16_t sign, std::int64_t e, std::uint64_t kept,
                         std::uint64_t below, SoftExtended& result) {
  const std::uint64_t half = below >> 63, rest = (below << 1) != 0 ? 1 : 0;
  kept += half & (rest | (kept & 1));
  if (kept == 0) {  // carried out of the significand (all ones rounded up): rare
    kept = integer_bit;
    ++e;
  }
  if (static_cast<std::uint64_t>(e - 1) >= exponent_mask - 1) return false;
  result = SoftExtended::from_bits(static_cast<std::uint16_t>(sign | e), kept);
  return true;
}

// high·2^64 + low, not zero, as a value whose top bit at bit 127 would have the exponent e.
inline bool pack_normalised(std::uint16_t sign, std::int64_t e, std::uint64_t high,
                            std::uint64_t low, SoftExtended& result) {
  if (high == 0) {  // only after cancellation, and then exact
    const int shift = std::countl_zero(low);
    return pack_rounded(sign, e - 64 - shift, low << shift, 0, result);
  }
  const int shift = std::countl_zero(high);
  const std::uint64_t kept = (high << shift) | ((low >> 1) >> (63 - shift));
  return pack_rounded(sign, e - shift, kept, low << shift, result);
}

// Both operands normal and their exponents less than 64 apart: the smaller significand, shifted,
// spans two words, and the sum or difference of the two is exact on them.
inline bool fast_add(SoftExtended a, SoftExtended b, SoftExtended& result) {
  if (!both_normal(a, b)) return false;
  const int ea = exponent_of(a), eb = exponent_of(b);
  const bool a_larger = ea > eb || (ea == eb && a.significand() >= b.significand());
  const SoftExtended big = a_larger ? a : b, small = a_larger ? b : a;
  const int e = exponent_of(big), distance = e - exponent_of(small);
  if (distance >= 64) return false;
  const std::uint64_t M = big.significand(), m = small.significand();
  const std::uint64_t m_high = m >> distance;
  const std::uint64_t m_low = (m << 1) << (63 - distance);  // the bits shifted out, at the top
  if (sign_of(a) == sign_of(b)) {
    const std::uint64_t sum = M + m_high;
    if (sum < M)  // carried into a 65th bit
      return pack_rounded(sign_of(a), e + 1, (sum >> 1) | integer_bit,
                          (sum << 63) | (m_low >> 1) | (m_low & 1), result);
    return pack_rounded(sign_of(a), e, sum, m_low, result);
  }
  const std::uint64_t low = 0 - m_low;
  const std::uint64_t high = M - m_high - (m_low != 0 ? 1 : 0);
  if ((high | low) == 0) {
    result = SoftExtended::from_bits(0, 0);  // x − x is +0 when rounding to nearest
    return true;
  }
  return pack_normalised(sign_of(big), e, high, low, result);
}

inline bool fast_multiply(SoftExtended a, SoftExtended b, SoftExtended& result) {
  if (!both_normal(a, b)) return false;
  const std::int64_t e = exponent_of(a) + exponent_of(b) - 16383 + 1;
  const auto sign = static_cast<std::uint16_t>(sign_of(a) ^ sign_of(b));
  const u128 product = u128{a.significand()} * b.significand();  // at least 2^126
  const auto high = static_cast<std::uint64_t>(product >> 64);
  const auto low = static_cast<std::uint64_t>(product);
  // Normalised by one bit when the product is below 2^127; without a branch, as in the division.
  const int shift = static_cast<int>(1 - (high >> 63));
  return pack_rounded(sign, e - shift, (high << shift) | ((low >> 1) >> (63 - shift)), low << shift,
                      result);
}

// 64 quotient bits from one 128/64 division, then the next bit and the rest from the remainder.
inline bool fast_divide(SoftExtended a, SoftExtended b, SoftExtended& result) {
  if (!both_normal(a, b)) return false;
  const std::uint64_t n = a.significand(), d = b.significand();
  std::int64_t e = exponent_of(a) - exponent_of(b) + 16383;
  // For n/d in [1, 2) divide 2^63·n, for n/d in [1/2, 1) 2^64·n: either way 64 quotient bits.
  const std::uint64_t below_one = n < d ? 1 : 0;
  std::uint64_t remainder = 0;
  const std::uint64_t quotient =
      detail::divide_128_by_64(n >> (1 - below_one), (n << 63) & (below_one - 1), d, remainder);
  e -= static_cast<std::int64_t>(below_one);
  // The next bit is set when 2·remainder ≥ d; anything after it when 2·remainder ≠ d.
  const bool half = remainder >= d - remainder;
  const bool rest = half ? remainder != d - remainder : remainder != 0;
  const std::uint64_t below = (half ? integer_bit : 0) | (rest ? 1 : 0);
  return pack_rounded(static_cast<std::uint16_t>(sign_of(a) ^ sign_of(b)), e, quotient, below,
                      result);
}

}  // namespace

SoftExtended operator+(SoftExtended a, SoftExtended b) {
  SoftExtended result;
  return fast_add(a, b, result) ? result : add(a, b);
}

// The x87 unit subtracts without negating a NaN operand: its sign stays as it was.
SoftExtended operator-(SoftExtended a, SoftExtended b) {
  if (isnan(b)) return quiet(a, b);
  SoftExtended result;
  return fast_add(a, -b, result) ? result : add(a, -b);
}

SoftExtended operator*(SoftExtended a, SoftExtended b) {
  SoftExtended result;
  return fast_multiply(a, b, result) ? result : multiply(a, b);
}

SoftExtended operator/(SoftExtended a, SoftExtended b) {
  SoftExtended result;
  return fast_divide(a, b, result) ? result : divide(a, b);
}

// Exact comparison: equal bits are equal values but for NaNs; otherwise only the two zeros are.
bool operator==(SoftExtended a, SoftExtended b) {
  if (a.sign_exponent() == b.sign_exponent() && a.significand() == b.significand())
    return !isnan(a);
  return (a.sign_exponent() & exponent_mask) == 0 && (b.sign_exponent() & exponent_mask) == 0 &&
         a.significand() == 0 && b.significand() == 0;
}

#if !(LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384 && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__)
namespace {
// A quiet NaN of long double whose payload is the x87 NaN's (the fraction below the integer bit,
// its first bit the quiet bit), placed as the hardware's conversions place it: at the top of
// IEEE quad's fraction, or the top 52 bits of it in a double. Elsewhere the default NaN.
long double nan_of(std::uint64_t significand) {
  const std::uint64_t fraction = significand << 1;  // 63 bits after the integer bit, left-aligned
#if LDBL_MANT_DIG == 113 && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  const std::uint64_t words[2] = {fraction << 48, (std::uint64_t{0x7FFF} << 48) | (fraction >> 16)};
  static_assert(sizeof words == sizeof(long double));
  long double quad;
  std::memcpy(&quad, words, sizeof quad);
  return quad;
#elif LDBL_MANT_DIG == 53
  return static_cast<long double>(
      std::bit_cast<double>((std::uint64_t{0x7FF} << 52) | (fraction >> 12)));
#else
  (void)fraction;
  return std::numeric_limits<long double>::quiet_NaN();
#endif
}
}  // namespace
#endif

// Where long double is double, the conversion rounds (to nearest, whatever the caller's mode).
static long double long_double_of(SoftExtended v) {
  const int biased = v.sign_exponent() & 0x7FFF;
  const std::uint64_t m = v.significand();
#if LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384 && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // long double is this very format (an x86 build with the software form chosen): the bits as
  // they are, NaN payloads included.
  (void)biased;
  long double bits_as_long_double = 0;
  unsigned char bytes[sizeof(long double)] = {};
  std::memcpy(bytes, &m, sizeof m);
  const std::uint16_t sign_exponent = v.sign_exponent();
  std::memcpy(bytes + sizeof m, &sign_exponent, sizeof sign_exponent);
  std::memcpy(&bits_as_long_double, bytes, sizeof bytes);
  return bits_as_long_double;
#else
  long double magnitude;
  if (biased == 0x7FFF) {
    magnitude = (m << 1) == 0 ? std::numeric_limits<long double>::infinity() : nan_of(m);
  } else {
    magnitude = std::ldexp(static_cast<long double>(m), (biased == 0 ? 1 : biased) - 16383 - 63);
  }
  return signbit(v) ? -magnitude : magnitude;
#endif
}

long double to_long_double(SoftExtended v) {
  return in_standard_environment<fp_environment::long_double_units>(long_double_of, v);
}

std::string to_general_text(SoftExtended v, int significant_digits) {
  const Unpacked u = unpack(v);
  const std::string sign = u.sign ? "-" : "";
  if (u.kind == Kind::nan) return sign + "nan";
  if (u.kind == Kind::infinite) return sign + "inf";
  if (u.kind == Kind::zero) return "0";

  const auto P = static_cast<std::size_t>(std::clamp(significant_digits, 1, 100));
  Decimal d = exact_decimal(u.significand, u.exponent);
  std::int64_t leading = d.exponent + static_cast<std::int64_t>(d.digits.size()) - 1;
  std::string digits = d.digits;
  if (digits.size() > P) {
    // Round to P digits, ties to even, on the exact expansion.
    const char next = digits[P];
    const bool beyond = digits.find_first_not_of('0', P + 1) != std::string::npos;
    digits.resize(P);
    const bool odd = (digits.back() - '0') % 2 == 1;
    if (next > '5' || (next == '5' && (beyond || odd))) {
      std::size_t i = P;
      while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
      if (i == 0) {
        digits.insert(digits.begin(), '1');
        digits.pop_back();
        ++leading;
      } else {
        ++digits[i - 1];
      }
    }
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string text = sign;
  if (leading < -4 || leading >= static_cast<std::int64_t>(P)) {
    text.push_back(digits[0]);
    if (digits.size() > 1) {
      text.push_back('.');
      text.append(digits, 1);
    }
    text.append(leading < 0 ? "e-" : "e+");
    const std::string e = std::to_string(leading < 0 ? -leading : leading);
    if (e.size() < 2) text.push_back('0');
    text.append(e);
  } else if (leading >= 0) {
    const auto integer_digits = static_cast<std::size_t>(leading + 1);
    if (digits.size() <= integer_digits) {
      text.append(digits);
      text.append(integer_digits - digits.size(), '0');
    } else {
      text.append(digits, 0, integer_digits);
      text.push_back('.');
      text.append(digits, integer_digits);
    }
  } else {
    text.append("0.");
    text.append(static_cast<std::size_t>(-leading - 1), '0');
    text.append(digits);
  }
  return text;
}

}  // namespace dawson_integral
