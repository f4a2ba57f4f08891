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
// The two paths compute in doubles and integers (no x87 instruction) under round-to-nearest
// without flush-to-zero, with every trap masked; the flags they raise on their way (an
// exponential that overflows where its part is not needed, say) are dropped, and those the result
// calls for raised, as C's functions raise theirs. Where the caller's MXCSR already holds those
// controls, nothing is written but the flags, and only where the paths' differ from the result's
// (guarded); elsewhere the controls are set for the paths, the caller's are loaded back, and the
// result's flags are raised by operations under them.
#include <dawson/dawson.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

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

// Where the double unit is SSE, the caller's MXCSR is read and, where it holds the standard
// controls, left as it is (see guarded).
#if (DAWSON_FP_X86 && defined(__SSE2_MATH__)) || (DAWSON_FP_MSVC && defined(_M_X64))
#define DAWSON_MXCSR_ROUTE 1
#endif

// The flags a result calls for, as MXCSR's bits: precision (inexact), underflow, overflow,
// invalid.
enum Flags : unsigned {
  kNone = 0,
  kInexact = 0x20,
  kUnderflow = 0x10,
  kOverflow = 0x08,
  kInvalid = 0x01
};

struct Result {
  ComplexParts parts;
  unsigned flags;
};

constexpr double kQuietNaN = std::numeric_limits<double>::quiet_NaN();

