// SPDX-License-Identifier: MIT
// The array forms on every path the host has (the scalar loop, SSE2, AVX2, AVX-512): the scalar
// function's bits for every element, which tests/correctly_rounded_test.cpp holds to Arb's
// certified roundings, and Arb's own values (tests/data/correctly_rounded_cases.h) for the table's
// arguments; on seeded arguments of every range, odd lengths, pointers off the vectors' alignment,
// in place, under other rounding modes and flush-to-zero, with the scalar function's flags.
#include "../src/dawson/array_forms.h"

#include <dawson/dawson.h>
#include <dawson/dawson_c.h>
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "data/correctly_rounded_cases.h"
#include "support/bits.h"

namespace {

using dawson_integral::dawson;
using dawson_integral::detail::ArrayPath;

// The paths this host can take.
std::vector<ArrayPath> paths() {
  std::vector<ArrayPath> p{ArrayPath::scalar};
  const ArrayPath host = dawson_integral::detail::array_path_of_host();
  for (const ArrayPath q : {ArrayPath::sse2, ArrayPath::avx2, ArrayPath::avx512})
    if (static_cast<int>(q) <= static_cast<int>(host)) p.push_back(q);
  return p;
}

const char* name(ArrayPath p) {
  switch (p) {
    case ArrayPath::scalar:
      return "scalar";
    case ArrayPath::sse2:
      return "SSE2";
    case ArrayPath::avx2:
      return "AVX2";
    case ArrayPath::avx512:
      return "AVX-512";
  }
  return "?";
}

struct Generator {
  std::uint64_t state;
  std::uint64_t next() {
    state = state * 6364136223846793005u + 1442695040888963407u;  // Knuth's MMIX generator
    return state;
  }
  double unit() { return static_cast<double>(next() >> 11) * 0x1p-53; }
};

// Arguments of every range, both signs, shuffled: each range's ends and a few ulps around them,
// log-uniform ones from 2^-1074 to 2^1024, uniform ones on the Taylor rows' segments, the grid
// points and the midways between them (ties of the nearest grid point), doubles near powers of two,
// subnormals, zeros, infinities, NaNs, and the table's hard cases.
std::vector<double> arguments() {
  std::vector<double> x;
  Generator g{2024};
  const double ends[] = {0x1p-1074, 0x1p-1022,
                         0x1p-28,   0x1p-9,
                         1,         4,
                         8,         16,
                         256,       0x1p16,
                         0x1p54,    0x1p1021,
                         0x1p1023,  std::numeric_limits<double>::max()};
  for (const double e : ends) {
    double v = e;
    for (int i = 0; i < 4; ++i) v = std::nextafter(v, 0.0);
    for (int i = 0; i < 9; ++i, v = std::nextafter(v, HUGE_VAL)) x.push_back(v);
  }
  for (int i = 0; i < 6000; ++i) x.push_back(std::exp2(-1074.0 + 2098.0 * g.unit()));
  for (int i = 0; i < 6000; ++i) x.push_back(std::exp2(-30.0 + 86.0 * g.unit()));
  for (int i = 0; i < 4000; ++i) x.push_back(16.0 * g.unit());
  for (int n = 0; n < 4096; n += 3) {
    x.push_back(n / 256.0);
    x.push_back((n + 0.5) / 256.0);
    x.push_back((n + 0.5) / 128.0);
    x.push_back((n + 0.5) / 64.0);
    x.push_back((n + 0.5) / 16.0);
  }
  for (int e = 10; e <= 54; ++e) {
    const double p = std::ldexp(1.0, e);
    for (int j = 0; j < 40; ++j) {
      const double k = static_cast<double>(g.next() >> 44);
      x.push_back(p - k * std::ldexp(1.0, e - 53));
      x.push_back(p + k * std::ldexp(1.0, e - 52));
    }
  }
  for (int i = 0; i < 2000; ++i) x.push_back(bit_copy<double>(g.next()));       // every kind
  for (int i = 0; i < 200; ++i) x.push_back(bit_copy<double>(g.next() >> 12));  // subnormal
  for (const auto& c : kCorrectlyRoundedCases) x.push_back(c.x);
  x.push_back(0.0);
  x.push_back(HUGE_VAL);
  x.push_back(std::numeric_limits<double>::quiet_NaN());
  x.push_back(bit_copy<double>(std::uint64_t{0x7ff0000000000123u}));  // signalling
  const std::size_t positive = x.size();
  for (std::size_t i = 0; i < positive; ++i) x.push_back(-x[i]);
  for (std::size_t i = x.size() - 1; i > 0; --i) std::swap(x[i], x[g.next() % (i + 1)]);
  return x;
}

std::vector<float> float_arguments(const std::vector<double>& x) {
  std::vector<float> xf;
  for (const double v : x) xf.push_back(static_cast<float>(v));
  Generator g{77};
  for (int i = 0; i < 4000; ++i)
    xf.push_back(bit_copy<float>(static_cast<std::uint32_t>(g.next() >> 32)));
  for (int i = 0; i < 4000; ++i)
    xf.push_back(static_cast<float>(std::exp2(-30.0 + 86.0 * g.unit())));
  return xf;
}

template <typename T>
std::vector<T> scalar_results(const std::vector<T>& x) {
  std::vector<T> y;
  for (const T v : x) y.push_back(dawson(v));
  return y;
}

// y = dawson over x[from, from + n) by the path into a buffer whose element `offset` is y's
// first; the elements around stay as they were.
template <typename T>
void expect_scalar_bits(ArrayPath path, const std::vector<T>& x, const std::vector<T>& expected,
                        std::size_t from, std::size_t n, std::size_t offset) {
  std::vector<T> out(n + offset + 1, T(7));
  dawson_integral::detail::dawson_by(path, x.data() + from, out.data() + offset, n);
  for (std::size_t i = 0; i < n; ++i) {
    ASSERT_EQ(bits(out[offset + i]), bits(expected[from + i]))
        << name(path) << ", n = " << n << ", x = " << hex(static_cast<double>(x[from + i]));
  }
  for (std::size_t i = 0; i < offset; ++i) ASSERT_EQ(out[i], T(7));
  ASSERT_EQ(out[n + offset], T(7));
}

TEST(ArrayForms, ScalarBitsOnEveryPathLengthAndAlignment) {
  const auto x = arguments();
  const auto xf = float_arguments(x);
  const auto y = scalar_results(x);
  const auto yf = scalar_results(xf);
  for (const ArrayPath path : paths()) {
    std::printf("path %s\n", name(path));
    expect_scalar_bits(path, x, y, 0, x.size(), 0);
    expect_scalar_bits(path, xf, yf, 0, xf.size(), 0);
    // Odd lengths and starts off the vectors' alignment, for the input and the output apart.
    for (std::size_t n = 0; n <= 40; ++n) {
      for (std::size_t from = 0; from < 3; ++from) {
        expect_scalar_bits(path, x, y, 1000 + from, n, n % 3);
        expect_scalar_bits(path, xf, yf, 1000 + from, n, n % 3);
      }
    }
    for (const std::size_t n : {255u, 256u, 257u, 511u, 513u, 4099u})
      expect_scalar_bits(path, x, y, 3, n, 1);
    dawson_integral::detail::dawson_by(path, static_cast<const double*>(nullptr),
                                       static_cast<double*>(nullptr), 0);
    dawson_integral::detail::dawson_by(path, static_cast<const float*>(nullptr),
                                       static_cast<float*>(nullptr), 0);
    // In place.
    auto in_place = x;
    dawson_integral::detail::dawson_by(path, in_place.data(), in_place.data(), in_place.size());
    for (std::size_t i = 0; i < x.size(); ++i)
      ASSERT_EQ(bits(in_place[i]), bits(y[i])) << hex(x[i]);
  }
}

// The table's values are Arb's certified roundings.
TEST(ArrayForms, ArbRoundingsOfTheHardCases) {
  std::vector<double> x;
  std::vector<float> xf;
  for (const auto& c : kCorrectlyRoundedCases) {
    x.push_back(c.x);
    x.push_back(-c.x);
    xf.push_back(static_cast<float>(c.x));
    xf.push_back(-static_cast<float>(c.x));
  }
  for (const ArrayPath path : paths()) {
    std::vector<double> y(x.size());
    std::vector<float> yf(xf.size());
    dawson_integral::detail::dawson_by(path, x.data(), y.data(), x.size());
    dawson_integral::detail::dawson_by(path, xf.data(), yf.data(), xf.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
      const auto& c = kCorrectlyRoundedCases[i / 2];
      const double f = i % 2 == 0 ? c.f : -c.f;
      const float ff = i % 2 == 0 ? c.ff : -c.ff;
      EXPECT_EQ(bits(y[i]), bits(f)) << name(path) << ", x = " << hex(x[i]);
      EXPECT_EQ(bits(yf[i]), bits(ff)) << name(path) << ", x = " << hex(static_cast<double>(xf[i]));
    }
  }
}

// The vector paths' float bounds are the scalar path's (bounded by tools/cr_float_bounds.py): the
// same bits then follow from the same operations.
TEST(ArrayForms, FloatBoundsOfTheScalarPath) {
  const auto scalar = dawson_integral::detail::dawson_float_bounds();
  const auto vector = dawson_integral::detail::kArrayFloatBounds;
  EXPECT_EQ(vector.small, scalar.small);
  EXPECT_EQ(vector.taylor, scalar.taylor);
  EXPECT_EQ(vector.asymptotic, scalar.asymptotic);
}

// The public array forms take the host's widest path.
TEST(ArrayForms, PublicFormsAreTheHostPath) {
  const auto x = arguments();
  const auto xf = float_arguments(x);
  std::vector<double> y(x.size());
  std::vector<float> yf(xf.size());
  dawson(x.data(), y.data(), x.size());
  dawson(xf.data(), yf.data(), xf.size());
  const auto ys = scalar_results(x);
  const auto yfs = scalar_results(xf);
  for (std::size_t i = 0; i < x.size(); ++i) ASSERT_EQ(bits(y[i]), bits(ys[i])) << hex(x[i]);
  for (std::size_t i = 0; i < xf.size(); ++i) ASSERT_EQ(bits(yf[i]), bits(yfs[i]));
  std::vector<double> c(x.size());
  cr_dawson_n(x.data(), c.data(), x.size());
  for (std::size_t i = 0; i < x.size(); ++i) ASSERT_EQ(bits(c[i]), bits(ys[i])) << hex(x[i]);
}

#if defined(FE_INVALID) && defined(FE_DIVBYZERO) && defined(FE_OVERFLOW) && \
    defined(FE_UNDERFLOW) && defined(FE_INEXACT)  // not in WebAssembly, which has no flags
// The exception flags the scalar function raises on the same arguments, no more, no fewer.
TEST(ArrayForms, FlagsOfTheScalarFunction) {
  const auto x = arguments();
  const auto xf = float_arguments(x);
  constexpr int kFlags = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW | FE_UNDERFLOW | FE_INEXACT;
  // Slices of one kind each: a flag raised by one element is hidden by another in a long array.
  const struct {
    double from, to;
  } ranges[] = {{0x1p-30, 0x1p-9}, {0x1p-9, 16}, {16, 0x1p16}, {0x1p16, 0x1p54}, {0, 0x1p-1022}};
  for (const ArrayPath path : paths()) {
    for (const auto& r : ranges) {
      std::vector<double> slice;
      for (const double v : x)
        if (std::fabs(v) >= r.from && std::fabs(v) < r.to) slice.push_back(v);
      std::vector<double> y(slice.size());
      std::feclearexcept(kFlags);
      for (std::size_t i = 0; i < slice.size(); ++i) y[i] = dawson(slice[i]);
      const int scalar = std::fetestexcept(kFlags);
      std::feclearexcept(kFlags);
      dawson_integral::detail::dawson_by(path, slice.data(), y.data(), slice.size());
      EXPECT_EQ(std::fetestexcept(kFlags), scalar) << name(path) << " on " << hex(r.from);
      std::vector<float> slice_f;
      for (const float v : xf)
        if (std::fabs(static_cast<double>(v)) >= r.from && std::fabs(static_cast<double>(v)) < r.to)
          slice_f.push_back(v);
      std::vector<float> yf(slice_f.size());
      std::feclearexcept(kFlags);
      for (std::size_t i = 0; i < slice_f.size(); ++i) yf[i] = dawson(slice_f[i]);
      const int scalar_f = std::fetestexcept(kFlags);
      std::feclearexcept(kFlags);
      dawson_integral::detail::dawson_by(path, slice_f.data(), yf.data(), slice_f.size());
      EXPECT_EQ(std::fetestexcept(kFlags), scalar_f) << name(path) << " (float) on " << hex(r.from);
    }
  }
  std::feclearexcept(kFlags);
}
#endif

#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
// MXCSR with flush-to-zero and denormals-are-zero set for the scope's lifetime, as a program
// linked with -ffast-math has it.
class FlushToZero {
 public:
  FlushToZero() {
    __asm__ __volatile__("stmxcsr %0" : "=m"(found_));
    const std::uint32_t ftz = found_ | 0x8040u;
    __asm__ __volatile__("ldmxcsr %0" : : "m"(ftz));
  }
  ~FlushToZero() { __asm__ __volatile__("ldmxcsr %0" : : "m"(found_)); }
  FlushToZero(const FlushToZero&) = delete;
  FlushToZero& operator=(const FlushToZero&) = delete;

 private:
  std::uint32_t found_ = 0;
};
#endif

// Under another rounding mode, or flush-to-zero, the standard environment's bits, and the
// caller's environment as it was.
TEST(ArrayForms, SameBitsUnderAnotherEnvironment) {
  const auto x = arguments();
  const auto xf = float_arguments(x);
  const auto y = scalar_results(x);
  const auto yf = scalar_results(xf);
  for (const ArrayPath path : paths()) {
    for (const int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
      if (std::fesetround(mode) != 0 || std::fegetround() != mode) continue;
      expect_scalar_bits(path, x, y, 0, x.size(), 0);
      expect_scalar_bits(path, xf, yf, 0, xf.size(), 1);
      EXPECT_EQ(std::fegetround(), mode);
      std::fesetround(FE_TONEAREST);
    }
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
    const FlushToZero scope;
    expect_scalar_bits(path, x, y, 0, x.size(), 1);
    expect_scalar_bits(path, xf, yf, 0, xf.size(), 0);
#endif
  }
}

}  // namespace
