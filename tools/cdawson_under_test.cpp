// SPDX-License-Identifier: MIT
// The checker's function under test (cdawson_under_test.h).
#include "cdawson_under_test.h"

#include <cmath>

#ifdef DAWSON_CHECK_CORE
#include <dawson/dawson.h>

#include <complex>
#else
extern "C" void cerf_cdawson_parts(double x, double y, double* re, double* im);
#endif

namespace dawson_integral::reference {
namespace {

#ifdef DAWSON_CHECK_CORE

bool covers(double x, double y) { return std::isfinite(x) && std::isfinite(y); }

// The public functions, as a caller has them: the binary32 rows' arguments are floats.
ComplexParts evaluate(double x, double y, Format format) {
  if (format.digits == 24) {
    const std::complex<float> f =
        dawson(std::complex<float>(static_cast<float>(x), static_cast<float>(y)));
    return {static_cast<double>(f.real()), static_cast<double>(f.imag())};
  }
  const std::complex<double> f = dawson(std::complex<double>(x, y));
  return {f.real(), f.imag()};
}

constexpr const char* kName = "the library's dawson(std::complex<double>) and dawson(std::complex<float>)";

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
