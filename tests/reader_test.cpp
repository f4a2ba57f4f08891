// The reader's grammar and its rounding. Expected doubles are written as hex floats; their source
// is Python 3's float() (correctly rounded decimal conversion) and, for the halfway points, the
// exact decimal expansions of 1 + 2^-53 and 2^-1075 from Python's decimal module.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "console.h"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

// One outcome of read_argument: a number (compared bit for bit), or a rejection with its text.
struct Outcome {
  ReadStatus status;
  double value;
  std::string rejected;
};

Outcome number(double v) { return {ReadStatus::number, v, {}}; }
Outcome rejected(std::string text) { return {ReadStatus::not_a_number, 0, std::move(text)}; }

std::vector<Outcome> read_all(const std::string& input) {
  std::istringstream in(input);
  std::vector<Outcome> outcomes;
  for (;;) {
    Reading r = read_argument(in);
    if (r.status == ReadStatus::end_of_input) return outcomes;
    outcomes.push_back({r.status, r.value, r.rejected});
  }
}

std::string describe(const Outcome& o) {
  if (o.status == ReadStatus::not_a_number) return "not a number \"" + o.rejected + "\"";
  char text[64];
  std::snprintf(text, sizeof text, "%a", o.value);
  return text;
}

void expect_outcomes(const std::string& input, const std::vector<Outcome>& expected) {
  const auto actual = read_all(input);
  std::string want, got;
  for (const auto& o : expected) want += describe(o) + "; ";
  for (const auto& o : actual) got += describe(o) + "; ";
  bool same = actual.size() == expected.size();
  for (std::size_t i = 0; same && i < actual.size(); ++i) {
    same = actual[i].status == expected[i].status &&
           std::bit_cast<std::uint64_t>(actual[i].value) ==
               std::bit_cast<std::uint64_t>(expected[i].value) &&
           actual[i].rejected == expected[i].rejected;
  }
  EXPECT_TRUE(same) << "input \"" << input.substr(0, 80) << "\"\n  expected: " << want
                    << "\n  actual:   " << got;
}

struct Case {
  std::string input;
  std::vector<Outcome> expected;
};

void check_table(const std::vector<Case>& table) {
  for (const auto& c : table) expect_outcomes(c.input, c.expected);
}

TEST(ReaderGrammar, AcceptedForms) {
  check_table({
      {"1", {number(1)}},
      {"+2.5", {number(0x1.4p+1)}},
      {".5", {number(0x1p-1)}},
      {"5.", {number(5)}},
      {"5e0 5E+0 500e-2 5.e0", {number(5), number(5), number(5), number(5)}},
      {"-0.25", {number(-0x1p-2)}},
      {"-0", {number(-0.0)}},
      {"+0.000", {number(0.0)}},
      {"0.1", {number(0x1.999999999999ap-4)}},
      {"123456789012345678901234567890e-20", {number(0x1.26580b487e6b7p+30)}},
  });
}

TEST(ReaderGrammar, WhereOneNumberEndsAndTheNextBegins) {
  check_table({
      {"2.5.5", {number(2.5), number(0.5)}},
      {"1 2\t3\n4", {number(1), number(2), number(3), number(4)}},
      {" \t\n\v\f\r 7 \n\n\n", {number(7)}},
      {"", {}},
      {"   \n \n", {}},
      {"1-2", {number(1), number(-2)}},
      {"1e5e5", {number(1e5), rejected("e5")}},
      {"0x1", {number(0), rejected("x1")}},
      {"1,000", {number(1), rejected(",000")}},
  });
}

TEST(ReaderGrammar, TextThatIsNotANumber) {
  check_table({
      {"inf", {rejected("inf")}},
      {"-inf", {rejected("-inf")}},
      {"nan", {rejected("nan")}},
      {"+", {rejected("+")}},
      {"-.", {rejected("-.")}},
      {".", {rejected(".")}},
      {"+-5", {rejected("+-5")}},
      {"e5", {rejected("e5")}},
      {"5e", {rejected("5e")}},
      {"5e+", {rejected("5e+")}},
      {"5E-x", {rejected("5E-x")}},
      // The rest of the line goes with the rejected text; the next line is read afresh.
      {"abc def\n7", {rejected("abc def"), number(7)}},
      {"  5ex 9\n3", {rejected("5ex 9"), number(3)}},
      {"1 two 3\n4", {number(1), rejected("two 3"), number(4)}},
      {std::string(100, 'x') + "\n8", {rejected(std::string(40, 'x')), number(8)}},
      {"\x1b[2J\n", {rejected("\x1b[2J")}},
  });
}

