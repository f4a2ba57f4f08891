// SPDX-License-Identifier: MIT
// The loop on string streams: exact banner, prompt and report texts. Reference digits are the true
// F(x) (mpmath, 40 digits) rounded to 17; approximation digits come from an independent evaluation
// of x·P(x²)/Q(x²) in Python's double arithmetic, rounded to 6 (none lies near a rounding
// boundary).
#include <dawson/dawson.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "console.h"
#include "extended_support.h"
#include "output_check.h"

using namespace dawson_integral;

namespace {

using output_check::banner;
using output_check::prompt;

std::string report(const std::string& reference, const std::vector<std::string>& f5_to_f1) {
  std::string text = "F(x) = " + reference + "\nApproximations:\n";
  for (std::size_t i = 0; i < 5; ++i)
    text += "F" + std::to_string(5 - i) + "(x)= " + f5_to_f1[i] + "\n";
  return text;
}

const std::string report_one =
    report("0.53807950691276842", {"0.538081", "0.538033", "0.537949", "0.54068", "0.535997"});
const std::string report_minus_two_and_a_half =
    report("-0.22308372216743548", {"-0.223084", "-0.2231", "-0.223233", "-0.224202", "-0.230958"});
const std::string report_zero = report("0", {"0", "0", "0", "0", "0"});

struct Session {
  std::string out;
  std::string err;
};

Session run(const std::string& input) {
  std::istringstream in(input);
  std::ostringstream out, err;
  run_console_loop(in, out, err);
  return {out.str(), err.str()};
}

struct Case {
  std::string name;
  std::string input;
  std::string out;  // after the banner
  std::string err;
};

TEST(Loop, WholeSessions) {
  const std::vector<Case> table{
      {"no input", "", prompt + "\n", ""},
      {"blank lines", "\n   \n\t\n", prompt + "\n", ""},
      {"one number", "1\n", prompt + report_one + prompt + "\n", ""},
      {"no final line end", "1", prompt + report_one + prompt + "\n", ""},
      {"several on a line", "1 -2.5 0\n",
       prompt + report_one + prompt + report_minus_two_and_a_half + prompt + report_zero + prompt +
           "\n",
       ""},
      {"negative zero", "-0\n", prompt + report_zero + prompt + "\n", ""},
      {"beyond the double range", "1e309 -1e999\n",
       prompt + report_zero + prompt + report_zero + prompt + "\n", ""},
      {"bad token, then recovery", "abc 7\n1\n", prompt + prompt + report_one + prompt + "\n",
       "dawson: not a number: \"abc 7\"\n"},
      {"number, then bad rest of line", "1 x 1\n-2.5\n",
       prompt + report_one + prompt + prompt + report_minus_two_and_a_half + prompt + "\n",
       "dawson: not a number: \"x 1\"\n"},
      {"control bytes are not echoed", "\x1b]0;title\x07\n", prompt + prompt + "\n",
       "dawson: not a number: \"\\x1B]0;title\\x07\"\n"},
      {"exponent without digits at the end", "1e", prompt + prompt + "\n",
       "dawson: not a number: \"1e\"\n"},
  };
  for (const auto& c : table) {
    const Session s = run(c.input);
    EXPECT_EQ(s.out, banner + c.out) << c.name;
    EXPECT_EQ(s.err, c.err) << c.name;
  }
}

// Every printed value, read back by the C library's strtold, lies within half a unit of its last
// digit of the value computed; arguments at and next to powers of ten, where the printed exponent
// and the value's own may differ (the first found by the fuzzer).
TEST(Loop, PrintedValuesReadBack) {
  const std::vector<std::string> inputs{
      "1e-255 -1e36  .5",
      "1e-300 1e-5 1e-4 9.999995e-5 99999.95 1e17 1e22 1e23",
  };
  double (*const approximation[6])(double) = {nullptr,   dawson_f1, dawson_f2,
                                              dawson_f3, dawson_f4, dawson_f5};
  for (const auto& input : inputs) {
    const Session s = run(input);
    std::vector<output_check::Report> reports;
    ASSERT_EQ(output_check::check_stdout(s.out, &reports), "") << input;
    std::istringstream numbers(input);
    std::size_t i = 0;
    for (double x; numbers >> x; ++i) {
      ASSERT_LT(i, reports.size()) << input;
      EXPECT_EQ(output_check::reads_back(reports[i].reference, reference_at(x), 17), "") << x;
      for (int n = 1; n <= 5; ++n)
        EXPECT_EQ(output_check::reads_back(reports[i].approximation[n], approximation[n](x), 6), "")
            << "order " << n << " at " << x;
    }
    EXPECT_EQ(i, reports.size()) << input;
  }
}

}  // namespace
