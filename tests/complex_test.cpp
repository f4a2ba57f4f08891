// SPDX-License-Identifier: MIT
// Dawson's integral of a complex argument: the rules every argument follows whatever the paths
// compute. The exact symmetries bit for bit, the real axis (the real function and the sign of
// the zero), the imaginary axis, the infinities and NaNs, the flags, the caller's environment, and
// the C names against the C++ ones.
#include <dawson/dawson.h>
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "extended_support.h"
#include "support/bits.h"

using namespace dawson_integral;

namespace {

const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

// Equal bit for bit, or both NaN.
bool same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || bits(a) == bits(b); }

::testing::AssertionResult same_parts(std::complex<double> got, std::complex<double> want) {
  if (same(got.real(), want.real()) && same(got.imag(), want.imag()))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << std::hexfloat << "got " << got.real() << " + i" << got.imag() << ", want "
         << want.real() << " + i" << want.imag();
}

// Seeded arguments of every size, both signs of each part, zeros included.
std::vector<std::complex<double>> sample_arguments() {
  std::mt19937_64 random(20261225);
  std::uniform_real_distribution<double> exponent(-30.0, 30.0);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::vector<std::complex<double>> z{{0.5, 0.5},    {1.0, 2.0},    {3.0, 0.25}, {0.0, 1.0},
                                      {2.0, 1e-300}, {1e-300, 2.0}, {5.0, 5.0}};
  for (int i = 0; i < 200; ++i)
    z.emplace_back(unit(random) * std::exp2(exponent(random) / 4),
                   unit(random) * std::exp2(exponent(random) / 4));
  return z;
}

TEST(ComplexDawson, SymmetriesHoldBitForBit) {
  for (const auto z : sample_arguments()) {
    const auto f = dawson(z);
    EXPECT_TRUE(same_parts(dawson(-z), -f)) << z;
    EXPECT_TRUE(same_parts(dawson(std::conj(z)), std::conj(f))) << z;
    EXPECT_TRUE(same_parts(dawson(-std::conj(z)), -std::conj(f))) << z;
  }
}

// On the real axis Re F is the real function, and Im F a zero with the sign of 1 − 2xF(x) times
// that of y. The point where 1 − 2xF(x) changes sign, 0.924138873004591767012823…, and its two
// neighbouring doubles: mpmath at 60 digits (findroot of 1 − 2xF(x), F by erfi).
TEST(ComplexDawson, RealAxis) {
  struct Case {
    double x;
    double sign;  // of Im F(x + i·0)
  };
  const Case cases[] = {{0.5, +1},
                        {0x1.d928baf908b6bp-1, +1},
                        {0x1.d928baf908b6cp-1, -1},
                        {1.0, -1},
                        {30.0, -1},
                        {0x1p-1074, +1},
                        {1e300, -1}};
  for (const auto& c : cases) {
    for (const double sx : {1.0, -1.0}) {
      for (const double y : {0.0, -0.0}) {
        const auto f = dawson(std::complex<double>(sx * c.x, y));
        EXPECT_TRUE(same(f.real(), dawson(sx * c.x))) << c.x;
        EXPECT_EQ(f.imag(), 0.0);
        EXPECT_EQ(std::signbit(f.imag()), c.sign * std::copysign(1.0, y) < 0)
            << std::hexfloat << c.x << " " << y;
      }
    }
  }
  EXPECT_TRUE(same_parts(dawson(std::complex<double>(0.0, 0.0)), {0.0, 0.0}));
  EXPECT_TRUE(same_parts(dawson(std::complex<double>(-0.0, 0.0)), {-0.0, 0.0}));
  EXPECT_TRUE(same_parts(dawson(std::complex<double>(-0.0, -0.0)), {-0.0, -0.0}));
  // float: the same rule on floats, no float lying between the two doubles above.
  const auto g = dawson(std::complex<float>(0x1.d928bap-1f, 0.0f));
  EXPECT_EQ(g.real(), dawson(0x1.d928bap-1f));
  EXPECT_FALSE(std::signbit(g.imag()));
  EXPECT_TRUE(std::signbit(dawson(std::complex<float>(0x1.d928bcp-1f, 0.0f)).imag()));
}

TEST(ComplexDawson, ImaginaryAxisHasSignedZeroRealPart) {
  for (const double y : {1e-300, 0.5, 1.0, 3.0, 20.0}) {
    for (const double x : {0.0, -0.0}) {
      const auto f = dawson(std::complex<double>(x, y));
      EXPECT_EQ(f.real(), 0.0);
      EXPECT_EQ(std::signbit(f.real()), std::signbit(x));
      EXPECT_GT(f.imag(), 0.0);
    }
  }
}