TEST(ReaderRounding, RangeLimits) {
  check_table({
      {"1e308", {number(0x1.1ccf385ebc8ap+1023)}},
      {"0.01e309", {number(0x1.c7b1f3cac7433p+1019)}},
      {"1.7976931348623158e308", {number(0x1.fffffffffffffp+1023)}},
      {"1.7976931348623159e308", {number(inf)}},
      {"1e309", {number(inf)}},
      {"-1e309", {number(-inf)}},
      {"2.2250738585072011e-308", {number(0x0.fffffffffffffp-1022)}},
      {"2.2250738585072014e-308", {number(0x1p-1022)}},
      {"4.9406564584124654e-324", {number(0x0.0000000000001p-1022)}},
      {"2.4703282292062328e-324", {number(0x0.0000000000001p-1022)}},
      {"2.4703282292062327e-324", {number(0)}},
      {"1e-400", {number(0)}},
      {"-1e-400", {number(-0.0)}},
  });
}

// 1 + 2^-53 and 2^-1075 are the halfway points above 1 and above zero: ties go to even, and any
// non-zero digit after them, however far out, rounds up.
const std::string halfway_above_one = "1.00000000000000011102230246251565404236316680908203125";
const std::string halfway_above_zero =
    "2.4703282292062327208828439643411068618252990130716238221279284125033775363510437593264991"
    "818081799618989828234772285886546332835517796989819938739800539093906315035659515570226392"
    "290858392449105184435931802849936536152500319370457678249219365623669863658480757001585769"
    "269903706311928279558551332927834338409351978015531246597263579574622766465272827220056374"
    "006485499977096599470454020828166226237857393450736339007967761930577506740176324673600968"
    "951340535537458516661134223766678604162159680461914467291840300530057530849048765391711386"
    "591646239524912623653881879636239373280423891018672348497668235089863388587925628302755995"
    "657524455507255189313690836254779186948667994968324049705821028513185451396213837722826145"
    "437693412532098591327667236328125e-324";

TEST(ReaderRounding, LongNumbersRoundOnceCorrectly) {
  check_table({
      {"3.14159265358979323846264338328", {number(0x1.921fb54442d18p+1)}},
      {"9007199254740993", {number(0x1p+53)}},
      {halfway_above_one, {number(1)}},
      {halfway_above_one + "1", {number(0x1.0000000000001p+0)}},
      {halfway_above_one + std::string(10000, '0'), {number(1)}},
      {halfway_above_one + std::string(10000, '0') + "1", {number(0x1.0000000000001p+0)}},
      {halfway_above_zero, {number(0)}},
      {halfway_above_zero.substr(0, halfway_above_zero.find('e')) + "0001e-324",
       {number(0x0.0000000000001p-1022)}},
      {"0." + std::string(320, '0') + std::string(9000, '5'), {number(0x0.0000000000464p-1022)}},
  });
}

TEST(ReaderRounding, ExponentsAndDigitCountsSaturateInTheRightDirection) {
  check_table({
      {"1e000000000000000000000000000001", {number(10)}},
      {"1e100000000000000000000000000000", {number(inf)}},
      {"1e-100000000000000000000000000000", {number(0)}},
      {"-1e-100000000000000000000000000000", {number(-0.0)}},
      {"0e999999999999999999999999999999", {number(0)}},
      {"1" + std::string(1000, '0') + "e-1000", {number(1)}},
      {"0." + std::string(1000, '0') + "1e1001", {number(1)}},
      {"1" + std::string(10000, '0'), {number(inf)}},
      {"0." + std::string(10000, '0') + "1", {number(0)}},
  });
}

TEST(ReaderBounds, RejectedTextIsCutEvenWhenTheNumberWasLong) {
  const std::string digits(5000, '7');
  expect_outcomes(digits + "e+x\n2", {rejected(std::string(40, '7')), number(2)});
}

TEST(Printable, ControlAndNonAsciiBytesAreEscaped) {
  const std::vector<std::pair<std::string, std::string>> table{
      {"abc 1.5", "abc 1.5"},
      {"\x1b[31m", "\\x1B[31m"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"\t\r\x7f", "\\x09\\x0D\\x7F"},
      {"\xc3\xa9", "\\xC3\\xA9"},
  };
  for (const auto& [raw, shown] : table) EXPECT_EQ(printable(raw), shown);
}

}  // namespace

namespace {

// A buffer whose every read fails, as reading a directory or a closed descriptor does.
struct FailingBuffer : std::streambuf {
  int_type underflow() override { throw std::ios_base::failure("read failed"); }
};

TEST(ReaderFaults, AFailingReadIsAnInputErrorNotAnEnd) {
  FailingBuffer buffer;
  std::istream in(&buffer);
  EXPECT_EQ(read_argument(in).status, ReadStatus::input_error);
  EXPECT_EQ(read_argument(in).status, ReadStatus::input_error);

  std::istringstream ended("");
  EXPECT_EQ(read_argument(ended).status, ReadStatus::end_of_input);
}

TEST(ReaderFaults, AFailingLoopSaysSoOnce) {
  FailingBuffer buffer;
  std::istream in(&buffer);
  std::ostringstream out, err;
  run_console_loop(in, out, err);
  EXPECT_EQ(out.str().substr(out.str().size() - 14), "\nArgument x: \n");
  EXPECT_EQ(err.str(), "dawson: cannot read standard input\n");
}

}  // namespace
