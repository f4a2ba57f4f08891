// SPDX-License-Identifier: MIT
// Checks that what the program wrote is only what it may write: on standard output the banner,
// prompts, well-formed reports and the final line end; on standard error whole message lines of
// printable ASCII.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace output_check {

inline const std::string banner =
    "\nDawson integral brought to you by courtesy of"
    "\nQuorvane, https://quorvane.example"
    "\nSee https://doi.org/10.1090/S0025-5718-1974-0371020-3\n"
    "\nFirst line reports the exact Dawson integral value,\ncomputed via McCabe's continued "
    "fraction algorithm\nand precise to the full 17 digits shown\n"
    "\nThe following lines (shown with 6 significant digits)\nare the rational aproximations to "
    "various orders,\nstarting with the best one (max 10 ppm rel.error)\n";
inline const std::string prompt = "\nArgument x: ";

struct Report {
  std::string reference;         // the text after "F(x) = "
  std::string approximation[6];  // [5] … [1], the texts after "F5(x)= " … "F1(x)= "
};

// A number as the writer writes it: "0", "inf", "nan" with an optional "-" (not on "0"), or
// digits with at most one point and an exponent "e±dd…", at most `digits` significant digits.
inline bool well_formed_number(std::string_view v, int digits) {
  if (v == "0" || v == "inf" || v == "-inf" || v == "nan" || v == "-nan") return true;
  if (!v.empty() && v[0] == '-') v.remove_prefix(1);
  const std::size_t e = v.find('e');
  const std::string_view mantissa = v.substr(0, e);
  int significant = 0, points = 0;
  bool leading = true;
  for (const char c : mantissa) {
    if (c == '.') {
      ++points;
    } else if (c >= '0' && c <= '9') {
      if (c != '0') leading = false;
      if (!leading) ++significant;
    } else {
      return false;
    }
  }
  if (mantissa.empty() || points > 1 || significant == 0 || significant > digits) return false;
  if (mantissa.front() == '.' || mantissa.back() == '.') return false;
  if (e != std::string_view::npos) {
    const std::string_view exponent = v.substr(e + 1);
    if (exponent.size() < 3 || (exponent[0] != '+' && exponent[0] != '-')) return false;
    for (const char c : exponent.substr(1))
      if (c < '0' || c > '9') return false;
  }
  return true;
}

// Takes "label value\n" off the front of `rest`; false if it is not there or not well formed.
inline bool take_line(std::string_view& rest, std::string_view label, int digits,
                      std::string* value) {
  if (rest.substr(0, label.size()) != label) return false;
  const std::size_t end = rest.find('\n');
  if (end == std::string_view::npos) return false;
  const std::string_view v = rest.substr(label.size(), end - label.size());
  if (!well_formed_number(v, digits)) return false;
  if (value) *value = std::string(v);
  rest.remove_prefix(end + 1);
  return true;
}

// "" when `out` is well formed; otherwise where it goes wrong. The reports found are appended.
inline std::string check_stdout(std::string_view out, std::vector<Report>* reports = nullptr,
                                bool ended = true) {
  if (out.substr(0, banner.size()) != banner) return "no banner at the start";
  std::string_view rest = out.substr(banner.size());
  while (!rest.empty()) {
    if (rest.substr(0, prompt.size()) != prompt)
      return "expected a prompt at: " + std::string(rest.substr(0, 40));
    rest.remove_prefix(prompt.size());
    if (rest.empty() && !ended) return "";
    if (rest == "\n") return ended ? "" : "line end before the input ended";
    if (rest.substr(0, 7) == "F(x) = ") {
      Report r;
      bool ok = take_line(rest, "F(x) = ", 17, &r.reference);
      if (ok && rest.substr(0, 16) == "Approximations:\n") {
        rest.remove_prefix(16);
      } else {
        ok = false;
      }
      for (int n = 5; ok && n >= 1; --n) {
        const std::string label = "F" + std::to_string(n) + "(x)= ";
        ok = take_line(rest, label, 6, &r.approximation[n]);
      }
      if (!ok) return "malformed report at: " + std::string(rest.substr(0, 60));
      if (reports) reports->push_back(r);
    }
  }
  return ended ? "no final line end" : "";
}

// "" when every line of `err` is one of the program's messages in printable ASCII.
inline std::string check_stderr(std::string_view err, std::size_t* messages = nullptr) {
  const std::string_view rejected = "dawson: not a number: \"";
  const std::string_view unreadable = "dawson: cannot read standard input";
  while (!err.empty()) {
    const std::size_t end = err.find('\n');
    if (end == std::string_view::npos) return "unterminated message";
    const std::string_view line = err.substr(0, end);
    for (const char c : line)
      if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
        return "raw byte in a message";
    const bool known = line == unreadable ||
                       (line.substr(0, rejected.size()) == rejected && line.back() == '"' &&
                        line.size() > rejected.size() && line.size() <= rejected.size() + 161);
    if (!known) return "unknown message: " + std::string(line.substr(0, 80));
    if (messages) ++*messages;
    err.remove_prefix(end + 1);
  }
  return "";
}

// The decimal exponent of the first significant digit of a number as the writer writes it
// ("1e-255": −255, "0.00123": −3, "123.4": 2).
inline int printed_exponent(std::string_view text) {
  if (!text.empty() && text[0] == '-') text.remove_prefix(1);
  const std::size_t e = text.find('e');
  if (e != std::string_view::npos) return std::atoi(std::string(text.substr(e + 1)).c_str());
  if (text.substr(0, 2) == "0.") {
    const std::size_t first = text.find_first_not_of('0', 2);
    return -static_cast<int>(first == std::string_view::npos ? 1 : first - 1);
  }
  return static_cast<int>(text.find('.') == std::string_view::npos ? text.size() : text.find('.')) -
         1;
}

// "" when `text`, read back, lies within half a unit of its last significant digit (and the
// rounding of the read-back itself) of `value`. The unit comes from the printed exponent or from
// the value's own, whichever is larger: a value just below a power of ten prints with the next
// exponent, and log10 of a value just above one may come out a little low.
inline std::string reads_back(const std::string& text, long double value, int digits) {
  if (text == "0") return value == 0 ? "" : "zero printed for a non-zero value: " + text;
  if (std::isinf(value) || std::isnan(value)) return "";
  const long double printed = std::strtold(text.c_str(), nullptr);
  const long double magnitude = std::fabs(value);
  const int exponent =
      std::max(printed_exponent(text), static_cast<int>(std::floor(std::log10(magnitude))));
  const long double half_unit = 0.5L * std::pow(10.0L, exponent - (digits - 1));
  const long double slack = 4 * std::fabs(std::nextafter(magnitude, INFINITY) - magnitude);
  if (std::fabs(printed - value) > half_unit * 1.0001L + slack)
    return "value does not read back: " + text;
  return "";
}

}  // namespace output_check