// The documented table of infinite and NaN parts (the limits of F where they exist: 1/(2z) → 0
// where |x| grows, i·e^{y²}∫₀ʸe^{−t²}dt on the imaginary axis; NaN where none exists).
TEST(ComplexDawson, InfinitiesAndNaNs) {
  struct Case {
    double x, y, re, im;
  };
  const Case cases[] = {
      {inf, 1.0, 0.0, -0.0},   {inf, -1.0, 0.0, 0.0},     {-inf, 1.0, -0.0, -0.0},
      {-inf, -1.0, -0.0, 0.0}, {inf, 0.0, 0.0, -0.0},     {inf, -0.0, 0.0, 0.0},
      {-inf, 0.0, -0.0, -0.0}, {inf, 1e300, 0.0, -0.0},   {0.0, inf, 0.0, inf},
      {-0.0, inf, -0.0, inf},  {0.0, -inf, 0.0, -inf},    {-0.0, -inf, -0.0, -inf},
      {1.0, inf, nan, nan},    {-1e-300, -inf, nan, nan}, {inf, inf, nan, nan},
      {-inf, inf, nan, nan},   {nan, 0.0, nan, 0.0},      {nan, -0.0, nan, -0.0},
      {0.0, nan, 0.0, nan},    {-0.0, nan, -0.0, nan},    {nan, 1.0, nan, nan},
      {1.0, nan, nan, nan},    {nan, inf, nan, nan},      {inf, nan, nan, nan},
      {nan, nan, nan, nan},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(same_parts(dawson(std::complex<double>(c.x, c.y)), {c.re, c.im}))
        << c.x << " " << c.y;
    const auto as_float = [](double v) {
      return std::isnan(v) || static_cast<double>(static_cast<float>(v)) == v;
    };
    if (!as_float(c.x) || !as_float(c.y)) continue;
    const auto f = dawson(std::complex<float>(static_cast<float>(c.x), static_cast<float>(c.y)));
    EXPECT_TRUE(same_parts({f.real(), f.imag()}, {c.re, c.im})) << c.x << " " << c.y;
  }
}

// Every row of the committed table (tests/data/complex_cases.csv: Arb's certified roundings at
// points of every kind, the nearest approaches to midpoints a search found among them): the
// double function on the binary64 rows, the float function on the binary32 rows, bit for bit.
TEST(ComplexDawson, CommittedCasesAreRoundedCorrectly) {
  std::ifstream file(DAWSON_DATA_DIR "/complex_cases.csv");
  ASSERT_TRUE(file) << "tests/data/complex_cases.csv";
  std::string line;
  int rows = 0;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#' || line.rfind("set,", 0) == 0) continue;
    std::istringstream fields(line);
    std::string set, format, text;
    std::getline(fields, set, ',');
    std::getline(fields, format, ',');
    double v[6];
    for (double& value : v) {
      std::getline(fields, text, ',');
      value = std::strtod(text.c_str(), nullptr);
    }
    ++rows;
    if (format == "binary64") {
      EXPECT_TRUE(same_parts(dawson(std::complex<double>(v[0], v[1])), {v[2], v[3]}))
          << set << ": " << line;
    } else {
      const auto f =
          dawson(std::complex<float>(static_cast<float>(v[0]), static_cast<float>(v[1])));
      EXPECT_TRUE(same_parts({f.real(), f.imag()}, {v[4], v[5]})) << set << ": " << line;
    }
  }
  EXPECT_GT(rows, 0);
}

// Subnormal parts at huge arguments, where the fast path once decided an imaginary part one ulp
// off: Arb's certified roundings (tools/cdawson_check, the set "large").
TEST(ComplexDawson, SubnormalPartsOfHugeArguments) {
  struct Case {
    double x, y, re, im;
  };
  const Case cases[] = {
      {0x1.ac6e5d8a47098p+1020, 0x1.7591cb0689012p+1020, 0x0.adcc3647a38fp-1022,
       -0x0.978ae13878a8dp-1022},
      {0x1.91fd41b0edd95p+1015, 0x1.0ab9523bec339p+1010, 0x1.45eb1727022a6p-1017,
       -0x0.d8400464bdb2bp-1022},
      {-0x1.165ea4a176df4p+1015, 0x1.0f317e4e3c382p+1009, -0x1.d6bf2c06512b7p-1017,
       -0x0.e54e32b172be7p-1022},
      {0x1.1daa8ca500a84p+1019, 0x1.be105962f2a0ep+1016, 0x1.b9fd900aaf136p-1021,
       -0x0.ac8a5f4de7ed7p-1022},
  };
  for (const auto& c : cases)
    EXPECT_TRUE(same_parts(dawson(std::complex<double>(c.x, c.y)), {c.re, c.im})) << c.x;
}

#if defined(FE_INVALID) && defined(FE_OVERFLOW) && defined(FE_UNDERFLOW) && defined(FE_INEXACT) && \
    defined(FE_DIVBYZERO)
