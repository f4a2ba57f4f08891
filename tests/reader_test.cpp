// SPDX-License-Identifier: MIT
// The reader's grammar and its rounding. Expected doubles are written as hex floats; their source
// is Python 3's float() (correctly rounded decimal conversion) and, for the halfway points, the
// exact decimal expansions of 1 + 2^-53 and 2^-1075 from Python's decimal module.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "console.h"
#include "extended_support.h"

namespace {

// Feeds text to read_argument and checks the whole sequence of readings it gives back. The grammar
// and rounding tests are tables of an input with its expected outcomes: check_table hands each row
// to expect_outcomes, which drains the input through read_all and compares the two lists. Long
// rounding inputs are built from exact halfway points, nudged one step down or up by just_below
// and just_above. The last tests swap the string for a buffer that fails, so they call
// read_argument or run_console_loop directly, outside the table path.
constexpr double inf = std::numeric_limits<double>::infinity();

// One outcome of read_argument: a number (compared bit for bit), or a rejection with its text.
struct Outcome {
  // Never end_of_input in a list from read_all: the end stops the collecting and is not stored.
  ReadStatus status;
  // Compared for rejections too, so a rejected reading must carry the +0.0 that rejected() puts
  // here.
  double value;
  // Empty for a number. It holds the raw bytes, before any escaping for display.
  std::string rejected;
};

// Keeps the sign of zero: number(-0.0) and number(0.0) are different expectations.
Outcome number(double v) { return {ReadStatus::number, v, {}}; }
Outcome rejected(std::string text) { return {ReadStatus::not_a_number, 0, std::move(text)}; }

// Calls read_argument on one stream until it reports the end. Each call resumes where the last one
// stopped, so the list also shows how much input each reading consumed: "2.5.5" gives 2.5 and then
// 0.5.
std::vector<Outcome> read_all(const std::string& input) {
  std::istringstream in(input);
  std::vector<Outcome> outcomes;
  for (;;) {
    Reading r = read_argument(in);
    if (r.status == ReadStatus::end_of_input) return outcomes;
    outcomes.push_back({r.status, r.value, r.rejected});
  }
}

// Gives an outcome as text for failure messages only; the comparison does not use it. %a prints
// the exact binary value, so neighbouring doubles, and 0 and -0, look different.
std::string describe(const Outcome& o) {
  if (o.status == ReadStatus::not_a_number) return "not a number \"" + o.rejected + "\"";
  // The longest finite result, such as -0x1.fffffffffffffp+1023, takes 24 characters, so 64 leave
  // ample room.
  char text[64];
  std::snprintf(text, sizeof text, "%a", o.value);
  return text;
}

// Compares the complete lists, so a missing or an extra reading fails as surely as a wrong value.
void expect_outcomes(const std::string& input, const std::vector<Outcome>& expected) {
  const auto actual = read_all(input);
  std::string want, got;
  for (const auto& o : expected) want += describe(o) + "; ";
  for (const auto& o : actual) got += describe(o) + "; ";
  // Must come before the loop: with lists of different length `same` is already false, and
  // expected[i] is never indexed past its end.
  bool same = actual.size() == expected.size();
  for (std::size_t i = 0; same && i < actual.size(); ++i) {
    // Bits rather than ==, which would take -0.0 for 0.0 and let a lost sign pass.
    same = actual[i].status == expected[i].status &&
           bits_of(actual[i].value) == bits_of(expected[i].value) &&
           actual[i].rejected == expected[i].rejected;
  }
  // Some inputs run to 10,000 characters and more, so only the first 80 are shown.
  EXPECT_TRUE(same) << "input \"" << input.substr(0, 80) << "\"\n  expected: " << want
                    << "\n  actual:   " << got;
}

struct Case {
  std::string input;
  std::vector<Outcome> expected;
};

// EXPECT_TRUE does not stop the test, so the rows after a failing one still run.
void check_table(const std::vector<Case>& table) {
  for (const auto& c : table) expect_outcomes(c.input, c.expected);
}

// Digits may be missing on one side of the point but not on both. The last row has more digits
// than a double holds: 30 digits scaled by 10^-20 make 1234567890.1234…, rounded once.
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

// A number ends at the first character that cannot extend it, and that character starts the next
// reading. In "1-2" the minus opens a second number; in "0x1" the x cannot open one, so 0 is
// followed by a rejection. Input with only blanks gives no outcome at all.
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

// Once an e follows the digits, an exponent digit is required: "5e" is rejected whole and not read
// as 5 with "e" left over. Leading blanks are not part of the rejected text. Of 100 x's only 40
// are kept, yet the whole line is consumed, as the 8 after it shows.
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
      // A CR LF pair or a lone CR ends the line as LF does, and is not part of the text.
      {"abc\r\n7", {rejected("abc"), number(7)}},
      {"1\rabc\r2\r3\r", {number(1), rejected("abc"), number(2), number(3)}},
      {"x\r\r\n\r4", {rejected("x"), number(4)}},
  });
}

