// SPDX-License-Identifier: MIT
// The complex accurate path against the committed table of Arb's certified roundings
// (tests/data/complex_accurate_cases.h, made by tools/complex_cases.cpp): every build, the cross
// builds included, must give these bits, each decided within the precision limit.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "../src/dawson/complex_accurate.h"
#include "data/complex_accurate_cases.h"
#include "support/bits.h"

namespace {

TEST(ComplexAccurate, CommittedTableOfCertifiedRoundings) {
  using dawson_integral::detail::cdawson_accurate_up_to;
  for (const ComplexAccurateCase& c : kComplexAccurateCases) {
    const auto format = c.digits == 53 ? dawson_integral::detail::kDoubleFormat
                                       : dawson_integral::detail::kFloatFormat;
    int used = 0;
    const auto got = cdawson_accurate_up_to(c.x, c.y, format, 128,
                                            dawson_integral::detail::kComplexAccurateLimit, &used);
    EXPECT_NE(used, 0) << "undecided at " << hex(c.x) << " + i " << hex(c.y);
    EXPECT_EQ(bits(got.re), bits(c.re)) << "Re, " << c.digits << " bits, at " << hex(c.x) << " + i "
                                        << hex(c.y) << ": " << hex(got.re) << " vs " << hex(c.re);
    EXPECT_EQ(bits(got.im), bits(c.im)) << "Im, " << c.digits << " bits, at " << hex(c.x) << " + i "
                                        << hex(c.y) << ": " << hex(got.im) << " vs " << hex(c.im);
  }
}

}  // namespace