// The flags each kind of result raises, and nothing else (every trap masked): C's five (MinGW's
// FE_ALL_EXCEPT also holds the x87 and SSE denormal-operand flag, which a comparison raises).
TEST(ComplexDawson, Flags) {
  constexpr int kFive = FE_INEXACT | FE_UNDERFLOW | FE_OVERFLOW | FE_INVALID | FE_DIVBYZERO;
  struct Case {
    double x, y;
    int flags;
  };
  const Case cases[] = {
      {0.5, 0.5, FE_INEXACT},
      {0.0, 1.0, FE_INEXACT},
      {0.0, 0.0, 0},
      {2.0, 0.0, FE_INEXACT},
      {inf, 1.0, 0},
      {0.0, inf, 0},
      {nan, 1.0, 0},
      {1.0, inf, FE_INVALID},
      {inf, inf, FE_INVALID},
      // Im F ≈ y·(1 − 2xF(x)), below the normal range.
      {0.5, 0x1p-1060, FE_INEXACT | FE_UNDERFLOW},
      // |F| ≈ (√π/2)e^{y² − x²}: beyond the largest double.
      {0.5, 30.0, FE_INEXACT | FE_OVERFLOW},
      // Re F of the float function below float's normal range, within double's.
      {0x1p-140, 1.0, FE_INEXACT},
  };
  for (const auto& c : cases) {
    std::feclearexcept(FE_ALL_EXCEPT);
    const auto f = dawson(std::complex<double>(c.x, c.y));
    const int raised = std::fetestexcept(kFive);
    EXPECT_EQ(raised, c.flags) << c.x << " " << c.y << " " << f;
  }
  std::feclearexcept(FE_ALL_EXCEPT);
  (void)dawson(std::complex<float>(0x1p-140f, 1.0f));
  EXPECT_EQ(std::fetestexcept(kFive), FE_INEXACT | FE_UNDERFLOW);
  std::feclearexcept(FE_ALL_EXCEPT);
  (void)dawson(std::complex<float>(0.5f, 10.0f));  // e^{99.75}: beyond float's range only
  EXPECT_EQ(std::fetestexcept(kFive), FE_INEXACT | FE_OVERFLOW);
  std::feclearexcept(FE_ALL_EXCEPT);
}
#endif

#if (defined(__GNUC__) || defined(__clang__)) && defined(__SSE2_MATH__)
std::uint32_t read_mxcsr() {
  std::uint32_t m = 0;
  __asm__ __volatile__("stmxcsr %0" : "=m"(m)::"memory");
  return m;
}
void write_mxcsr(std::uint32_t m) { __asm__ __volatile__("ldmxcsr %0" ::"m"(m) : "memory"); }

