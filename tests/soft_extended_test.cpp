// SPDX-License-Identifier: MIT
// The software Extended against the x87 unit, operation by operation, on seeded random operands
// chosen to hit the hard cases: ties and carries out of the significand, subnormal operands and
// results, overflow, cancellation, every exponent difference. Bits are compared. Runs where long
// double is the x87 format; DAWSON_LONG_TESTS raises the counts from 10^5 to 10^7 per operation
// (and from 2,000 to 10^5 decimal conversions, each of which may take a 16,000-bit expansion);
// every operation also runs on 10^6 operands of the normal range, where its fast path works. The
// operations on positive values held apart, which the continued fraction's loop uses, likewise;
// and dawson_cf as a whole, against its recurrence run on the x87 unit.
#include <dawson/dawson.h>
#include <dawson/soft_extended.h>
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "inline_operations.h"  // the library's private operations on values held apart

using namespace dawson_integral;

namespace {

#ifdef DAWSON_LONG_TESTS
constexpr long operations = 10'000'000;
constexpr long formats = 100'000;
#else
constexpr long operations = 100'000;
constexpr long formats = 2'000;
#endif

struct Bits {
  std::uint16_t sign_exponent;
  std::uint64_t significand;
};

long double hardware(SoftExtended v) {
  unsigned char bytes[sizeof(long double)] = {};
  const std::uint64_t m = v.significand();
  const std::uint16_t se = v.sign_exponent();
  std::memcpy(bytes, &m, 8);
  std::memcpy(bytes + 8, &se, 2);
  long double x;
  std::memcpy(&x, bytes, sizeof x);
  return x;
}

Bits bits_of(long double x) {
  Bits b{};
  std::memcpy(&b.significand, &x, 8);
  std::memcpy(&b.sign_exponent, reinterpret_cast<const unsigned char*>(&x) + 8, 2);
  return b;
}

// Every bit, NaNs included: sign, quiet bit and payload must agree.
bool same(SoftExtended soft, long double hard) {
  const Bits b = bits_of(hard);
  return b.sign_exponent == soft.sign_exponent() && b.significand == soft.significand();
}

std::string show(SoftExtended v) {
  char text[96];
  std::snprintf(text, sizeof text, "%La [%04x %016llx]", hardware(v), v.sign_exponent(),
                static_cast<unsigned long long>(v.significand()));
  return text;
}

// Operands: every exponent, with weight on the ends of the range and on subnormals; significands
// random or of the patterns that make ties and carries (runs of ones, a lone high bit).
struct Operands {
  std::mt19937_64 random;
  explicit Operands(std::uint64_t seed) : random(seed) {}

  std::uint64_t significand() {
    const std::uint64_t r = random();
    switch (random() % 8) {
      case 0:
        return ~std::uint64_t{0};  // all ones: carries
      case 1:
        return std::uint64_t{1} << 63;  // a power of two
      case 2:
        return (r | (std::uint64_t{1} << 63)) & ~std::uint64_t{0xFF};  // short
      case 3:
        return r | (std::uint64_t{1} << 63) | 0xFFFF;  // long runs of ones below
      case 4:  // 33 significant bits, the last one set: products of two have 65 or 66, often ties
        return ((r >> 31) | 1 | (std::uint64_t{1} << 32)) << 31;
      default:
        return r | (std::uint64_t{1} << 63);
    }
  }

  // A quiet or signalling NaN of either sign, with a payload of one bit, of all ones or random.
  SoftExtended nan() {
    const bool sign = random() & 1;
    const bool quiet = random() & 1;
    const std::uint64_t payload_mask = (std::uint64_t{1} << 62) - 1;
    std::uint64_t payload;
    switch (random() % 4) {
      case 0:
        payload = 1;
        break;
      case 1:
        payload = payload_mask;
        break;
      case 2:
        payload = std::uint64_t{1} << (random() % 62);
        break;
      default:
        payload = random() & payload_mask;
    }
    if (!quiet && payload == 0) payload = 1;  // a zero payload would be an infinity
    const std::uint64_t m =
        (std::uint64_t{1} << 63) | (quiet ? std::uint64_t{1} << 62 : 0) | payload;
    return SoftExtended::from_bits(sign ? 0xFFFF : 0x7FFF, m);
  }

