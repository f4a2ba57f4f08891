// SPDX-License-Identifier: MIT
#include "console.h"

#include <dawson/report.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <version>

// Where the standard library has no floating-point from_chars (Emscripten's libc++), the C
// library's correctly rounded strtod reads.
#if defined(__cpp_lib_to_chars)
#define DAWSON_HAS_FLOAT_FROM_CHARS 1
#else
#define DAWSON_HAS_FLOAT_FROM_CHARS 0
#endif

using namespace dawson_integral;

namespace {

// A halfway point between two adjacent doubles has at most 768 significant digits (those just
// below the least normal double), so the first 800 digits and a note of whether anything non-zero
// followed decide the rounding.
constexpr std::size_t kept_digits_limit = 800;

// Decimal exponents are counted with saturation here: far beyond any double's range, yet so far
// below the range of long long that the digit shift and the written exponent add without overflow.
constexpr long long exponent_limit = 1'000'000'000'000'000'000;

// Leading decimal exponents beyond these are infinite or zero for certain; between them the
// standard library's correctly rounded conversion decides.
constexpr long long overflow_exponent = 310;
constexpr long long underflow_exponent = -330;

constexpr std::string_view banner =
    "\nDawson integral brought to you by courtesy of"
    "\nQuorvane, https://quorvane.example"
    "\nSee https://doi.org/10.1090/S0025-5718-1974-0371020-3\n"
    "\nFirst line reports the exact Dawson integral value,\n"
    "computed via McCabe's continued fraction algorithm\n"
    "and precise to the full 17 digits shown\n"
    "\nThe following lines (shown with 6 significant digits)\n"
    "are the rational aproximations to various orders,\n"
    "starting with the best one (max 10 ppm rel.error)\n";
constexpr std::string_view prompt = "\nArgument x: ";

bool is_space(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(int c) { return c >= '0' && c <= '9'; }

long long saturated(long long e) { return std::clamp(e, -exponent_limit, exponent_limit); }

}  // namespace

double decimal_to_double(bool negative, std::string_view digits, bool inexact, long long exponent) {
  double magnitude = 0;
  if (!digits.empty()) {
    const long long leading_exponent = exponent + static_cast<long long>(digits.size()) - 1;
    if (leading_exponent > overflow_exponent) {
      magnitude = std::numeric_limits<double>::infinity();
    } else if (leading_exponent >= underflow_exponent) {
      // A sticky 1 after the kept digits stands for everything that was dropped.
      std::string text(digits);
      if (inexact) text += '1';
      text += 'e';
      text += std::to_string(inexact ? exponent - 1 : exponent);
#if DAWSON_HAS_FLOAT_FROM_CHARS
      const auto result = std::from_chars(text.data(), text.data() + text.size(), magnitude);
      if (result.ec == std::errc::result_out_of_range)
        magnitude = leading_exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
#else
      // Beyond the range strtod gives the infinity or the correctly rounded small value itself.
      magnitude = std::strtod(text.c_str(), nullptr);
#endif
    }
  }
  return negative ? -magnitude : magnitude;
}

namespace {

// Only the stream's own input functions touch the buffer: they turn a failing read (a directory,
// a closed descriptor) into the bad state instead of an exception.
Reading scan_argument(std::istream& in) {
  constexpr int end = std::char_traits<char>::eof();
  int c = in.peek();
  while (c != end && is_space(c)) {
    in.get();
    c = in.peek();
  }
  if (c == end) return {in.bad() ? ReadStatus::input_error : ReadStatus::end_of_input, 0, {}};

  std::string taken;  // the start of what was consumed, for a message
  auto take = [&] {
    if (taken.size() < rejected_text_limit) taken.push_back(static_cast<char>(c));
    in.get();
    c = in.peek();
  };
  // The rest of the line goes with the rejected text. LF, CR LF and a lone CR all end a line;
  // the LF of a CR LF pair is left to be skipped as a blank, so that nothing waits for it.
  auto reject = [&] {
    while (c != end && c != '\n' && c != '\r') take();
    if (c != end) in.get();
    return Reading{ReadStatus::not_a_number, 0, taken};
  };

  bool negative = false;
  if (c == '+' || c == '-') {
    negative = c == '-';
    take();
  }

  // value = digits × 10^exponent, leading zeros dropped, at most kept_digits_limit digits kept.
  std::string digits;
  bool inexact = false;
  bool any_digit = false;
  long long exponent = 0;
  auto take_digit = [&](bool fractional) {
    any_digit = true;
    if (digits.empty() && c == '0') {
      if (fractional) exponent = saturated(exponent - 1);
    } else if (digits.size() < kept_digits_limit) {
      digits.push_back(static_cast<char>(c));
      if (fractional) exponent = saturated(exponent - 1);
    } else {
      inexact = inexact || c != '0';
      if (!fractional) exponent = saturated(exponent + 1);
    }
    take();
  };
  while (is_digit(c)) take_digit(false);
  if (c == '.') {
    take();
    while (is_digit(c)) take_digit(true);
  }
  if (!any_digit) return reject();

  if (c == 'e' || c == 'E') {
    take();
    bool exponent_negative = false;
    if (c == '+' || c == '-') {
      exponent_negative = c == '-';
      take();
    }
    if (!is_digit(c)) return reject();
    long long written = 0;
    while (is_digit(c)) {
      written = written >= exponent_limit / 10 ? exponent_limit
                                               : std::min(written * 10 + (c - '0'), exponent_limit);
      take();
    }
    exponent = saturated(exponent + (exponent_negative ? -written : written));
  }
  return {ReadStatus::number, decimal_to_double(negative, digits, inexact, exponent), {}};
}

}  // namespace

Reading read_argument(std::istream& in) {
  // The first look delivers the tied output before any wait. Nothing is written while one
  // argument is scanned, so the look at every further character need not deliver it again.
  in.peek();
  std::ostream* const tied = in.tie(nullptr);
  const Reading reading = scan_argument(in);
  in.tie(tied);
  return reading;
}

std::string printable(std::string_view raw) {
  constexpr std::string_view hex = "0123456789ABCDEF";
  std::string shown;
  for (const char ch : raw) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte >= 0x20 && byte < 0x7F) {
      shown += ch;
    } else {
      shown += "\\x";
      shown += hex[byte >> 4];
      shown += hex[byte & 0xF];
    }
  }
  return shown;
}

Reading evaluate_next(std::istream& in, std::ostream& out, std::ostream& err) {
  const Reading reading = read_argument(in);
  if (reading.status == ReadStatus::not_a_number)
    err << "dawson: not a number: \"" << printable(reading.rejected) << "\"\n" << std::flush;
  if (reading.status == ReadStatus::number)
    write_report(out, static_cast<Extended>(reading.value));  // exact: the reader gives doubles
  return reading;
}

void run_console_loop(std::istream& in, std::ostream& out, std::ostream& err) {
  out << banner;
  for (;;) {
    out << prompt;
    const ReadStatus status = evaluate_next(in, out, err).status;
    if (status == ReadStatus::end_of_input || status == ReadStatus::input_error) {
      out << '\n' << std::flush;  // leave the shell's prompt on a fresh line
      if (status == ReadStatus::input_error)
        err << "dawson: cannot read standard input\n" << std::flush;
      return;
    }
  }
}
