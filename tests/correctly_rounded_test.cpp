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

namespace {

using dawson_integral::dawson;

// Bits and values by memcpy (not every standard library here has std::bit_cast).
template <typename To, typename From>
To same_bits(From v) {
  static_assert(sizeof(To) == sizeof(From));
  To r;
  std::memcpy(&r, &v, sizeof r);
  return r;
}
std::uint64_t bits(double v) { return same_bits<std::uint64_t>(v); }
std::uint32_t bits(float v) { return same_bits<std::uint32_t>(v); }

std::string hex(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%a", v);
  return b;
}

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
    EXPECT_EQ(bits(dawson(same_bits<double>(c.x))), c.expected) << std::hex << c.x;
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
    EXPECT_EQ(bits(dawson(same_bits<float>(c.x))), c.expected) << std::hex << c.x;
  }
}

// Integer arguments as <cmath>'s functions take them: the integer rounded to the nearest double
// (by the rule of IEEE 754, ties to even), whatever the caller's rounding mode, then dawson(double).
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
