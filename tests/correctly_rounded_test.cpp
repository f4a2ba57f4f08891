// SPDX-License-Identifier: MIT
// The correctly rounded Dawson integral against Arb's certified roundings: the edge cases of
// every range and the arguments nearest a midpoint found by a random search
// (tests/data/correctly_rounded_cases.h, made by tools/cr_check.cpp), and the special values.
#include "../src/dawson/correctly_rounded.h"

#include <dawson/dawson.h>
#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "data/correctly_rounded_cases.h"
#include "support/bits.h"

namespace {

using dawson_integral::dawson;

TEST(CorrectlyRounded, TableOfEdgeAndHardCasesBothSigns) {
  for (const auto& c : kCorrectlyRoundedCases) {
    EXPECT_EQ(bits(dawson(c.x)), bits(c.f)) << "x = " << hex(c.x);
    EXPECT_EQ(bits(dawson(-c.x)), bits(-c.f)) << "x = " << hex(-c.x);
    const auto xf = static_cast<float>(c.x);
    EXPECT_EQ(bits(dawson(xf)), bits(c.ff)) << "x = " << hex(static_cast<double>(xf));
    EXPECT_EQ(bits(dawson(-xf)), bits(-c.ff)) << "x = " << hex(-static_cast<double>(xf));
  }
}

// The hard cases are the ones the fast path leaves to the accurate path; the accurate path alone
// must round every case of its range correctly.
TEST(CorrectlyRounded, AccuratePathAloneAndFastPathUndecidedOnHardCases) {
  int undecided = 0;
  for (const auto& c : kCorrectlyRoundedCases) {
    if (c.x >= 0x1p-28 && c.x < 0x1p54) {
      bool decided = false;
      EXPECT_EQ(bits(dawson_integral::detail::dawson_accurate(c.x, &decided)), bits(c.f))
          << hex(c.x);
      EXPECT_TRUE(decided) << hex(c.x);
    }
    if (c.midpoint_distance >= 0 && !dawson_integral::detail::dawson_fast_path_decides(c.x)) {
      ++undecided;
    }
  }
  EXPECT_GT(undecided, 0);
}

// Doubles within 2^10 ulps below and above each power of two from 2^10 to 2^53, where 1/(2x) lies
// near a midpoint between doubles (the fast paths decide them by a test of their own from 2^16);
// against the accurate path alone, whose 192-bit fixed point shares no operation with them.
TEST(CorrectlyRounded, NearPowersOfTwoAgainstTheAccuratePath) {
  for (int e = 10; e <= 53; ++e) {
    const double p = std::ldexp(1.0, e);
    for (double j = 0; j <= 1024; ++j) {
      for (const double x : {p - j * std::ldexp(1.0, e - 53), p + j * std::ldexp(1.0, e - 52)}) {
        bool decided = false;
        const double expected = dawson_integral::detail::dawson_accurate(x, &decided);
        ASSERT_TRUE(decided) << hex(x);
        ASSERT_EQ(bits(dawson(x)), bits(expected)) << hex(x);
        ASSERT_EQ(bits(dawson(-x)), bits(-expected)) << hex(x);
        if (e >= 17 || (e == 16 && x >= 0x1p16)) {
          EXPECT_FALSE(dawson_integral::detail::dawson_takes_accurate_path(x)) << hex(x);
        }
      }
    }
  }
}

// The public function's two forms, the exact products by fused multiply-adds (where the host has
// them) and by Dekker's splitting, give its bits: 10^5 seeded arguments log-uniform on
// [2^-28, 2^54], and the table's arguments of both signs.
TEST(CorrectlyRounded, SameBitsWithAndWithoutFusedMultiplyAdd) {
  std::vector<double> xs;
  for (const auto& c : kCorrectlyRoundedCases) {
    xs.push_back(c.x);
    xs.push_back(-c.x);
  }
  std::uint64_t state = 12345;
  for (int i = 0; i < 100000; ++i) {
    state = state * 6364136223846793005u + 1442695040888963407u;  // Knuth's MMIX generator
    const double u = static_cast<double>(state >> 11) * 0x1p-53;
    xs.push_back(std::exp2(-28.0 + 82.0 * u));
  }
  for (const double x : xs) {
    const double with_fma = dawson_integral::detail::dawson_with_products(x, true);
    ASSERT_EQ(bits(with_fma), bits(dawson_integral::detail::dawson_with_products(x, false)))
        << hex(x);
    ASSERT_EQ(bits(with_fma), bits(dawson(x))) << hex(x);
  }
  std::printf("fused multiply-adds %s\n",
              dawson_integral::detail::dawson_uses_fma() ? "used" : "not used on this host");
}

// The array forms give the scalar functions' bits: the table's arguments, both signs, the special
// values and 10^4 seeded bit patterns of every kind; then in place.
TEST(CorrectlyRounded, ArrayFormsGiveTheScalarBits) {
  std::vector<double> x;
  for (const auto& c : kCorrectlyRoundedCases) {
    x.push_back(c.x);
    x.push_back(-c.x);
  }
  for (const double v : {0.0, -0.0, HUGE_VAL, -HUGE_VAL, std::nan(""), -std::nan("")})
    x.push_back(v);
  std::uint64_t state = 99;
  for (int i = 0; i < 10000; ++i) {
    state = state * 6364136223846793005u + 1442695040888963407u;  // Knuth's MMIX generator
    x.push_back(bit_copy<double>(state));
  }
  std::vector<float> xf;
  for (const double v : x) xf.push_back(static_cast<float>(v));
  for (std::size_t i = 0; i < 10000; ++i)
    xf.push_back(bit_copy<float>(static_cast<std::uint32_t>(i * 429497u)));
  std::vector<double> y(x.size());
  std::vector<float> yf(xf.size());
  dawson(x.data(), y.data(), x.size());
  dawson(xf.data(), yf.data(), xf.size());
  for (std::size_t i = 0; i < x.size(); ++i) ASSERT_EQ(bits(y[i]), bits(dawson(x[i]))) << hex(x[i]);
  for (std::size_t i = 0; i < xf.size(); ++i) {
    ASSERT_EQ(bits(yf[i]), bits(dawson(xf[i]))) << hex(static_cast<double>(xf[i]));
  }
  dawson(x.data(), x.data(), x.size());
  for (std::size_t i = 0; i < x.size(); ++i) ASSERT_EQ(bits(x[i]), bits(y[i]));
  dawson(static_cast<const double*>(nullptr), static_cast<double*>(nullptr), 0);
}

// The caller's rounding mode must not change a bit (the fast path's bounds assume rounding to
// nearest; the entry points set it and restore the caller's).
TEST(CorrectlyRounded, SameBitsUnderEveryRoundingMode) {
  std::vector<float> float_arguments;  // narrowed here, under rounding to nearest
  for (const auto& c : kCorrectlyRoundedCases) float_arguments.push_back(static_cast<float>(c.x));
  for (const int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    // A target without that mode (WebAssembly has only rounding to nearest).
    if (std::fesetround(mode) != 0 || std::fegetround() != mode) continue;
    for (std::size_t i = 0; i < std::size(kCorrectlyRoundedCases); ++i) {
      const auto& c = kCorrectlyRoundedCases[i];
      const double f = dawson(c.x);
      const float ff = dawson(float_arguments[i]);
      ASSERT_EQ(std::fegetround(), mode);
      EXPECT_EQ(bits(f), bits(c.f)) << "mode " << mode << ", x = " << hex(c.x);
      EXPECT_EQ(bits(ff), bits(c.ff)) << "mode " << mode << ", x = " << hex(c.x);
    }
    std::fesetround(FE_TONEAREST);
  }
}

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__)) && \
    defined(__SSE2_MATH__)