// Rows come in pairs on either side of a limit. Half the least subnormal is
// 2.47032822920623272…e-324, so the input ending in 328 rounds up to that subnormal and the one
// ending in 327 goes to zero. In "0.01e309" the exponent alone is out of range but the value,
// 1e307, is not. Underflow and overflow keep the sign.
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
// The literals join into one string whose exponent stands only at the very end, so a test that
// adds digits must insert them before the 'e'.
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

// The halfway points with the most significant digits a double's neighbours can have: 768, just
// below the least normal double. (2^53 − 1)·2^-1075 ties between the largest subnormal (odd) and
// the least normal (even); (2^53 − 3)·2^-1075 ties between two subnormals, the lower one even, so
// only all 768 digits round it down. Exact expansions from Python's decimal module.
// halfway_below_least_normal: 768 significant digits
const std::string halfway_below_least_normal =
    "2.225073858507201136057409796709131975934819546351645648023426109724822222021076945516529523"
    "90813508791414915891303962110687008643869459464552765720740782062174337998814106326732925355"
    "22868813721490129811224514518898490572223072852551331557550159143974763979834118019993239625"
    "48289017107081850690630666655994938275772572015763062690663332647565300009245888316433037779"
    "79186961204949739037782970490505108060994073026293712895895000358379996720725430436028407889"
    "57717961509455167482434710307026091446215722898802581825451803257070188608721131280795122334"
    "26288368622321503775666622503982534335974568884423900265498198385487948292206894721689831099"
    "69836584681402285424333066033985088644580400103493397042756718644338377048603786162277173854"
    "562306587467901408672332763671875e-308";
// halfway_below_largest_subnormal: 768 significant digits
const std::string halfway_below_largest_subnormal =
    "2.225073858507200641991763955462587799366026678130273282963623495400057796435394444841022253"
    "69938322261431279727704724131030539099297686371887094685146802422296858397735918514102854036"
    "19754768443031958132734693482011304211653085545320831493676067608324920106709384047261543474"
    "08257301721683776564392101064823911617215885247576023130352707715620028417753432987127581235"
    "39074213191978739083589771549597066404661620550578925994422322342444472859570416955675758542"
    "37524171241348059990731378080181338110494890466866489442558344889010082597214961471042043991"
    "98556535697531005523193544866389809548508960406603526818528245020786151024435136209123775979"
    "78521535770387775045705684361475530270683064113556748943345076587312006145811358486831521563"
    "686919762403704226016998291015625e-308";

// The same digits with the last one lowered by one: just below the halfway point.
std::string just_below(const std::string& halfway) {
  // A copy, since the same halfway constant serves other rows.
  std::string text = halfway;
  // The 'e' directly follows the digits, so the character before it is the least significant one.
  const std::size_t last = text.find('e') - 1;
  // Does not borrow, so the last digit must not be 0. Both constants passed here end in 5, which
  // becomes 4.
  --text[last];
  return text;
}

// The same digits followed by `zeros` zeros and a 1: just above the halfway point.
std::string just_above(const std::string& halfway, std::size_t zeros) {
  // The new digits go in before the exponent. They lie after the decimal point, so they extend the
  // number without shifting the digits already there.
  const std::size_t e = halfway.find('e');
  return halfway.substr(0, e) + std::string(zeros, '0') + "1" + halfway.substr(e);
}

