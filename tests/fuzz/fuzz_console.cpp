// SPDX-License-Identifier: MIT
// libFuzzer target: the reader and the whole loop on arbitrary bytes, checking what comes out.
// - every number the reader accepts is the longest prefix of the grammar at that place and has
//   the value the C library's correctly rounded strtod gives for the same characters;
// - a rejection shows the start of the rest of its line, and the line is consumed;
// - the loop writes only the banner, prompts and well-formed reports on standard output and only
//   whole printable message lines on standard error, one report per number, one message per
//   rejection, and every printed value reads back to within half a unit of its last digit.
#include <dawson/dawson.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "../output_check.h"
#include "console.h"

using namespace dawson_integral;

namespace {

bool space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool digit(char c) { return c >= '0' && c <= '9'; }

// The grammar as a plain scan: the length of the number that starts s, or 0 if none does.
std::size_t grammar_length(const std::string& s, std::size_t i) {
  const std::size_t start = i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < s.size() && digit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && digit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    if (j >= s.size() || !digit(s[j])) return 0;
    while (j < s.size() && digit(s[j])) ++j;
    i = j;
  }
  return i - start;
}

[[noreturn]] void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "FUZZ CHECK FAILED: %s: %s\n", what, detail.c_str());
  std::abort();
}

void check_reads_back(const std::string& text, long double value, int digits) {
  const std::string problem = output_check::reads_back(text, value, digits);
  if (!problem.empty()) fail("printed value", problem);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);

  // The reader, token by token.
  std::vector<double> numbers;
  std::size_t rejections = 0;
  std::istringstream in(input);
  std::size_t position = 0;
  for (;;) {
    const Reading r = read_argument(in);
    const std::streamoff at = in.tellg();
    const std::size_t after = at < 0 ? input.size() : static_cast<std::size_t>(at);
    std::size_t start = position;
    while (start < after && space(input[start])) ++start;
    if (r.status == ReadStatus::end_of_input) {
      if (start != input.size()) fail("end of input before the end", std::to_string(start));
      break;
    }
    if (r.status == ReadStatus::input_error) fail("input error on a string", "");
    if (r.status == ReadStatus::number) {
      const std::string token = input.substr(start, after - start);
      if (grammar_length(input, start) != token.size()) fail("not the longest number", token);
      const double expected = std::strtod(token.c_str(), nullptr);
      if (std::memcmp(&expected, &r.value, sizeof expected) != 0) fail("wrong value", token);
      numbers.push_back(r.value);
    } else {
      ++rejections;
      if (grammar_length(input, start) != 0) fail("a number was rejected", input.substr(start, 40));
      const std::size_t line_end = input.find_first_of("\r\n", start);
      const std::size_t expected_after =
          line_end == std::string::npos ? input.size() : line_end + 1;
      if (after != expected_after) fail("rest of line not consumed", input.substr(start, 40));
      const std::size_t shown = std::min<std::size_t>(
          rejected_text_limit, (line_end == std::string::npos ? input.size() : line_end) - start);
      if (r.rejected != input.substr(start, shown)) fail("wrong rejected text", r.rejected);
    }
    position = after;
  }

  // The whole loop on the same bytes.
  std::istringstream loop_in(input);
  std::ostringstream out, err;
  run_console_loop(loop_in, out, err);
  std::vector<output_check::Report> reports;
  std::size_t messages = 0;
  const std::string out_problem = output_check::check_stdout(out.str(), &reports);
  if (!out_problem.empty()) fail("standard output", out_problem);
  const std::string err_problem = output_check::check_stderr(err.str(), &messages);
  if (!err_problem.empty()) fail("standard error", err_problem);
  if (reports.size() != numbers.size()) fail("reports and numbers differ in count", "");
  if (messages != rejections) fail("messages and rejections differ in count", "");

  double (*const approximation[6])(double) = {nullptr,   dawson_f1, dawson_f2,
                                              dawson_f3, dawson_f4, dawson_f5};
  for (std::size_t i = 0; i < reports.size(); ++i) {
    check_reads_back(reports[i].reference, dawson_cf(static_cast<Extended>(numbers[i])), 17);
    for (int n = 1; n <= 5; ++n)
      check_reads_back(reports[i].approximation[n],
                       static_cast<long double>(approximation[n](numbers[i])), 6);
  }
  return 0;
}
