// SPDX-License-Identifier: MIT
// The C interface: the evaluators under C names, and the console's report into a caller's buffer.
// No exception leaves a function here.
#include <dawson/dawson.h>
#include <dawson/dawson_c.h>
#include <dawson/report.h>

#include <cfloat>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "fp_environment.h"

using namespace dawson_integral;

// C's complex types as this C++ source can name them: GCC's and Clang's _Complex (the same
// layout as two parts in an array, passed as C passes it); for MSVC, the layout of its
// _Dcomplex and _Fcomplex.
#if defined(_MSC_VER) && !defined(__clang__)
struct CDoubleComplex {
  double _Val[2];
};
struct CFloatComplex {
  float _Val[2];
};
template <typename C, typename Real>
C to_c(std::complex<Real> v) {
  return C{{v.real(), v.imag()}};
}
template <typename Real, typename C>
std::complex<Real> from_c(C v) {
  return {v._Val[0], v._Val[1]};
}
#else
__extension__ typedef _Complex double CDoubleComplex;
__extension__ typedef _Complex float CFloatComplex;
template <typename C, typename Real>
C to_c(std::complex<Real> v) {
  C c;
  __extension__ __real__ c = v.real();
  __extension__ __imag__ c = v.imag();
  return c;
}
template <typename Real, typename C>
std::complex<Real> from_c(C v) {
  return {__extension__ __real__ v, __extension__ __imag__ v};
}
#endif

extern "C" {

#if DAWSON_EXTENDED_IS_SOFT && LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384 && \
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// The software form on an x86 build: long double holds the very bits, taken as they are.
long double dawson_integral_cf(long double x) {
  unsigned char bytes[sizeof x];
  std::memcpy(bytes, &x, sizeof x);
  std::uint64_t significand = 0;
  std::uint16_t sign_exponent = 0;
  std::memcpy(&significand, bytes, sizeof significand);
  std::memcpy(&sign_exponent, bytes + sizeof significand, sizeof sign_exponent);
  return to_long_double(dawson_cf(SoftExtended::from_bits(sign_exponent, significand)));
}
#elif DAWSON_EXTENDED_IS_SOFT
// The argument rounded to the nearest double whatever the caller's rounding mode. From
// 2^1024 − 2^970 on, the nearest is an infinity: taken by a quiet comparison, so that a huge
// argument raises no overflow (a NaN compares false and narrows quietly).
long double dawson_integral_cf(long double x) {
  const double nearest = in_standard_environment<fp_environment::long_double_units>(
      [](long double v) {
#if LDBL_MAX_EXP > DBL_MAX_EXP
        constexpr long double rounds_to_infinity = 0x1.fffffffffffff8p1023L;
        if (std::isgreaterequal(std::fabs(v), rounds_to_infinity))
          return std::signbit(v) ? -std::numeric_limits<double>::infinity()
                                 : std::numeric_limits<double>::infinity();
#endif
        return static_cast<double>(v);
      },
      x);
  return to_long_double(dawson_cf(nearest));
}
#else
long double dawson_integral_cf(long double x) { return dawson_cf(x); }
#endif

double dawson_integral_f1(double x) { return dawson_f1(x); }
double dawson_integral_f2(double x) { return dawson_f2(x); }
double dawson_integral_f3(double x) { return dawson_f3(x); }
double dawson_integral_f4(double x) { return dawson_f4(x); }
double dawson_integral_f5(double x) { return dawson_f5(x); }

double cr_dawson(double x) { return dawson(x); }
float cr_dawsonf(float x) { return dawson(x); }

DAWSON_API CDoubleComplex cr_cdawson(CDoubleComplex z) {
  return to_c<CDoubleComplex>(dawson(from_c<double>(z)));
}
DAWSON_API CFloatComplex cr_cdawsonf(CFloatComplex z) {
  return to_c<CFloatComplex>(dawson(from_c<float>(z)));
}

size_t dawson_integral_report(double x, char* buffer, size_t size) {
  std::string text;
  try {
    // The digits are written under the standard environment too: a conversion may round.
    text = in_standard_environment(
        [](double v) { return report(static_cast<Extended>(v)); },  // exact widening
        x);
  } catch (...) {  // out of memory: nothing to report
    text.clear();
  }
  if (size > 0) {
    const std::size_t kept = text.size() < size ? text.size() : size - 1;
    std::memcpy(buffer, text.data(), kept);
    buffer[kept] = '\0';
  }
  return text.size();
}

}  // extern "C"