// The lowered inputs differ from the exact ties only in digit 768. With 100 zeros the deciding 1
// is digit 869, so a reader that stores fewer digits must still remember that a non-zero one
// followed. At the lower tie, the exact and lowered inputs give the same double, and only the
// raised ones move up.
TEST(ReaderRounding, LongestHalfwayPointsNeedAllTheirDigits) {
  // Three neighbouring doubles, each 2^-1074 apart, so an error of one unit in the last place
  // shows as one of the others.
  const double least_normal = 0x1p-1022, largest_subnormal = 0x0.fffffffffffffp-1022,
               below_largest_subnormal = 0x0.ffffffffffffep-1022;
  check_table({
      {halfway_below_least_normal, {number(least_normal)}},
      {just_below(halfway_below_least_normal), {number(largest_subnormal)}},
      {just_above(halfway_below_least_normal, 0), {number(least_normal)}},
      {just_above(halfway_below_least_normal, 100), {number(least_normal)}},
      {halfway_below_largest_subnormal, {number(below_largest_subnormal)}},
      {just_below(halfway_below_largest_subnormal), {number(below_largest_subnormal)}},
      {just_above(halfway_below_largest_subnormal, 0), {number(largest_subnormal)}},
      {just_above(halfway_below_largest_subnormal, 100), {number(largest_subnormal)}},
  });
}

// 9007199254740993 is 2^53 + 1, midway between 2^53 and 2^53 + 2, and goes to the even 2^53. Ten
// thousand zeros after a tie leave it a tie; a single 1 after them breaks it. The last row is
// 5.555…e-321, about 1124.46 times the least subnormal, hence 1124, or 0x464.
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

// Exponents too long for a 64-bit integer must still act as huge with the right sign, while
// leading zeros add nothing: the first row is 1e1. A zero significand stays zero under any
// exponent. In the rows with 1,000 zeros, the digit count and the exponent cancel to exactly 1, so
// neither may be cut off before they are combined.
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

// The fault shows only at the x, after 5,000 digits have been taken as a number. The rejected text
// must still begin with the first of them, and the rest of the line must be gone before the 2 is
// read.
TEST(ReaderBounds, RejectedTextIsCutEvenWhenTheNumberWasLong) {
  const std::string digits(5000, '7');
  expect_outcomes(digits + "e+x\n2", {rejected(std::string(40, '7')), number(2)});
}

// Each byte is escaped by itself, as \x and two upper-case hex digits, so a two-byte UTF-8
// character becomes two escapes. The row with a zero byte gives its length, because a plain
// literal would end at that byte.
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
  // Returning end-of-file here would look like an ordinary end of input; the exception is what
  // makes it a fault.
  int_type underflow() override { throw std::ios_base::failure("read failed"); }
};

// The second call checks that the fault persists and does not turn into an end of input once the
// stream is in a failed state.
TEST(ReaderFaults, AFailingReadIsAnInputErrorNotAnEnd) {
  FailingBuffer buffer;
  std::istream in(&buffer);
  EXPECT_EQ(read_argument(in).status, ReadStatus::input_error);
  EXPECT_EQ(read_argument(in).status, ReadStatus::input_error);

  // The contrast: an empty but readable stream is a normal end.
  std::istringstream ended("");
  EXPECT_EQ(read_argument(ended).status, ReadStatus::end_of_input);
}

// The loop must stop at the fault instead of prompting again. err is compared whole, so a repeated
// message would fail.
TEST(ReaderFaults, AFailingLoopSaysSoOnce) {
  FailingBuffer buffer;
  std::istream in(&buffer);
  std::ostringstream out, err;
  run_console_loop(in, out, err);
  // The expected tail is 14 characters long: the last prompt on a line of its own, then the
  // newline that ends it.
  EXPECT_EQ(out.str().substr(out.str().size() - 14), "\nArgument x: \n");
  EXPECT_EQ(err.str(), "dawson: cannot read standard input\n");
}

}  // namespace
