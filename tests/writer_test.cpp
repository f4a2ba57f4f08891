// SPDX-License-Identifier: MIT
// The writer: general notation with 6 or 17 significant digits, trailing zeros dropped, exponent
// form below 1e-4 and from 10^digits up. Expected texts are worked out by hand from the exact
// decimal value of each binary number (Python's decimal module for the long expansions).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "console.h"
#include "extended_support.h"

using namespace dawson_integral;

namespace {

// Values are written as long double literals with at most 64 significant bits, so that they are
// exact Extended values on every target; those that are doubles go through both writers.
struct Case {
  long double value;
  std::string text;
};

void check_table(int digits, const std::vector<Case>& table) {
  for (const auto& [value, text] : table) {
    char shown[64];
    std::snprintf(shown, sizeof shown, "%La", value);
    EXPECT_EQ(format_general(exactly(value), digits), text)
        << "value " << shown << " at " << digits;
    const auto as_double = static_cast<double>(value);
    if (static_cast<long double>(as_double) == value || std::isnan(value)) {
      EXPECT_EQ(format_general(as_double, digits), text) << "double " << shown << " at " << digits;
    }
  }
}

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(WriterSixDigits, PositionalAndExponentForms) {
  check_table(6, {
                     {0.5, "0.5"},
                     {100, "100"},
                     {123456, "123456"},
                     {1234567, "1.23457e+06"},
                     {1e6, "1e+06"},
                     {2e-5, "2e-05"},
                     {0.0001, "0.0001"},
                     {0.00012345678, "0.000123457"},
                     {-0.25, "-0.25"},
                     {0.538080597854, "0.538081"},
                     {1e100, "1e+100"},
                     {-1e-100, "-1e-100"},
                     {0x1.fffffffffffffp+1023, "1.79769e+308"},
                     {0x0.0000000000001p-1022, "4.94066e-324"},
                 });
}

TEST(WriterSixDigits, RoundingCarriesAndTies) {
  check_table(6, {
                     // 9.999995 is 9.99999500000000018…: above the tie, so it carries to 10.
                     {9.999995, "10"},
                     {9.9999949, "9.99999"},
                     {999999.4, "999999"},
                     // Exact ties between six-digit neighbours go to the even one.
                     {999999.5, "1e+06"},
                     {999998.5, "999998"},
                     {0.000099999951, "0.0001"},
                     {0.00009999994, "9.99999e-05"},
                 });
}

TEST(WriterBothDigitCounts, ZerosInfinitiesAndNaNs) {
  for (const int digits : {6, 17}) {
    check_table(digits, {
                            {0.0, "0"},
                            {-0.0, "0"},
                            {inf, "inf"},
                            {-inf, "-inf"},
                            {nan, "nan"},
                            {-nan, "-nan"},
                        });
  }
}

TEST(WriterSeventeenDigits, ExtendedValues) {
  check_table(17, {
                      {0x1.5555555555555556p-2L, "0.33333333333333333"},  // 1/3
                      {0x1.999999999999999ap-4L, "0.1"},                  // 0.1
                      {0x1.a36e2eb1c432ca58p-14L, "0.0001"},              // 1e-4
                      {0x1.4f8b588e368f0846p-17L, "1e-05"},               // 1e-5
                      {99999999999999999.0L, "99999999999999999"},
                      {1e17L, "1e+17"},
                      // 10 − 2^-60 is 9.99999999999999999913…: it carries to 10.
                      {0x1.3ffffffffffffffep+3L, "10"},
                      {0x1p-16445L, "3.6451995318824746e-4951"},
                      {0x1.fffffffffffffffep+16383L, "1.1897314953572318e+4932"},  // the largest
                      {-0x1.137f2839ad218286p-1L, "-0.53807950691276842"},         // -F(1)
                  });
}

}  // namespace
