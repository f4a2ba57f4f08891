// SPDX-License-Identifier: MIT
// Floating-point exceptions of every public function, C++ and C: for finite arguments of every
// range, infinities and quiet NaNs none raises invalid, division by zero or overflow, neither as a
// flag (traps disabled, the flags read after each call) nor as a trap (the three traps enabled, in
// a child process, which SIGFPE would end). The correctly rounded functions raise underflow
// exactly where their result is subnormal. Neither the traps nor the rounding change.
#include <dawson/dawson.h>
#include <dawson/dawson_c.h>
#include <gtest/gtest.h>

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "data/correctly_rounded_cases.h"
#include "extended_support.h"
#include "support/bits.h"

using namespace dawson_integral;

namespace {

#if defined(FE_INVALID) && defined(FE_DIVBYZERO) && defined(FE_OVERFLOW) && defined(FE_UNDERFLOW)
constexpr int kNeverRaised = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

const double inf = std::numeric_limits<double>::infinity();

double quiet_nan(bool negative, std::uint64_t payload) {
  return double_with_bits((negative ? std::uint64_t{1} << 63 : 0) | 0x7FF8000000000000u | payload);
}

// The arguments, each group with where it comes from; every one is also taken with its sign
// changed.
std::vector<double> arguments() {
  std::vector<double> a{
      // Zeros, subnormals and the least normal double.
      0.0, 0x1p-1074, 0x1p-1030, 0x0.fffffffffffffp-1022, 0x1p-1022,
      // Ordinary arguments, a slow stopper of the continued fraction among them.
      1e-300, 1e-10, 0.5, 1.0, 6.0, 1e10,
      // Where each order's Q, rounded to double, overflows: the last double below and the first
      // from which it does (found by exact rational arithmetic on y = x² rounded to double;
      // Q lies 1.4e-16 or more, relative, from 2^1024 − 2^970 at each, far beyond the rounding
      // of its Extended evaluation), for orders 1 to 5.
      0x1.05a4df0805f58p+256, 0x1.05a4df0805f59p+256, 0x1.09e098d8a426p+171, 0x1.09e098d8a4261p+171,
      0x1.90ecf439afa97p+128, 0x1.90ecf439afa98p+128, 0x1.2cface9ecbccfp+103, 0x1.2cface9ecbcdp+103,
      0x1.3869f32de6af3p+86, 0x1.3869f32de6af4p+86,
      // Round numbers beyond the limits of orders 5 down to 1, and where y = x² overflows.
      1e25, 1e26, 1e31, 1e32, 1e38, 1e39, 1e51, 1e52, 1e77, 1e78, 1e154, 1e155,
      // The continued fraction: 2y = 2^164 at x = 2^81, where denominators may begin to
      // overflow; arguments whose denominators overflow (the MPFR emulation, tools/emulation.cpp,
      // runs them to the hundredth convergent); the range beyond.
      0x1.fffffffffffffp+80, 0x1p+81, 3.3e24, 0x1.72518a50ebee1p+817, 0x1.6c0590e16c741p+817,
      0x1.2d50c18d0973ep+817, 1.26e246, 1e300,
      // Float's limits, and double's largest arguments, whose results are subnormal.
      0x1p-149, 0x1p-130, 0x1p-126, 0x1p+125, 0x1.000002p+125, 0x1p+126, 0x1p+127,
      static_cast<double>(FLT_MAX), 0x1p+1021, 0x1.0000000000001p+1021, 0x1p+1022, 0x1p+1023,
      std::numeric_limits<double>::max(),
      // Infinities and quiet NaNs, one with a payload.
      inf, quiet_nan(false, 0), quiet_nan(false, 0x12345)};
  const std::size_t n = a.size();
  for (std::size_t i = 0; i < n; ++i) a.push_back(-a[i]);
  return a;
}

// The float argument for a double, where float holds it (infinities and NaNs too); else the
// largest float of its sign. Quiet comparisons: this runs with traps enabled too.
float as_float(double x) {
  if (std::isgreater(std::fabs(x), static_cast<double>(FLT_MAX)))
    return std::signbit(x) ? -FLT_MAX : FLT_MAX;
  return static_cast<float>(x);
}

// Results go to memory, so that no call can be left out.
volatile long double sink_wide;
volatile double sink;
volatile float sink_float;

enum class Rounding { none, to_double, to_float };

struct Call {
  const char* name;
  void (*evaluate)(double x, float x_float);
  Rounding correctly_rounded;  // whose result is F(x) correctly rounded, to which format
};

const std::vector<Call>& calls() {
  static const std::vector<Call> list{
      {"dawson_cf", [](double x, float) { sink_wide = to_long_double(dawson_cf(x)); },
       Rounding::none},
      {"dawson_f1", [](double x, float) { sink = dawson_f1(x); }, Rounding::none},
      {"dawson_f2", [](double x, float) { sink = dawson_f2(x); }, Rounding::none},
      {"dawson_f3", [](double x, float) { sink = dawson_f3(x); }, Rounding::none},
      {"dawson_f4", [](double x, float) { sink = dawson_f4(x); }, Rounding::none},
      {"dawson_f5", [](double x, float) { sink = dawson_f5(x); }, Rounding::none},
      {"dawson(double)", [](double x, float) { sink = dawson(x); }, Rounding::to_double},
      {"dawson(float)", [](double, float x) { sink_float = dawson(x); }, Rounding::to_float},
      {"dawson_integral_cf",
       [](double x, float) { sink_wide = dawson_integral_cf(static_cast<long double>(x)); },
       Rounding::none},
      {"dawson_integral_f1", [](double x, float) { sink = dawson_integral_f1(x); }, Rounding::none},
      {"dawson_integral_f2", [](double x, float) { sink = dawson_integral_f2(x); }, Rounding::none},
      {"dawson_integral_f3", [](double x, float) { sink = dawson_integral_f3(x); }, Rounding::none},
      {"dawson_integral_f4", [](double x, float) { sink = dawson_integral_f4(x); }, Rounding::none},
      {"dawson_integral_f5", [](double x, float) { sink = dawson_integral_f5(x); }, Rounding::none},
      {"cr_dawson", [](double x, float) { sink = cr_dawson(x); }, Rounding::to_double},
      {"cr_dawsonf", [](double, float x) { sink_float = cr_dawsonf(x); }, Rounding::to_float},
      {"dawson_integral_report",
       [](double x, float) {
         char text[512];
         dawson_integral_report(x, text, sizeof text);
       },
       Rounding::none},
  };
  return list;
}

#if LDBL_MANT_DIG == 64
// The continued fraction also takes Extended arguments beyond the range of double: the largest,
// its square's overflow (2y = ∞ from about 7.7e2465), subnormal ones, infinities and NaNs. (Where
// long double is another format, dawson_integral_cf takes doubles.)
std::vector<long double> extended_arguments() {
  std::vector<long double> a{0x1p-16445L, 0x1p-16400L, 0x1p-8200L, 0x1p+1100L, 0x1p+8190L,
                             0x1p+8200L,  0x1p+16000L, LDBL_MAX,   HUGE_VALL,  std::nanl("")};
  const std::size_t n = a.size();
  for (std::size_t i = 0; i < n; ++i) a.push_back(-a[i]);
  return a;
}
struct WideCall {
  const char* name;
  void (*evaluate)(long double x);
};
const WideCall wide_calls[] = {
    {"dawson_cf", [](long double x) { sink_wide = to_long_double(dawson_cf(exactly(x))); }},
    {"dawson_integral_cf", [](long double x) { sink_wide = dawson_integral_cf(x); }},
};
#endif

std::string flag_names(int flags) {
  std::string s;
  if (flags & FE_INVALID) s += " invalid";
  if (flags & FE_DIVBYZERO) s += " division-by-zero";
  if (flags & FE_OVERFLOW) s += " overflow";
  if (flags & FE_UNDERFLOW) s += " underflow";
  return s.empty() ? " none" : s;
}

// Where F(x), correctly rounded, is subnormal: F(x) lies within a quarter ulp below x for
// 0 < |x| < 2^-28, and beyond 2^54 within far less than half an ulp above 1/(2x) (the next term
// of its series is 1/(2x) times 1/(2x²)). In double that is 0 < |x| < 2^-1022 and |x| > 2^1021
// (F(2^1021) rounds to 2^-1022, the next argument's to 2^-1022 − 2^-1074); in float 0 < |x| <
// 2^-126 and |x| > 2^125. Infinities give 0, exactly.
bool subnormal_result(double x, Rounding format) {
  const double a = std::fabs(x);
  if (!std::isfinite(x) || a == 0) return false;
  return format == Rounding::to_float ? (a < 0x1p-126 || a > 0x1p125)
                                      : (a < 0x1p-1022 || a > 0x1p1021);
}

// The caller's traps, read back where the C library can (glibc); -1 elsewhere.
int enabled_traps() {
#if defined(__GLIBC__)
  return fegetexcept();
#else
  return -1;
#endif
}

// Whether the flags can be seen here at all.
bool flags_available() {
  std::feclearexcept(FE_ALL_EXCEPT);
  return std::feraiseexcept(FE_UNDERFLOW) == 0 && std::fetestexcept(FE_UNDERFLOW) != 0;
}

// The rounding modes the calls are made in: to nearest, the library's own, and upward, which
// the library replaces by its own for the call (where the target has it).
std::vector<int> rounding_modes() {
  std::vector<int> modes{FE_TONEAREST};
#if defined(FE_UPWARD)
  if (std::fesetround(FE_UPWARD) == 0 && std::fegetround() == FE_UPWARD) modes.push_back(FE_UPWARD);
  std::fesetround(FE_TONEAREST);
#endif
  return modes;
}

TEST(FloatingPointExceptions, NoInvalidDivisionOrOverflowFlagAndUnderflowExactlyWhereSubnormal) {
  if (!flags_available()) GTEST_SKIP() << "no floating-point exception flags on this target";
  const int traps = enabled_traps();
  for (const int rounding : rounding_modes()) {
    SCOPED_TRACE(rounding == FE_TONEAREST ? "rounding to nearest" : "rounding upward");
    std::fesetround(rounding);
    for (const Call& c : calls()) {
      for (const double x : arguments()) {
        const float x_float = as_float(x);
        const double argument =
            c.correctly_rounded == Rounding::to_float ? static_cast<double>(x_float) : x;
        const bool subnormal = subnormal_result(argument, c.correctly_rounded);
        std::feclearexcept(FE_ALL_EXCEPT);
        c.evaluate(x, x_float);
        const int raised = std::fetestexcept(FE_ALL_EXCEPT);
        EXPECT_EQ(raised & kNeverRaised, 0)
            << c.name << "(" << hex(argument) << ") raised" << flag_names(raised & kNeverRaised);
        if (c.correctly_rounded != Rounding::none) {
          EXPECT_EQ((raised & FE_UNDERFLOW) != 0, subnormal)
              << c.name << "(" << hex(argument) << ") raised" << flag_names(raised);
        }
        ASSERT_EQ(enabled_traps(), traps) << c.name << "(" << hex(argument) << ")";
        ASSERT_EQ(std::fegetround(), rounding) << c.name << "(" << hex(argument) << ")";
      }
    }
    std::fesetround(FE_TONEAREST);
  }
#if LDBL_MANT_DIG == 64
  for (const WideCall& c : wide_calls) {
    for (const long double x : extended_arguments()) {
      std::feclearexcept(FE_ALL_EXCEPT);
      c.evaluate(x);
      const int raised = std::fetestexcept(kNeverRaised);
      char text[60];
      std::snprintf(text, sizeof text, "%La", x);
      EXPECT_EQ(raised, 0) << c.name << "(" << text << ") raised" << flag_names(raised);
    }
  }
#endif
}

#if LDBL_MANT_DIG != 64 && LDBL_MAX_EXP > DBL_MAX_EXP
// Where long double is wider than double but not the x87 format (IEEE quad on AArch64), the C
// function rounds its argument to a double first: beyond the largest double that is an infinity,
// reached without overflow.
TEST(FloatingPointExceptions, WideArgumentsOfTheCFunctionNarrowQuietly) {
  if (!flags_available()) GTEST_SKIP() << "no floating-point exception flags on this target";
  for (const long double x : {0x1p+1100L, 0x1.fffffffffffff8p1023L, 0x1.fffffffffffff7p1023L,
                              1e4000L, LDBL_MAX, -0x1p+1100L, -LDBL_MAX}) {
    std::feclearexcept(FE_ALL_EXCEPT);
    const long double f = dawson_integral_cf(x);
    const int raised = std::fetestexcept(kNeverRaised);
    char text[60];
    std::snprintf(text, sizeof text, "%La", x);
    EXPECT_EQ(raised, 0) << "dawson_integral_cf(" << text << ") raised" << flag_names(raised);
    // F(x) is 1/(2x) far beyond the digits there: 1/(2·DBL_MAX) where x rounds down to it.
    EXPECT_EQ(std::signbit(f), std::signbit(x)) << text;
  }
}
#endif

// Underflow against Arb's certified roundings (tests/data/correctly_rounded_cases.h): raised
// exactly where the correctly rounded double is subnormal, the result inexact for every x ≠ 0.
TEST(FloatingPointExceptions, UnderflowExactlyWhereArbsRoundingIsSubnormal) {
  if (!flags_available()) GTEST_SKIP() << "no floating-point exception flags on this target";
  for (const auto& c : kCorrectlyRoundedCases) {
    for (const double sign : {1.0, -1.0}) {
      const double x = sign * c.x;
      const bool subnormal = std::fpclassify(c.f) == FP_SUBNORMAL;
      std::feclearexcept(FE_ALL_EXCEPT);
      const double f = dawson(x);
      const int raised = std::fetestexcept(FE_ALL_EXCEPT);
      EXPECT_EQ((raised & FE_UNDERFLOW) != 0, subnormal) << "dawson(" << hex(x) << ")";
      EXPECT_EQ(raised & kNeverRaised, 0) << "dawson(" << hex(x) << ")";
      EXPECT_EQ(bits_of(f), bits_of(sign * c.f)) << "dawson(" << hex(x) << ")";
    }
  }
}

#if (defined(__GNUC__) || defined(__clang__)) &&                               \
    (((defined(__x86_64__) || defined(__i386__)) && defined(__SSE2_MATH__)) || \
     defined(__aarch64__))
// The double unit's controls without its flags, and the bits a -ffast-math start-up sets there:
// MXCSR's flush-to-zero and denormals-are-zero (bits 15 and 6), AArch64's FPCR.FZ (bit 24).
#if defined(__aarch64__)
constexpr std::uint64_t kFlushToZero = std::uint64_t{1} << 24;
std::uint64_t double_controls() {
  std::uint64_t fpcr = 0;
  __asm__ __volatile__("mrs %0, fpcr" : "=r"(fpcr)::"memory");
  return fpcr;
}
void set_double_controls(std::uint64_t c) {
  __asm__ __volatile__("msr fpcr, %0" ::"r"(c) : "memory");
}
#else
constexpr std::uint64_t kFlushToZero = 0x8040u;
std::uint64_t double_controls() {
  std::uint32_t mxcsr = 0;
  __asm__ __volatile__("stmxcsr %0" : "=m"(mxcsr)::"memory");
  return mxcsr & ~0x3Fu;
}
void set_double_controls(std::uint64_t c) {
  const auto mxcsr = static_cast<std::uint32_t>(c);
  __asm__ __volatile__("ldmxcsr %0" ::"m"(mxcsr) : "memory");
}
#endif

// As above, from a caller with flush-to-zero set, rounding to nearest and upward, both formats:
// the functions compute under their own controls and give the caller's back, with the flags of
// that computation, so Arb's bits and underflow exactly where its rounding is subnormal. Nothing
// but the calls and the flags' reads runs under the caller's controls (an argument negated there
// would be flushed).
TEST(FloatingPointExceptions, UnderFlushToZeroArbsBitsAndUnderflowExactlyWhereSubnormal) {
  if (!flags_available()) GTEST_SKIP() << "no floating-point exception flags on this target";
  struct Case {
    double x, f;
    float x_float, f_float;
  };
  std::vector<Case> cases;
  for (const auto& c : kCorrectlyRoundedCases) {
    for (const double sign : {1.0, -1.0}) {
      const auto x_float = static_cast<float>(sign * c.x);
      cases.push_back({sign * c.x, sign * c.f, x_float, std::copysign(c.ff, x_float)});
    }
  }
  struct Got {
    double f;
    float f_float;
    int raised, raised_float;
    bool controls_kept;
  };
  std::vector<Got> got(cases.size());
  const std::uint64_t found = double_controls();
  for (const int rounding : rounding_modes()) {
    SCOPED_TRACE(rounding == FE_TONEAREST ? "rounding to nearest" : "rounding upward");
    std::fesetround(rounding);
    const std::uint64_t flushing = double_controls() | kFlushToZero;
    set_double_controls(flushing);
    for (std::size_t i = 0; i < cases.size(); ++i) {
      std::feclearexcept(FE_ALL_EXCEPT);
      got[i].f = dawson(cases[i].x);
      got[i].raised = std::fetestexcept(FE_ALL_EXCEPT);
      std::feclearexcept(FE_ALL_EXCEPT);
      got[i].f_float = dawson(cases[i].x_float);
      got[i].raised_float = std::fetestexcept(FE_ALL_EXCEPT);
      got[i].controls_kept = double_controls() == flushing;
    }
    set_double_controls(found);
    std::fesetround(FE_TONEAREST);
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const Case& c = cases[i];
      const Got& g = got[i];
      const std::string call = "dawson(" + hex(c.x) + ")";
      EXPECT_EQ(bits(g.f), bits(c.f)) << call;
      EXPECT_EQ((g.raised & FE_UNDERFLOW) != 0, std::fpclassify(c.f) == FP_SUBNORMAL) << call;
      EXPECT_EQ(g.raised & kNeverRaised, 0) << call << " raised" << flag_names(g.raised);
      const std::string call_float = "dawson(" + hex(static_cast<double>(c.x_float)) + "f)";
      EXPECT_EQ(bits(g.f_float), bits(c.f_float)) << call_float;
      EXPECT_EQ((g.raised_float & FE_UNDERFLOW) != 0, std::fpclassify(c.f_float) == FP_SUBNORMAL)
          << call_float;
      EXPECT_EQ(g.raised_float & kNeverRaised, 0)
          << call_float << " raised" << flag_names(g.raised_float);
      EXPECT_TRUE(g.controls_kept) << call;
    }
  }
}
#endif