// Flush-to-zero and denormals-are-zero (as -ffast-math sets them at start-up), with rounding to
// nearest, where the common ranges test the rounding mode alone, and upward, where the whole
// guard acts: the same bits, subnormal arguments and results among them.
TEST(CorrectlyRounded, SameBitsUnderFlushToZero) {
  std::vector<float> float_arguments;  // narrowed before the flush to zero
  for (const auto& c : kCorrectlyRoundedCases) float_arguments.push_back(static_cast<float>(c.x));
  std::uint32_t found = 0;
  __asm__ __volatile__("stmxcsr %0" : "=m"(found)::"memory");
  for (const int mode : {FE_TONEAREST, FE_UPWARD}) {
    ASSERT_EQ(std::fesetround(mode), 0);
    std::uint32_t flushing = 0;
    __asm__ __volatile__("stmxcsr %0" : "=m"(flushing)::"memory");
    flushing |= 0x8040u;  // FTZ (bit 15), DAZ (bit 6)
    __asm__ __volatile__("ldmxcsr %0" ::"m"(flushing) : "memory");
    std::vector<std::uint64_t> got;
    std::vector<std::uint32_t> got_float;
    for (std::size_t i = 0; i < std::size(kCorrectlyRoundedCases); ++i) {
      got.push_back(bits(dawson(kCorrectlyRoundedCases[i].x)));
      got_float.push_back(bits(dawson(float_arguments[i])));
    }
    __asm__ __volatile__("ldmxcsr %0" ::"m"(found) : "memory");
    for (std::size_t i = 0; i < std::size(kCorrectlyRoundedCases); ++i) {
      const auto& c = kCorrectlyRoundedCases[i];
      EXPECT_EQ(got[i], bits(c.f)) << "mode " << mode << ", x = " << hex(c.x);
      EXPECT_EQ(got_float[i], bits(c.ff)) << "mode " << mode << ", x = " << hex(c.x);
    }
  }
}
#endif