// The caller's MXCSR afterwards: its controls, its own flags and the result's, nothing else, and
// the standard environment's bits; from callers of every kind: the standard controls with stale
// flags (the paths then run under them as found), the traps of C's flags unmasked but those of
// the result's (a flag raised on the way and let through would trap), flush-to-zero with
// denormals-are-zero, upward rounding. The arguments' paths raise flags their results do not call
// for, or miss ones they do (found by running the paths alone, flags cleared); subnormal parts
// meet denormals-are-zero. The results' flags follow from their sizes: F(z) ≈ z for tiny z;
// F ≈ 1/(2z) where x ≫ y (Im F ≈ −y/(2x²)); |F| ≈ (√π/2)e^{y² − x²} where y ≫ x; F on the real
// axis ≈ 1/(2x) for large x; NaN and infinite parts as C's rules for complex functions. The
// denormal-operand flag is x86's own: a subnormal argument raises it in the caller's hands, so
// only the caller's is asserted (kept).
TEST(ComplexDawson, CallersMxcsrGetsTheResultsFlagsAlone) {
  constexpr std::uint32_t kStandard = 0x1F80;  // every trap masked, to nearest, no FTZ, no DAZ
  constexpr std::uint32_t kInexact = 0x20, kUnderflow = 0x10, kOverflow = 0x08, kInvalid = 0x01;
  constexpr std::uint32_t kDenormal = 0x02;
  struct Case {
    bool single;  // the float function
    double x, y;
    std::uint32_t flags;
  };
  const Case cases[] = {
      // Both parts ≈ z, normal; an underflowing product on the way.
      {false, 0x1.d52039de8d0eap-777, 0x1.e694f6378f1c4p-958, kInexact},
      // Near 0, where the caller's MXCSR is not read: the double series below |z| = 2^-10, the
      // double-double one to 1/32, the imaginary axis, each part at the least of that route
      // (2^-160), a double below it, and parts far below it, whose squares underflow on the way
      // (the guarded route).
      {false, 0x1.3p-12, -0x1.7p-11, kInexact},
      {false, -0x1.1p-7, 0x1.5p-6, kInexact},
      {false, 0.0, 0x1.9p-9, kInexact},
      {false, 0x1p-160, 0x1.8p-7, kInexact},
      {false, 0x1.2p-7, -0x1p-160, kInexact},
      {false, 0x1.fffffffffffffp-161, 0x1.8p-7, kInexact},
      {false, 0x1p-600, 0x1.8p-7, kInexact},
      {false, -0x1.8p-7, 0x1p-600, kInexact},
      // Re ≈ 2^-813, Im ≈ −2^-1296 rounds to −0; an overflow on the way.
      {false, 0x1.47993742f825ep+812, 0x1.294754999a5cbp+329, kInexact | kUnderflow},
      // Both parts beyond the range; an invalid operation on the way.
      {false, 0x1.b31a9a8807031p+955, 0x1.f9470bd84c576p+1021, kInexact | kOverflow},
      // Both parts beyond the range, reached with no overflowing operation.
      {false, 0x1.c17881b052b6ap-534, 0x1.989fd3f3af7bep+431, kInexact | kOverflow},
      // The real axis: 2^-1024, subnormal.
      {false, 0x1p1023, 0.0, kInexact | kUnderflow},
      // Float parts 2^-148, subnormal in float, normal in the doubles the paths compute with.
      {true, 0x1p-148, 0x1p-148, kInexact | kUnderflow},
      // Float parts beyond the range; an underflow on the way, no overflow.
      {true, 0x1.3532fcp+78, 0x1.cdd8c6p+114, kInexact | kOverflow},
      // NaN + i·NaN: a subnormal imaginary part is no zero.
      {false, nan, 0x1p-1070, 0},
      // NaN + i·NaN, invalid: a subnormal real part is no zero.
      {false, 0x1p-1070, inf, kInvalid},
  };
  // F under the MXCSR given, and MXCSR afterwards; the float parts narrowed and widened under the
  // standard controls, which flush no subnormal.
  struct Called {
    std::complex<double> value;
    std::uint32_t after;
  };
  const auto call = [](const Case& c, std::uint32_t caller) {
    const std::complex<float> zf(static_cast<float>(c.x), static_cast<float>(c.y));
    const std::complex<double> zd(c.x, c.y);
    std::complex<float> f;
    std::complex<double> d;
    write_mxcsr(caller);
    if (c.single) {
      f = dawson(zf);
    } else {
      d = dawson(zd);
    }
    const std::uint32_t after = read_mxcsr();
    write_mxcsr(kStandard);
    return Called{c.single ? std::complex<double>(f.real(), f.imag()) : d, after};
  };
  const std::uint32_t found = read_mxcsr();
  write_mxcsr(kStandard);
  for (const auto& c : cases) {
    const Called standard = call(c, kStandard);
    EXPECT_EQ(standard.after | kDenormal, kStandard | c.flags | kDenormal) << c.x << " " << c.y;
    const std::uint32_t not_called_for = 0x3Du & ~c.flags;  // C's flags, denormal-operand aside
    const std::uint32_t callers[] = {
        kStandard | 0x04u,                               // a stale division by zero
        kStandard | 0x02u | 0x01u,                       // stale denormal-operand and invalid
        kStandard & ~(not_called_for << 7),              // traps unmasked
        kStandard | 0x8040u,                             // flush-to-zero, denormals-are-zero
        kStandard | 0x4000u | 0x04u,                     // upward, a stale division by zero
        (kStandard & ~(not_called_for << 7)) | 0x8040u,  // traps unmasked, FTZ and DAZ
    };
    for (const std::uint32_t caller : callers) {
      const Called got = call(c, caller);
      EXPECT_EQ(got.after | kDenormal, caller | c.flags | kDenormal)
          << std::hex << "MXCSR " << caller << std::hexfloat << " " << c.x << " " << c.y;
      EXPECT_EQ(got.after & caller & kDenormal, caller & kDenormal);
      EXPECT_TRUE(same_parts(got.value, standard.value)) << std::hex << "MXCSR " << caller;
    }
  }
  write_mxcsr(found);
}
#endif

// The same bits whatever the caller's rounding mode and flush-to-zero, and the caller's controls
// back afterwards.
TEST(ComplexDawson, CallerEnvironmentDoesNotChangeBits) {
  const auto z = sample_arguments();
  std::vector<std::complex<double>> standard;
  for (const auto v : z) standard.push_back(dawson(v));
  for (const int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    // WebAssembly has round-to-nearest alone.
    if (std::fesetround(mode) != 0 || std::fegetround() != mode) continue;
    for (std::size_t i = 0; i < z.size(); ++i)
      EXPECT_TRUE(same_parts(dawson(z[i]), standard[i])) << z[i] << " mode " << mode;
    EXPECT_EQ(std::fegetround(), mode);
    std::fesetround(FE_TONEAREST);
  }
}

}  // namespace
