// SPDX-License-Identifier: MIT
// The report's text: numbers in general notation and the seven lines for an argument.
#include <dawson/report.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <charconv>
#include <cstdio>
#include <ostream>
#include <sstream>
#include <version>

// Where the standard library has no floating-point to_chars (Emscripten's libc++), the C
// library's printf writes: %g is the general notation, and long double there (IEEE quad) holds
// every Extended value exactly, subnormals included. Elsewhere the software Extended's exact
// writer writes.
#if defined(__cpp_lib_to_chars)
#define DAWSON_HAS_FLOAT_TO_CHARS 1
#else
#define DAWSON_HAS_FLOAT_TO_CHARS 0
#if !DAWSON_EXTENDED_IS_SOFT
#error "no floating-point to_chars, and no software Extended to write with"
#endif
#endif
#if !DAWSON_HAS_FLOAT_TO_CHARS && LDBL_MANT_DIG >= 64 && LDBL_MAX_EXP >= 16384 && \
    LDBL_MIN_EXP - LDBL_MANT_DIG <= -16445
#define DAWSON_PRINTF_WRITES 1
#else
#define DAWSON_PRINTF_WRITES 0
#endif

namespace dawson_integral {
namespace {

constexpr const char* reference_label = "F(x) = ";
constexpr const char* approximations_heading = "Approximations:";

#if DAWSON_HAS_FLOAT_TO_CHARS
template <typename Float>
std::string general_text(Float v, int significant_digits) {
  if (v == 0) return "0";
  // Room for up to 100 digits, a sign, a point and a five-digit exponent.
  std::array<char, 128> text{};
  const auto result =
      std::to_chars(text.data(), text.data() + text.size(), v, std::chars_format::general,
                    std::clamp(significant_digits, 1, 100));
  return {text.data(), result.ptr};
}
#elif DAWSON_PRINTF_WRITES
std::string general_text(long double v, int significant_digits) {
  if (v == 0) return "0";
  std::array<char, 128> text{};
  const int length =
      std::snprintf(text.data(), text.size(), "%.*Lg", std::clamp(significant_digits, 1, 100), v);
  return {text.data(), static_cast<std::size_t>(std::max(length, 0))};
}
#endif

}  // namespace

std::string format_general(Extended v, int significant_digits) {
#if DAWSON_PRINTF_WRITES
  return general_text(to_long_double(v), significant_digits);  // exact
#elif DAWSON_EXTENDED_IS_SOFT
  return to_general_text(v, significant_digits);
#else
  return general_text(v, significant_digits);
#endif
}

// The same text as for the widened value, by the faster conversion for doubles.
std::string format_general(double v, int significant_digits) {
#if DAWSON_HAS_FLOAT_TO_CHARS
  return general_text(v, significant_digits);
#elif DAWSON_PRINTF_WRITES
  return general_text(static_cast<long double>(v), significant_digits);  // exact widening
#else
  return format_general(static_cast<Extended>(v), significant_digits);  // exact widening
#endif
}

void write_report(std::ostream& out, Extended x) {
  out.precision(reference_digits);
  const Extended reference = dawson_cf(x);
  out << reference_label << format_general(reference, static_cast<int>(out.precision()))
      << std::endl;

  out.precision(approximation_digits);
  out << approximations_heading << std::endl;
  for (const Approximation& approximation : approximations) {
    const double value = approximation.evaluate(static_cast<double>(x));
    out << approximation.label << format_general(value, static_cast<int>(out.precision()))
        << std::endl;
  }
}

std::string report(Extended x) {
  std::ostringstream out;
  write_report(out, x);
  return out.str();
}

}  // namespace dawson_integral
