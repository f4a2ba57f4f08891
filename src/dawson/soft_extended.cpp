// SPDX-License-Identifier: MIT
#include "soft_extended.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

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

SoftExtended add(SoftExtended a, SoftExtended b) {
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

SoftExtended multiply(SoftExtended a, SoftExtended b) {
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

SoftExtended divide(SoftExtended a, SoftExtended b) {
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
  if (biased == 0 && fraction == 0) {
    *this = zero(sign);
    return;
  }
  const std::uint64_t m = biased == 0 ? fraction : fraction | (std::uint64_t{1} << 52);
  const std::int64_t e = (biased == 0 ? 1 : biased) - 1075;
  *this = pack_extended(sign, round_to(extended, e, m, false));  // exact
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

SoftExtended operator+(SoftExtended a, SoftExtended b) { return add(a, b); }
// The x87 unit subtracts without negating a NaN operand: its sign stays as it was.
SoftExtended operator-(SoftExtended a, SoftExtended b) {
  return isnan(b) ? quiet(a, b) : add(a, -b);
}
SoftExtended operator*(SoftExtended a, SoftExtended b) { return multiply(a, b); }
SoftExtended operator/(SoftExtended a, SoftExtended b) { return divide(a, b); }

bool operator==(SoftExtended a, SoftExtended b) {
  if (isnan(a) || isnan(b)) return false;
  const Unpacked x = unpack(a), y = unpack(b);
  if (x.kind == Kind::zero && y.kind == Kind::zero) return true;
  return a.sign_exponent() == b.sign_exponent() && a.significand() == b.significand();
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
