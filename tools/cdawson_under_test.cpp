// SPDX-License-Identifier: MIT
// The checker's function under test (cdawson_under_test.h).
#include "cdawson_under_test.h"

#include <cmath>

#ifdef DAWSON_CHECK_CORE
#include "../src/dawson/complex_core.h"
#else
extern "C" void cerf_cdawson_parts(double x, double y, double* re, double* im);
#endif

namespace dawson_integral::reference {
namespace {

#ifdef DAWSON_CHECK_CORE

bool covers(double x, double y) { return std::isfinite(x) && std::isfinite(y) && y != 0; }

// The first quadrant's result carried to the others by F(-z) = -F(z), F(conj z) = conj F(z).
ComplexParts evaluate(double x, double y, Format format) {
  ComplexParts f{0, 0};
  if (!detail::cdawson_fast(std::fabs(x), std::fabs(y), format, f)) {
    f = detail::cdawson_accurate(std::fabs(x), std::fabs(y), format);
  }
  return {std::copysign(1.0, x) * f.re, std::copysign(1.0, y) * f.im};
}

constexpr const char* kName = "the library's fast and accurate paths (complex_core.h)";

#else

bool covers(double x, double y) { return std::isfinite(x) && std::isfinite(y); }

// v rounded to binary32. Through a volatile: GCC 12 at -O2 vectorizes the two parts' conversions
// and then drops the vector's store as dead (seen here with Debian's GCC 12.2).
double to_float(double v) {
  const volatile float f = static_cast<float>(v);
  return static_cast<double>(f);
}

// libcerf has binary64 only: a binary32 part is its binary64 result rounded once more.
ComplexParts evaluate(double x, double y, Format format) {
  ComplexParts f{0, 0};
  cerf_cdawson_parts(x, y, &f.re, &f.im);
  if (format.digits == 24) {
    f.re = to_float(f.re);
    f.im = to_float(f.im);
  }
  return f;
}

constexpr const char* kName = "libcerf's cdawson";

#endif

}  // namespace

const UnderTest kUnderTest{kName, covers, evaluate};

}  // namespace dawson_integral::reference
