// SPDX-License-Identifier: MIT
// Dawson's integral of a complex argument, each part correctly rounded: the public functions.
//
// Every finite argument off the real axis goes to the first quadrant by the exact symmetries
// F(−z) = −F(z) and F(conj z) = conj F(z): with a + ib = F(|x| + i|y|),
//   F(x + iy) = sign(x)·a + i·sign(y)·b,
// the signs those of x and y, zeros included (a and b keep their own: Im F(1 + i) < 0), so that
// both symmetries hold bit for bit. There the
// fast path decides both roundings, or the accurate path does (complex_core.h). On the real axis
// F is the real function and Im F a signed zero.
//
// The two paths compute in doubles and integers under round-to-nearest without flush-to-zero,
// with every trap masked; the flags they raise on their way (an exponential that overflows where
// its part is not needed, say) are dropped, and those the result calls for are raised afterwards
// by operations under the caller's controls, as C's functions raise theirs.
#include <dawson/dawson.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>

#include "complex_core.h"
#include "fp_environment.h"

namespace dawson_integral {
namespace {

using detail::ComplexParts;
using detail::Format;

// The largest double below the point 0.92413887300459176701… where F has its maximum: from
// there on 1 − 2xF(x), which gives Im F's sign beside the real axis, is negative. No float lies
// between the two either.
constexpr double kLastRising = 0x1.d928baf908b6bp-1;

// The flags a result calls for.
enum Flags : unsigned { kNone = 0, kInexact = 1, kUnderflow = 2, kOverflow = 4, kInvalid = 8 };

struct Result {
  ComplexParts parts;
  unsigned flags;
};

constexpr double kQuietNaN = std::numeric_limits<double>::quiet_NaN();

// The least normal magnitude of a format: 2^(least exponent + digits − 1).
inline double least_normal(Format f) { return std::ldexp(1.0, f.least_exponent + f.digits - 1); }

// What one rounded part raises besides inexact: underflow where it is subnormal or rounded to
// zero (the exact zeros are not passed here), overflow where it is infinite.
inline unsigned part_flags(double part, Format f) {
  if (std::isinf(part)) return kOverflow;
  return std::fabs(part) < least_normal(f) ? kUnderflow : kNone;
}

// f(args...) under round-to-nearest without flush-to-zero, every trap masked, and with the flags
// it raises dropped: the caller's controls and flags are as they were afterwards.
template <typename F, typename... Args>
auto quietly(F&& f, Args... args) -> decltype(f(args...)) {
  using namespace fp_environment;
#if DAWSON_FP_NONE
  return f(args...);
#elif DAWSON_FP_X86 || DAWSON_FP_MSVC
  constexpr std::uint32_t kAllMasks = 0x1F80u;
  const auto found = read_controls<sse_unit>();
  auto quiet = found;
#if DAWSON_FP_X86
  quiet.mxcsr = (found.mxcsr & ~(mxcsr_nonstandard | mxcsr_flags)) | kAllMasks;
#else
  quiet = (found & ~(mxcsr_nonstandard | mxcsr_flags)) | kAllMasks;
#endif
  write_controls<sse_unit>(quiet);
  (full_barrier(args), ...);
  auto result = f(args...);
  full_barrier(result);
  write_controls<sse_unit>(found);
  return result;
#else
  // The C library's default environment: round to nearest, traps masked, no flush to zero.
  std::fenv_t found;
  std::fegetenv(&found);
  std::fesetenv(FE_DFL_ENV);
  (full_barrier(args), ...);
  auto result = f(args...);
  full_barrier(result);
  std::fesetenv(&found);
  return result;
#endif
}

// Raises `flags` by operations, under the caller's controls.
DAWSON_NOINLINE void raise_flags(unsigned flags) {
#if DAWSON_FP_NONE
  (void)flags;
#else
  using fp_environment::full_barrier;
  if ((flags & kInvalid) != 0) {
    double zero = 0.0;
    full_barrier(zero);
    double q = zero / zero;
    full_barrier(q);
  }
  if ((flags & kOverflow) != 0) {
    double big = 0x1p1023;
    full_barrier(big);
    double p = big * 2.0;
    full_barrier(p);
  }
  if ((flags & kUnderflow) != 0) {
    double tiny = 0x1p-1022;
    full_barrier(tiny);
    double p = tiny * 0x1p-60;
    full_barrier(p);
  }
  if ((flags & kInexact) != 0) {
    double one = 1.0;
    full_barrier(one);
    double s = one + 0x1p-60;
    full_barrier(s);
  }
#endif
}

// F(x + iy) for x >= 0, y > 0, both finite.
inline ComplexParts first_quadrant(double x, double y, Format format) {
  ComplexParts p{};
  if (fp_environment::likely(detail::cdawson_fast(x, y, format, p))) return p;
  return detail::cdawson_accurate(x, y, format);
}

// F on the real axis: the real function, and a zero whose sign is that of ∂Im F/∂y = 1 − 2xF(x)
// times the sign of y.
template <typename Real>
Result real_axis(double x, double y, Format format) {
  const double re = static_cast<double>(dawson(static_cast<Real>(x)));
  const double rising = std::fabs(x) <= kLastRising ? 1.0 : -1.0;
  const double im = std::copysign(0.0, rising * std::copysign(1.0, y));
  if (x == 0) return {{re, im}, kNone};  // F(0) = 0 exactly
  return {{re, im}, std::isinf(x) ? kNone : kInexact | part_flags(re, format)};
}

// F(z) for z = x + iy with a part infinite or NaN (x not finite where y = 0).
Result not_finite(double x, double y) {
  const bool x_nan = std::isnan(x);
  const bool y_nan = std::isnan(y);
  if (x_nan || y_nan) {
    const double nan = x_nan ? x + x : y + y;  // the NaN given, quiet
    if (y == 0) return {{nan, y}, kNone};      // Im F is 0 all along the real axis
    if (x == 0) return {{x, nan}, kNone};      // Re F is 0 all along the imaginary axis
    return {{nan, nan}, kNone};
  }
  if (std::isinf(x) && !std::isinf(y)) {  // F → 1/(2z) → 0
    return {{std::copysign(0.0, x), std::copysign(0.0, -y)}, kNone};
  }
  if (x == 0) return {{x, y}, kNone};         // F(iy) = i·e^{y²}∫₀ʸe^{−t²}dt → ±i∞
  return {{kQuietNaN, kQuietNaN}, kInvalid};  // no limit: the modulus grows, the phase turns
}

Result finite_off_axis(double x, double y, Format format) {
  const ComplexParts q =
      quietly([](double a, double b, Format f) { return first_quadrant(a, b, f); }, std::fabs(x),
              std::fabs(y), format);
  const ComplexParts p{std::signbit(x) ? -q.re : q.re, std::signbit(y) ? -q.im : q.im};
  unsigned flags = kInexact | part_flags(p.im, format);
  if (x != 0) flags |= part_flags(p.re, format);  // at x = 0, Re F = 0 exactly
  return {p, flags};
}

template <typename Real>
Result evaluate(double x, double y, Format format) {
  if (y == 0 && !std::isnan(x)) return quietly(real_axis<Real>, x, y, format);
  if (!std::isfinite(x) || !std::isfinite(y)) return not_finite(x, y);
  return finite_off_axis(x, y, format);
}

template <typename Real>
std::complex<Real> dawson_complex(std::complex<Real> z, Format format) {
  const Result r =
      evaluate<Real>(static_cast<double>(z.real()), static_cast<double>(z.imag()), format);
  if (r.flags != kNone) raise_flags(r.flags);
  return {static_cast<Real>(r.parts.re), static_cast<Real>(r.parts.im)};
}

}  // namespace

std::complex<double> dawson(std::complex<double> z) {
  return dawson_complex(z, detail::kDoubleFormat);
}

std::complex<float> dawson(std::complex<float> z) {
  return dawson_complex(z, detail::kFloatFormat);
}

}  // namespace dawson_integral