// The float function's table of polynomials against the forms by range (the small series, the
// Taylor rows, the asymptotic series in double, each with its own proved bound, and the accurate
// path where they do not decide): both correctly rounded, so the same bits. Both signs of every
// float within one ulp of a segment's end (every multiple of 2^17 in the mantissa, the finest
// segments' width) in [2^-28, 2^54), and 2^18 seeded floats log-uniform there; with
// DAWSON_LONG_TESTS every float there (about 7·10^8).
TEST(CorrectlyRounded, FloatTableGivesTheBitsOfTheFormsByRange) {
  const auto same = [](std::uint32_t p) {
    for (const std::uint32_t sign : {0u, 0x80000000u}) {
      const float x = bit_copy<float>(p | sign);
      if (!(std::fabs(x) >= 0x1p-28f && std::fabs(x) < 0x1p54f)) continue;
      if (bits(dawson(x)) != bits(dawson_integral::detail::dawson_float_by_ranges(x))) {
        ADD_FAILURE() << hex(static_cast<double>(x));
        return false;
      }
    }
    return true;
  };
  for (std::uint32_t e = 127 - 28; e < 127 + 54; ++e) {
    for (std::uint32_t m = 0; m < (1u << 23); m += 1u << 17) {
      const std::uint32_t at = (e << 23) | m;
      for (const std::uint32_t p : {at - 1, at, at + 1}) ASSERT_TRUE(same(p));
    }
  }
  std::uint64_t state = 2024;
  for (int i = 0; i < (1 << 18); ++i) {
    state = state * 6364136223846793005u + 1442695040888963407u;  // Knuth's MMIX generator
    const double u = static_cast<double>(state >> 11) * 0x1p-53;
    ASSERT_TRUE(same(bits(static_cast<float>(std::exp2(-28.0 + 82.0 * u)))));
  }
#ifdef DAWSON_LONG_TESTS
  for (std::uint32_t p = bits(0x1p-28f); p < bits(0x1p54f); ++p) ASSERT_TRUE(same(p));
#endif
}

TEST(CorrectlyRounded, ZerosInfinitiesAndNaNs) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    std::uint64_t x, expected;
  } doubles[] = {
      {bits(0.0), bits(0.0)},
      {bits(-0.0), bits(-0.0)},
      {bits(inf), bits(0.0)},
      {bits(-inf), bits(-0.0)},
      {0x7ff8000000000000u, 0x7ff8000000000000u},
      {0x7ff8000000000123u, 0x7ff8000000000123u},  // quiet: kept
      {0x7ff0000000000123u, 0x7ff8000000000123u},  // signalling: quieted, payload kept
      {0xfff0000000000001u, 0xfff8000000000001u},
  };
  for (const auto& c : doubles) {
    EXPECT_EQ(bits(dawson(bit_copy<double>(c.x))), c.expected) << std::hex << c.x;
  }
  const float inff = std::numeric_limits<float>::infinity();
  const struct {
    std::uint32_t x, expected;
  } floats[] = {
      {bits(0.0f), bits(0.0f)},   {bits(-0.0f), bits(-0.0f)}, {bits(inff), bits(0.0f)},
      {bits(-inff), bits(-0.0f)}, {0x7fc00123u, 0x7fc00123u}, {0x7f800123u, 0x7fc00123u},
      {0xff800001u, 0xffc00001u},
  };
  for (const auto& c : floats) {
    EXPECT_EQ(bits(dawson(bit_copy<float>(c.x))), c.expected) << std::hex << c.x;
  }
}

// Integer arguments as <cmath>'s functions take them: the integer rounded to the nearest double
// (by the rule of IEEE 754, ties to even), whatever the caller's rounding mode, then
// dawson(double).
TEST(CorrectlyRounded, IntegerArgumentsAreTheNearestDoubles) {
  struct Case {
    long long n;
    double nearest;  // the double nearest n, ties to even
  };
  const Case signed_cases[] = {
      {2, 2.0},
      {-7, -7.0},
      {0, 0.0},
      {(1LL << 53) + 1, 0x1p53},  // halfway: to the even neighbour
      {(1LL << 53) + 3, 0x1.0000000000002p53},
      {-(1LL << 62) - 1, -0x1p62},
      {9223372036854775807LL, 0x1p63},
  };
  for (const int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    std::fesetround(mode);
    for (const auto& [n, nearest] : signed_cases)
      EXPECT_EQ(bits(dawson(n)), bits(dawson(nearest))) << n << " in rounding mode " << mode;
    EXPECT_EQ(bits(dawson(18446744073709551615ULL)), bits(dawson(0x1p64))) << mode;
    EXPECT_EQ(bits(dawson((1ULL << 53) + 1)), bits(dawson(0x1p53))) << mode;
  }
  std::fesetround(FE_TONEAREST);
  // Every integer type takes the overload, as in <cmath>: none is ambiguous.
  EXPECT_EQ(bits(dawson(2)), bits(dawson(2.0)));
  EXPECT_EQ(bits(dawson(2u)), bits(dawson(2.0)));
  EXPECT_EQ(bits(dawson(2L)), bits(dawson(2.0)));
  EXPECT_EQ(bits(dawson(static_cast<short>(2))), bits(dawson(2.0)));
  EXPECT_EQ(bits(dawson(static_cast<unsigned char>(2))), bits(dawson(2.0)));
  EXPECT_EQ(bits(dawson(true)), bits(dawson(1.0)));
}

}  // namespace