// What one part rounded to Real raises besides inexact: underflow where it is subnormal or
// rounded to zero (the exact zeros are not passed here), overflow where it is infinite. The least
// normal magnitude a constant, not ldexp's call.
template <typename Real>
inline unsigned part_flags(double part) {
  constexpr auto least_normal = static_cast<double>(std::numeric_limits<Real>::min());
  if (std::isinf(part)) return kOverflow;
  return std::fabs(part) < least_normal ? kUnderflow : kNone;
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
DAWSON_NOINLINE void raise_each_flag(unsigned flags) {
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

// As raise_each_flag, with the common inexact alone in line.
inline void raise_flags(unsigned flags) {
#if !DAWSON_FP_NONE
  if (fp_environment::likely(flags == kInexact)) {
    double one = 1.0;
    fp_environment::full_barrier(one);
    double s = one + 0x1p-60;
    fp_environment::full_barrier(s);
    return;
  }
#endif
  if (flags != kNone) raise_each_flag(flags);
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
Result real_axis(double x, double y) {
  const double re = static_cast<double>(dawson(static_cast<Real>(x)));
  const double rising = std::fabs(x) <= kLastRising ? 1.0 : -1.0;
  const double im = std::copysign(0.0, rising * std::copysign(1.0, y));
  if (x == 0) return {{re, im}, kNone};  // F(0) = 0 exactly
  return {{re, im}, std::isinf(x) ? kNone : kInexact | part_flags<Real>(re)};
}

// The bits of v as a To (the WebAssembly build's C++ library has no bit cast).
template <typename To, typename From>
inline To bits_as(From v) {
  static_assert(sizeof(To) == sizeof(From));
  To to;
  std::memcpy(&to, &v, sizeof to);
  return to;
}

// v == 0 by its bits: a comparison would take a subnormal for zero under a caller's
// denormals-are-zero.
template <typename Real>
inline bool is_zero(Real v) {
  using Bits = std::conditional_t<sizeof(Real) == 8, std::uint64_t, std::uint32_t>;
  return static_cast<Bits>(bits_as<Bits>(v) << 1) == 0;
}

// F(z) for z = x + iy with a part infinite or NaN, under the caller's controls: zeros and signs
// told by the bits (a subnormal is no zero, whatever the caller's denormals-are-zero); the NaN
// quietened by an addition, invalid only where it is signalling, as C's functions do.
template <typename Real>
Result not_finite(Real x, Real y) {
  const bool x_nan = std::isnan(x);
  const bool y_nan = std::isnan(y);
  if (x_nan || y_nan) {
    const auto nan = static_cast<double>(x_nan ? x + x : y + y);  // the NaN given, quiet
    // Im F is 0 all along the real axis, Re F all along the imaginary axis.
    if (is_zero(y)) return {{nan, static_cast<double>(y)}, kNone};
    if (is_zero(x)) return {{static_cast<double>(x), nan}, kNone};
    return {{nan, nan}, kNone};
  }
  if (std::isinf(x) && !std::isinf(y)) {  // F → 1/(2z) → 0; on the real axis too
    return {{std::signbit(x) ? -0.0 : 0.0, std::signbit(y) ? 0.0 : -0.0}, kNone};
  }
  if (is_zero(x)) return {{static_cast<double>(x), static_cast<double>(y)}, kNone};  // F(iy) → ±i∞
  return {{kQuietNaN, kQuietNaN}, kInvalid};  // no limit: the modulus grows, the phase turns
}

// v·sign(s), by the sign bit alone: no branch on the argument's sign (a random one in most
// callers' data), no operation that could raise a flag.
inline double times_sign(double v, double s) {
  constexpr std::uint64_t kSign = std::uint64_t{1} << 63;
  return bits_as<double>(bits_as<std::uint64_t>(v) ^ (bits_as<std::uint64_t>(s) & kSign));
}

template <typename Real>
Result finite_off_axis(double x, double y, Format format) {
  const ComplexParts q = first_quadrant(std::fabs(x), std::fabs(y), format);
  const ComplexParts p{times_sign(q.re, x), times_sign(q.im, y)};
  unsigned flags = kInexact | part_flags<Real>(p.im);
  if (x != 0) flags |= part_flags<Real>(p.re);  // at x = 0, Re F = 0 exactly
  return {p, flags};
}

// F(x + iy) in Real, and the flags it calls for.
template <typename Real>
struct Evaluated {
  std::complex<Real> value;
  unsigned flags;
};

// F(x + iy) with x + iy finite; the paths' flags as they come. The parts are widened here and
// the result narrowed, under the controls the paths run under: a caller's denormals-are-zero
// would turn a subnormal float argument into zero, its flush-to-zero a subnormal float result.
template <typename Real>
Evaluated<Real> evaluate(Real x_part, Real y_part, Format format) {
  const auto x = static_cast<double>(x_part);
  const auto y = static_cast<double>(y_part);
  const Result r =
      fp_environment::likely(y != 0) ? finite_off_axis<Real>(x, y, format) : real_axis<Real>(x, y);
  return {{static_cast<Real>(r.parts.re), static_cast<Real>(r.parts.im)}, r.flags};
}

// evaluate under the standard controls, the paths' flags dropped and the result's raised by
// operations under the caller's own: any rounding mode, flush-to-zero, traps.
template <typename Real>
DAWSON_NOINLINE std::complex<Real> by_standard_controls(Real x, Real y, Format format) {
  const Evaluated<Real> r = quietly(evaluate<Real>, x, y, format);
  raise_flags(r.flags);
  return r.value;
}

#if DAWSON_MXCSR_ROUTE
inline std::uint32_t read_mxcsr() {
#if DAWSON_FP_X86
  std::uint32_t m = 0;
  __asm__ __volatile__("stmxcsr %0" : "=m"(m) : : "memory");
  return m;
#else
  return _mm_getcsr();
#endif
}
inline void write_mxcsr(std::uint32_t m) {
#if DAWSON_FP_X86
  __asm__ __volatile__("ldmxcsr %0" : : "m"(m) : "memory");
#else
  _mm_setcsr(m);
#endif
}
#endif

// evaluate as a C function that raises the result's flags would: the caller's controls kept, its
// flags its own and those the result calls for, nothing else.
//
// Most callers hold MXCSR's standard controls (round to nearest, no flush-to-zero, no
// denormals-are-zero, every trap masked), whatever their sticky flags: there the paths run under
// the MXCSR found, with no write. Let that be c | f0, c the controls and f0 the caller's flags,
// R the result's flags (as MXCSR bits) and P those the paths raise on their way (an exponential
// that overflows where its part is not needed, an underflowing product, a denormal operand).
// With every trap masked no operation traps, each sets sticky bits alone, and nothing on the way
// writes MXCSR (the real function, on the real axis, finds it standard): afterwards MXCSR holds
// c | f0 | P. Where that differs from c | f0 | R, c | f0 | R is written. Either way MXCSR
// ends as c | f0 | R. A C function raising R by operations under the caller's masked traps ends
// there too: an operation with its trap masked sets its flag's sticky bit and nothing else (its
// inexact as well where it overflows or underflows, and R holds inexact with those), and setting
// a masked flag's bit is what raising it is. The barriers hold the order: the first read before
// any operation of the paths, the result (in Real) in memory before the second read, no
// operation after it. Before the first read only dawson_complex's comparisons of finite
// arguments, which raise at most x86's denormal-operand flag, for a subnormal argument: the
// caller's then, as any function's use of that argument raises it. Other controls (another
// rounding, flush-to-zero, denormals-are-zero, a trap unmasked), the other targets and 32-bit x86
// without SSE arithmetic: by_standard_controls.
template <typename Real>
inline std::complex<Real> guarded(Real x, Real y, Format format) {
#if DAWSON_MXCSR_ROUTE
  constexpr std::uint32_t kStandard = 0x1F80u;  // every mask set, to nearest, no FTZ, no DAZ
  const std::uint32_t found = read_mxcsr();
  if (fp_environment::likely((found & ~fp_environment::mxcsr_flags) == kStandard)) {
    fp_environment::full_barrier(x);
    fp_environment::full_barrier(y);
    Evaluated<Real> r = evaluate<Real>(x, y, format);
    fp_environment::full_barrier(r);
    const std::uint32_t wanted = found | r.flags;
    if (read_mxcsr() != wanted) write_mxcsr(wanted);
    fp_environment::full_barrier(r.value);
    return r.value;
  }
#endif
  return by_standard_controls<Real>(x, y, format);
}

// Near 0 (|x|, |y| < 1/32, each +0 or at least 2^-160: most of any argument set spread over
// many binades) the odd series meets no subnormal and raises inexact alone (detail::
// cdawson_near_zero), and so does the result: there the caller's flush-to-zero,
// denormals-are-zero and traps change nothing, and only its rounding is tested, by two additions
// that raise inexact as the series does. Reading MXCSR, on either side of so short a
// computation, would cost more than it (it waits for every operation before it). False, with f
// untouched, where the route does not apply or the series leaves a part undecided.
inline bool near_zero(double x, double y, std::complex<double>& f) {
#if DAWSON_MXCSR_ROUTE && DAWSON_ROUNDING_BY_ADDITIONS
  constexpr double kEdge = 0x1p-5;
  constexpr double kLeast = 0x1p-160;
  const double ax = std::fabs(x);
  const double ay = std::fabs(y);
  // A subnormal part fails `>= kLeast` under denormals-are-zero too, and is_zero reads bits.
  if (!(ax < kEdge && ay < kEdge && ay >= kLeast && (ax >= kLeast || is_zero(x)))) return false;
  if (!fp_environment::rounds_to_nearest()) return false;
  ComplexParts q{};
  if (!detail::cdawson_near_zero(ax, ay, q)) return false;
  f = {times_sign(q.re, x), times_sign(q.im, y)};
  return true;
#else
  (void)x;
  (void)y;
  (void)f;
  return false;
#endif
}

// The parts are classified by operations that meet neither the caller's denormals-are-zero (a
// comparison with infinity) nor its flush-to-zero (none makes a subnormal).
template <typename Real>
std::complex<Real> dawson_complex(std::complex<Real> z, Format format) {
  const Real x = z.real();
  const Real y = z.imag();
  if (fp_environment::likely(std::isfinite(x) && std::isfinite(y))) {
    if constexpr (std::is_same_v<Real, double>) {
      std::complex<double> f;
      if (near_zero(x, y, f)) return f;
    }
    return guarded<Real>(x, y, format);
  }
  const Result r = not_finite(x, y);
  raise_flags(r.flags);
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