  SoftExtended any() {
    const bool sign = random() & 1;
    const int kind = static_cast<int>(random() % 100);
    std::uint16_t exponent;
    std::uint64_t m = significand();
    if (kind < 2) return SoftExtended::from_bits(sign ? 0x8000 : 0, 0);  // zero
    if (kind < 3) return SoftExtended::from_bits(sign ? 0xFFFF : 0x7FFF, std::uint64_t{1} << 63);
    if (kind < 5) return nan();
    if (kind < 10) {  // subnormal: no integer bit, exponent field zero
      return SoftExtended::from_bits(sign ? 0x8000 : 0,
                                     (m >> (random() % 64)) & ~(std::uint64_t{1} << 63));
    }
    if (kind < 20) {
      exponent = static_cast<std::uint16_t>(1 + random() % 80);  // near underflow
    } else if (kind < 30) {
      exponent = static_cast<std::uint16_t>(0x7FFE - random() % 80);  // near overflow
    } else if (kind < 60) {
      exponent = static_cast<std::uint16_t>(16383 - 40 + random() % 80);  // near 1
    } else {
      exponent = static_cast<std::uint16_t>(1 + random() % 0x7FFE);
    }
    return SoftExtended::from_bits(static_cast<std::uint16_t>((sign ? 0x8000 : 0) | exponent), m);
  }

  // A normal number of moderate size, whose sums, products and quotients stay normal: the fast
  // paths' domain.
  SoftExtended normal() {
    const bool sign = random() & 1;
    const auto exponent = static_cast<std::uint16_t>(16383 - 100 + random() % 201);
    return SoftExtended::from_bits(static_cast<std::uint16_t>((sign ? 0x8000 : 0) | exponent),
                                   significand());
  }