#if GTEST_HAS_DEATH_TEST && defined(__GLIBC__)
// Whether this machine traps at all: feenableexcept fails where the unit has no trap enables.
bool traps_available() {
  const int before = fegetexcept();
  const bool available = feenableexcept(kNeverRaised) != -1 && fegetexcept() == kNeverRaised;
  fedisableexcept(FE_ALL_EXCEPT);
  feenableexcept(before);
  return available;
}

// Every argument with the three traps enabled; each written first, so that a trap's message
// names it. An x87 exception traps at the next x87 instruction: fwait is one.
[[noreturn]] void evaluate_with_traps(const Call& c) {
  feenableexcept(kNeverRaised);
  for (const int rounding : rounding_modes()) {
    std::fesetround(rounding);
    for (const double x : arguments()) {
      std::fprintf(stderr, "%s(%a)\n", c.name, x);
      c.evaluate(x, as_float(x));
#if defined(__x86_64__) || defined(__i386__)
      __asm__ __volatile__("fwait");
#endif
      if (fegetexcept() != kNeverRaised) {
        std::fprintf(stderr, "the traps were changed\n");
        std::_Exit(3);
      }
    }
  }
  std::fesetround(FE_TONEAREST);
#if LDBL_MANT_DIG == 64
  for (const WideCall& w : wide_calls)
    if (std::strcmp(w.name, c.name) == 0)
      for (const long double x : extended_arguments()) {
        std::fprintf(stderr, "%s(%La)\n", w.name, x);
        w.evaluate(x);
#if defined(__x86_64__) || defined(__i386__)
        __asm__ __volatile__("fwait");
#endif
      }
#endif
  std::_Exit(0);
}

TEST(FloatingPointExceptions, NoTrapWithInvalidDivisionAndOverflowTrapsEnabled) {
  if (!traps_available()) GTEST_SKIP() << "no floating-point traps on this machine";
  for (const Call& c : calls())
    EXPECT_EXIT(evaluate_with_traps(c), ::testing::ExitedWithCode(0), "") << c.name;
}
#endif

#else
// WebAssembly has no floating-point exception flags or traps.
TEST(FloatingPointExceptions, NoFlagsOnThisTarget) {
  GTEST_SKIP() << "no floating-point exception flags on this target";
}
#endif

}  // namespace