  // A second operand near the first half of the time: close exponents, close significands.
  SoftExtended near(SoftExtended a) {
    if (random() % 2) return any();
    const int e = a.sign_exponent() & 0x7FFF;
    // Two NaNs: often the same payload, so that the choice between them is tested by sign alone.
    if (e == 0x7FFF && isnan(a) && random() % 2)
      return random() % 2 ? -a
                          : SoftExtended::from_bits(a.sign_exponent(),
                                                    a.significand() ^ (std::uint64_t{1} << 62));
    if (e == 0 || e == 0x7FFF) return any();
    const int shifted = std::clamp(e + static_cast<int>(random() % 141) - 70, 1, 0x7FFE);
    std::uint64_t m = random() % 3 == 0 ? a.significand() + (random() % 5) - 2 : significand();
    m |= std::uint64_t{1} << 63;
    const bool sign = random() & 1;
    return SoftExtended::from_bits(static_cast<std::uint16_t>((sign ? 0x8000 : 0) | shifted), m);
  }
};

using SoftOp = SoftExtended (*)(SoftExtended, SoftExtended);
using HardOp = long double (*)(long double, long double);

// The hard cases, then 10^6 operands from the normal range (whatever the count of hard cases).
void check_operation(const char* name, SoftOp soft, HardOp hard, std::uint64_t seed) {
  constexpr long normal_operations = 1'000'000;
  Operands g(seed);
  long failures = 0;
  for (long i = 0; i < operations + normal_operations; ++i) {
    const bool hard_case = i < operations;
    const SoftExtended a = hard_case ? g.any() : g.normal();
    const SoftExtended b = hard_case ? g.near(a) : (i % 2 ? g.normal() : g.near(a));
    const SoftExtended s = soft(a, b);
    const long double h = hard(hardware(a), hardware(b));
    if (!same(s, h) && failures++ < 10)
      ADD_FAILURE() << show(a) << " " << name << " " << show(b) << ": soft " << show(s) << ", x87 "
                    << show(SoftExtended::from_bits(bits_of(h).sign_exponent,
                                                    bits_of(h).significand));
  }
  EXPECT_EQ(failures, 0) << name;
}

TEST(SoftExtendedAgainstX87, Addition) {
  check_operation(
      "+", [](SoftExtended a, SoftExtended b) { return a + b; },
      [](long double a, long double b) { return a + b; }, 1);
}
TEST(SoftExtendedAgainstX87, Subtraction) {
  check_operation(
      "-", [](SoftExtended a, SoftExtended b) { return a - b; },
      [](long double a, long double b) { return a - b; }, 2);
}
TEST(SoftExtendedAgainstX87, Multiplication) {
  check_operation(
      "*", [](SoftExtended a, SoftExtended b) { return a * b; },
      [](long double a, long double b) { return a * b; }, 3);
}
TEST(SoftExtendedAgainstX87, Division) {
  check_operation(
      "/", [](SoftExtended a, SoftExtended b) { return a / b; },
      [](long double a, long double b) { return a / b; }, 4);
}

// The operations on positive normal values held apart: where one says its result is held, the
// result must be the x87 unit's; where both operands are of moderate size, every result that is
// positive must be held. (Elsewhere one may not be, even when the x87 result is normal: a result
// just below the normal range that rounds up to it is left to the packed operations.)
// The library's operations on values held apart, one by one, each saying whether its result is
// held (a positive normal value), as the loop's range word would.
namespace held_apart_ops {
using namespace held_apart;
inline bool held_result(Magnitude m, std::uint64_t range, Magnitude& r) {
  r = in_range(range) ? m : not_held;
  return in_range(range);
}
inline bool add(Magnitude x, Magnitude y, Magnitude& r) {
  std::uint64_t range = 0;
  const Magnitude m = x.exponent >= y.exponent ? sum(x, y, range) : sum(y, x, range);
  return held_result(m, range | not_below(m.exponent), r);
}
inline bool subtract(Magnitude x, Magnitude y, Magnitude& r) {
  std::uint64_t range = 0;
  const Magnitude m = difference(x, y, range);
  return held_result(m, range | not_above(m.exponent), r);
}
inline bool multiply(Magnitude x, Magnitude y, Magnitude& r) {
  std::uint64_t range = 0;
  const Magnitude m = product(x, y, range);
  return held_result(m, range, r);
}
inline bool divide(Magnitude x, Magnitude y, Magnitude& r) {
  std::uint64_t range = 0;
  const Magnitude m = quotient(x, y, range);
  return held_result(m, range, r);
}

}  // namespace held_apart_ops

using HeldOp = bool (*)(held_apart::Magnitude, held_apart::Magnitude, held_apart::Magnitude&);

void check_held_apart(const char* name, HeldOp held_op, HardOp hard, std::uint64_t seed) {
  constexpr long normal_operations = 1'000'000;
  Operands g(seed);
  long failures = 0;
  const auto positive_normal = [](SoftExtended v) {
    held_apart::Magnitude m;
    return held_apart::held(v, m);
  };
  for (long i = 0; i < operations + normal_operations; ++i) {
    const bool hard_case = i < operations;
    const SoftExtended a = hard_case ? g.any() : g.normal();
    const SoftExtended b = hard_case ? g.near(a) : (i % 2 ? g.normal() : g.near(a));
    held_apart::Magnitude x, y, r;
    if (!held_apart::held(signbit(a) ? -a : a, x) || !held_apart::held(signbit(b) ? -b : b, y))
      continue;
    const bool is_held = held_op(x, y, r);
    const long double h =
        hard(hardware(held_apart::positive(x)), hardware(held_apart::positive(y)));
    const SoftExtended expected =
        SoftExtended::from_bits(bits_of(h).sign_exponent, bits_of(h).significand);
    const bool moderate = !hard_case && i % 2 == 1;
    const bool wrong =
        is_held ? !same(held_apart::positive(r), h) : moderate && positive_normal(expected);
    if (wrong && failures++ < 10)
      ADD_FAILURE() << show(held_apart::positive(x)) << " " << name << " "
                    << show(held_apart::positive(y)) << ": " << (is_held ? "held " : "not held ")
                    << show(held_apart::positive(r)) << ", x87 " << show(expected);
  }
  EXPECT_EQ(failures, 0) << name;
}

TEST(HeldApartAgainstX87, Addition) {
  check_held_apart(
      "+", held_apart_ops::add, [](long double a, long double b) { return a + b; }, 11);
}
TEST(HeldApartAgainstX87, Subtraction) {
  check_held_apart(
      "-", held_apart_ops::subtract, [](long double a, long double b) { return a - b; }, 12);
}
TEST(HeldApartAgainstX87, Multiplication) {
  check_held_apart(
      "*", held_apart_ops::multiply, [](long double a, long double b) { return a * b; }, 13);
}
TEST(HeldApartAgainstX87, Division) {
  check_held_apart(
      "/", held_apart_ops::divide, [](long double a, long double b) { return a / b; }, 14);
}

TEST(SoftExtendedAgainstX87, ComparisonIsExact) {
  Operands g(5);
  long failures = 0;
  for (long i = 0; i < operations; ++i) {
    const SoftExtended a = g.any();
    const SoftExtended b = i % 3 == 0 ? a : (i % 3 == 1 ? -a : g.near(a));
    if ((a == b) != (hardware(a) == hardware(b)) && failures++ < 10)
      ADD_FAILURE() << show(a) << " == " << show(b);
  }
  EXPECT_EQ(failures, 0);
}

TEST(SoftExtendedAgainstX87, WideningAndRoundingToDouble) {
  Operands g(6);
  long failures = 0;
  for (long i = 0; i < operations; ++i) {
    double d;
    std::uint64_t pattern = g.random();
    if (i % 16 == 0) {  // a NaN: quiet or signalling, either sign, any payload
      pattern = (pattern & ~(std::uint64_t{0x7FF} << 52)) | (std::uint64_t{0x7FF} << 52);
      if ((pattern & ((std::uint64_t{1} << 52) - 1)) == 0) pattern |= 1;
    }
    std::memcpy(&d, &pattern, sizeof d);
    if (!same(SoftExtended(d), static_cast<long double>(d)) && failures++ < 10)
      ADD_FAILURE() << "widening " << std::hex << pattern;
    const SoftExtended v = g.any();
    const double soft = static_cast<double>(v), hard = static_cast<double>(hardware(v));
    if (std::memcmp(&soft, &hard, 8) != 0 && failures++ < 10)
      ADD_FAILURE() << "rounding " << show(v) << ": " << soft << " " << hard;
  }
  EXPECT_EQ(failures, 0);
}

// Against the C++ library's conversion of the hardware value (glibc's exact printf underneath).
TEST(SoftExtendedAgainstX87, DecimalTextIsCorrectlyRounded) {
  Operands g(7);
  long failures = 0;
  for (long i = 0; i < formats; ++i) {
    const SoftExtended v = g.any();
    if (hardware(v) == 0) continue;
    for (const int digits : {17, 6, static_cast<int>(1 + g.random() % 30)}) {
      char text[160];
      const auto r =
          std::to_chars(text, text + sizeof text, hardware(v), std::chars_format::general, digits);
      const std::string expected(text, r.ptr);
      const std::string got = to_general_text(v, digits);
      if (got != expected && failures++ < 10)
        ADD_FAILURE() << show(v) << " at " << digits << ": " << got << ", expected " << expected;
    }
  }
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(to_general_text(SoftExtended(-0.0), 17), "0");
  EXPECT_EQ(to_general_text(SoftExtended(0.0), 6), "0");
}

// McCabe's recurrence as dawson_cf is specified, each operation one x87 rounding in the order
// written: the reference for the library's dawson_cf, in the software form (where the software
// Extended is chosen) or on the x87 registers.
long double recurrence_on_x87(long double x) {
  const long double y = (x * 2) * x, two_y = y * 2;
  long double a = y * -2, b = y + 3, A_old = b, A_older = 1, B_older = y + 1;
  long double B_old = (b * B_older) + a;
  for (int k = 3;; ++k) {
    a = a - two_y;
    b = b + 2;
    const long double A = (b * A_old) + (a * A_older);
    const long double B = (b * B_old) + (a * B_older);
    const long double current = A / B;
    if (current == A_old / B_old || k == 100) return B - B == 0 ? x * current : 0.5L / x;
    A_older = A_old;
    A_old = A;
    B_older = B_old;
    B_old = B;
  }
}

SoftExtended of_hardware(long double x) {
  return SoftExtended::from_bits(bits_of(x).sign_exponent, bits_of(x).significand);
}

long double hardware_of(Extended v) {
#if DAWSON_EXTENDED_IS_SOFT
  return hardware(v);
#else
  return v;
#endif
}

// Arguments of every exponent, and many where y = 2x² lies near the bounds within which the
// software form's loop needs no range test (2^-10000 and 2^100), or 2y near those within which
// the x87 loop holds 2y in two doubles (2^-1011 and 2^1023): x's exponents straddle them.
TEST(ContinuedFractionAgainstX87, ArgumentsOfEveryExponent) {
  Operands g(21);
  long failures = 0;
  const auto check = [&](std::int64_t exponent) {
    const bool sign = g.random() & 1;
    const SoftExtended v = SoftExtended::from_bits(
        static_cast<std::uint16_t>((sign ? 0x8000 : 0) | (exponent + 16383)), g.significand());
#if DAWSON_EXTENDED_IS_SOFT
    const Extended x = v;
#else
    const Extended x = hardware(v);
#endif
    const long double got = hardware_of(dawson_cf(x)), expected = recurrence_on_x87(hardware(v));
    if (std::memcmp(&got, &expected, 10) != 0 && failures++ < 10)
      ADD_FAILURE() << "dawson_cf(" << show(v) << "): " << show(of_hardware(got)) << ", x87 "
                    << show(of_hardware(expected));
  };
  for (long i = 0; i < 20'000; ++i) check(static_cast<std::int64_t>(g.random() % 0x7FFE) - 16382);
  for (const std::int64_t exponent : {-5002, -5001, -5000, 48, 49, 50, -508, -507, -506, 509, 510})
    for (int i = 0; i < 1'000; ++i) check(exponent);
  EXPECT_EQ(failures, 0);
}

}  // namespace
