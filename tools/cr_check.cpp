// SPDX-License-Identifier: MIT
// Checks of the correctly rounded Dawson integral against Arb, whose balls bound F(x) rigorously:
// F(x) = x·M(1, 3/2, -x²), computed with arb_hypgeom_1f1; a rounding is certified when both ends
// of the ball round alike, else the precision is raised.
//
// Usage:
//   cr_check sweep [count [seed]]   random doubles (uniform on [-10, 10], log-uniform over all
//                                   doubles, random bit patterns, log-uniform on the Taylor range),
//                                   each against Arb; the accurate path alone on a quarter of them;
//                                   on 1 in 16 (|x| < 1000) Arb's M(1, 3/2, -x²) against its erfi.
//   cr_check cases [count [seed]]   the test table: fixed edge cases and the arguments nearest a
//                                   midpoint among `count` random ones, as C++ (to stdout).
//   cr_check powers [ulps]          every double within `ulps` (default 2^20) below and above
//                                   the powers of two 2^10 .. 2^53 against the accurate path, one
//                                   in 1024 against Arb.
//   cr_check floats [threads]       all 2^32 floats. Reference: dawson_cf in x87 extended precision
//                                   rounded with a margin of 2^-40 relative (2^16 times its largest
//                                   error measured against Arb); Arb decides the rest.
#include <arb.h>
#include <arb_hypgeom.h>
#include <dawson/dawson.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../src/dawson/correctly_rounded.h"
#include "arguments.h"

using namespace dawson_integral;

namespace {

// F(x) = x·M(1, 3/2, -x²) (Kummer's function) as an Arb ball at the given precision; Arb's
// asymptotic expansions for large |x| carry rigorous bounds, and no exp(x²) is ever formed.
void arb_dawson(arb_t f, double x, slong prec) {
  arb_t a, b, z;
  arb_init(a);
  arb_init(b);
  arb_init(z);
  arb_one(a);
  arb_set_d(b, 1.5);
  arb_set_d(z, x);
  arb_mul(z, z, z, prec);
  arb_neg(z, z);
  arb_hypgeom_1f1(f, a, b, z, 0, prec);
  arb_set_d(z, x);
  arb_mul(f, f, z, prec);
  arb_clear(a);
  arb_clear(b);
  arb_clear(z);
}

// The same by F(x) = (√π/2)·exp(-x²)·erfi(x), for a check of the first where exp(x²) is not
// too large to form.
void arb_dawson_erfi(arb_t f, double x, slong prec) {
  arb_t t, e;
  arb_init(t);
  arb_init(e);
  arb_set_d(t, x);
  arb_hypgeom_erfi(f, t, prec);
  arb_mul(e, t, t, prec);
  arb_neg(e, e);
  arb_exp(e, e, prec);
  arb_mul(f, f, e, prec);
  arb_const_sqrt_pi(e, prec);
  arb_mul(f, f, e, prec);
  arb_mul_2exp_si(f, f, -1);
  arb_clear(t);
  arb_clear(e);
}

using BallFunction = void (*)(arb_t, double, slong);

// v rounded to nearest with `digits` bits and least normal exponent min_exponent (subnormals
// on a fixed grid below), as a double (exact for both binary64 and binary32 results).
double round_arf(const arf_t v, int digits, int min_exponent) {
  if (arf_is_zero(v)) return 0.0;
  if (!arf_is_finite(v)) return std::numeric_limits<double>::quiet_NaN();
  arf_t a;
  arf_init(a);
  arf_abs(a, v);
  const slong e = arf_abs_bound_lt_2exp_si(a);  // |v| < 2^e
  slong lead = e - 1;
  // arf_abs_bound_lt_2exp_si may overshoot by one at powers of two: find the exact leading bit.
  arf_t p;
  arf_init(p);
  arf_one(p);
  arf_mul_2exp_si(p, p, lead);
  if (arf_cmp(a, p) < 0) --lead;
  const slong ulp = std::max<slong>(lead, min_exponent) - (digits - 1);
  fmpz_t n;
  fmpz_init(n);
  arf_mul_2exp_si(a, a, -ulp);
  arf_t half;
  arf_init(half);
  arf_set_d(half, 0.5);
  arf_add(a, a, half, ARF_PREC_EXACT, ARF_RND_DOWN);  // nearest: floor(a + 1/2)
  arf_get_fmpz(n, a, ARF_RND_FLOOR);
  arf_clear(half);
  double r = std::ldexp(fmpz_get_d(n), static_cast<int>(ulp));
  if (arf_sgn(v) < 0) r = -r;
  fmpz_clear(n);
  arf_clear(p);
  arf_clear(a);
  return r;
}

// The certified correctly rounded F(x); `distance`, if asked, gets |F/ulp - (k + 1/2)| for the
// nearest midpoint, in ulps.
double reference(double x, int digits, int min_exponent, double* distance = nullptr,
                 BallFunction ball = arb_dawson) {
  arb_t f;
  arb_init(f);
  arf_t lo, hi;
  arf_init(lo);
  arf_init(hi);
  double r = std::numeric_limits<double>::quiet_NaN();
  for (slong prec = distance ? 320 : 96; prec <= 20000; prec *= 2) {
    ball(f, x, prec);
    arb_get_lbound_arf(lo, f, prec);
    arb_get_ubound_arf(hi, f, prec);
    const double a = round_arf(lo, digits, min_exponent);
    const double b = round_arf(hi, digits, min_exponent);
    if (a == b && (a != 0.0 || arf_is_zero(lo))) {
      r = a;
      break;
    }
  }
  if (distance && r == r && r != 0.0) {
    int e = 0;
    std::frexp(r, &e);
    const int ulp = std::max(e - 1, min_exponent) - (digits - 1);
    arf_t m;
    arf_init(m);
    arf_set(m, arb_midref(f));
    arf_abs(m, m);
    arf_mul_2exp_si(m, m, -ulp);
    fmpz_t n;
    fmpz_init(n);
    arf_get_fmpz(n, m, ARF_RND_FLOOR);
    arf_sub_fmpz(m, m, n, 200, ARF_RND_NEAR);
    const double frac = arf_get_d(m, ARF_RND_NEAR);
    *distance = std::fabs(frac - 0.5);
    fmpz_clear(n);
    arf_clear(m);
  }
  arf_clear(lo);
  arf_clear(hi);
  arb_clear(f);
  return r;
}

double reference_double(double x, double* distance = nullptr) {
  if (x != x) return x;
  if (std::isinf(x)) return std::copysign(0.0, x);
  return reference(x, 53, -1022, distance);
}

float reference_float(float x) {
  if (x != x) return x;
  if (std::isinf(x)) return std::copysign(0.0f, x);
  return static_cast<float>(reference(static_cast<double>(x), 24, -126));
}

bool same(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}
bool same(float a, float b) {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

double log_uniform(SplitMix64& g, double lo_exp, double hi_exp) {
  return std::exp2(g.uniform(lo_exp, hi_exp));
}

double sweep_arg(SplitMix64& g, std::uint64_t i) {
  switch (i % 4) {
    case 0:
      return g.sign() * g.uniform(0, 10);
    case 1:
      return g.sign() * log_uniform(g, -1074, 1024);
    case 2:
      return g.any_magnitude();
    default:
      return g.sign() * log_uniform(g, -30, 6);
  }
}

template <typename Work>
void parallel(unsigned long long count, unsigned threads, Work work) {
  std::atomic<unsigned long long> next{0};
  constexpr unsigned long long block = 1024;
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      for (;;) {
        const unsigned long long first = next.fetch_add(block);
        if (first >= count) break;
        work(first, std::min(count, first + block));
      }
      flint_cleanup();
    });
  }
  for (auto& t : pool) t.join();
}

unsigned thread_count() { return std::max(1u, std::thread::hardware_concurrency()); }

int sweep(unsigned long long count, unsigned long long seed) {
  std::atomic<unsigned long long> wrong{0}, undecided{0}, accurate_checked{0},
      accurate_undecided{0};
  std::mutex out;
  parallel(count, thread_count(), [&](unsigned long long first, unsigned long long end) {
    for (unsigned long long i = first; i < end; ++i) {
      SplitMix64 g{seed * 0x100000000ull + i};
      const double x = sweep_arg(g, i);
      const double expected = reference_double(x);
      const double got = dawson(x);
      if (!detail::dawson_fast_path_decides(x)) ++undecided;
      if (i % 16 == 0 && std::fabs(x) < 1e3 && x != 0 &&
          !same(expected, reference(x, 53, -1022, nullptr, arb_dawson_erfi))) {
        std::lock_guard<std::mutex> lock(out);
        std::printf("the two references disagree at x = %a\n", x);
        ++wrong;
      }
      bool bad = !same(got, expected);
      const double a = std::fabs(x);
      if (i % 4 == 3 && a >= 0x1p-28 && a < 0x1p54) {
        ++accurate_checked;
        bool decided = false;
        bad = bad || !same(std::copysign(detail::dawson_accurate(a, &decided), x), expected);
        if (!decided) ++accurate_undecided;
      }
      const float xf = static_cast<float>(x);
      if (i % 8 == 0 && !same(dawson(xf), reference_float(xf))) {
        std::lock_guard<std::mutex> lock(out);
        std::printf("float mismatch: x = %a: %a, expected %a\n", static_cast<double>(xf),
                    static_cast<double>(dawson(xf)), static_cast<double>(reference_float(xf)));
        ++wrong;
      }
      if (bad) {
        std::lock_guard<std::mutex> lock(out);
        std::printf("mismatch: x = %a: %a, accurate %a, expected %a\n", x, got,
                    detail::dawson_accurate(a), expected);
        ++wrong;
      }
    }
  });
  std::printf(
      "%llu doubles (seed %llu) against Arb: %llu wrong; the accurate path alone on %llu "
      "(undecided on %llu); fast path undecided on %llu (1 in %.0f)\n",
      count, seed, wrong.load(), accurate_checked.load(), accurate_undecided.load(),
      undecided.load(),
      undecided ? static_cast<double>(count) / static_cast<double>(undecided) : 0.0);
  return wrong == 0 ? 0 : 1;
}

std::string hex(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%a", v);
  return b;
}

int cases(unsigned long long count, unsigned long long seed) {
  // The edge cases: the ends of every range and segment, tiny, huge and subnormal results.
  std::vector<double> args = {0x1p-1074,
                              0x1p-1022,
                              0x1.fffffffffffffp-29,
                              0x1p-28,
                              0x1.0000000000001p-28,
                              0x1p-27,
                              1e-8,
                              0x1p-9,
                              0x1.fffffffffffffp-10,
                              0x1p-8,
                              0.5,
                              0x1.ed9c4b8b3a76fp-1 /* near the maximum */,
                              0x1.fffffffffffffp-1,
                              1.0,
                              0x1.0000000000001p+0,
                              0x1.fffffffffffffp+1,
                              4.0,
                              0x1.0000000000001p+2,
                              0x1.fffffffffffffp+2,
                              8.0,
                              0x1.0000000000001p+3,
                              0x1.fffffffffffffp+3,
                              16.0,
                              0x1.0000000000001p+4,
                              100.0,
                              0x1p27,
                              0x1.fffffffffffffp+53,
                              0x1p54,
                              0x1.0000000000001p+54,
                              1e100,
                              0x1p1020,
                              0x1p1021,
                              0x1.fffffffffffffp+1021,
                              0x1p1022,
                              0x1p1023,
                              std::numeric_limits<double>::max()};
  // Ends of the Taylor rows: x0 ± step/2 and one ulp either side.
  for (double e : {0x1p-9 * 3, 1.0 + 0x1p-8, 4.0 + 0x1p-7, 8.0 + 0x1p-5, 0x1p-9 * 255}) {
    args.push_back(std::nextafter(e, 0.0));
    args.push_back(e);
    args.push_back(std::nextafter(e, 100.0));
  }
  // The hardest of `count` random arguments: the fast path marks those within 2^-66 relative of
  // a midpoint; Arb measures how near each is.
  struct Hard {
    double x;
    double distance;
  };
  std::vector<Hard> hard;
  std::mutex m;
  parallel(count, thread_count(), [&](unsigned long long first, unsigned long long end) {
    for (unsigned long long i = first; i < end; ++i) {
      SplitMix64 g{seed * 0x100000000ull + i};
      const double x = (i % 2) ? g.uniform(0, 16) : log_uniform(g, -28, 54);
      if (detail::dawson_fast_path_decides(x)) continue;
      double d = 1.0;
      reference_double(x, &d);
      std::lock_guard<std::mutex> lock(m);
      hard.push_back({x, d});
    }
  });
  std::sort(hard.begin(), hard.end(), [](const Hard& a, const Hard& b) {
    return a.distance < b.distance || (a.distance == b.distance && a.x < b.x);
  });
  std::printf("// SPDX-License-Identifier: MIT\n");
  std::printf(
      "// Generated by: build/verify/cr_check cases %llu %llu > "
      "tests/data/correctly_rounded_cases.h\n",
      count, seed);
  std::printf(
      "// {x, F(x) correctly rounded to double, to float}: Arb, certified by its error balls.\n");
  std::printf(
      "// Edge cases, then the %zu arguments found within 2^-66 of a midpoint among %llu random\n"
      "// ones (uniform on [0, 16] and log-uniform on [2^-28, 2^54]), nearest first.\n",
      std::min<std::size_t>(hard.size(), 60), count);
  std::printf(
      "#pragma once\n\nstruct CorrectlyRoundedCase {\n  double x;\n  double f;\n  float ff;\n"
      "  double midpoint_distance;  // in ulps of the double result; -1 for an edge case\n};\n\n");
  std::printf("inline constexpr CorrectlyRoundedCase kCorrectlyRoundedCases[] = {\n");
  for (double x : args) {
    std::printf("    {%s, %s, %sf, -1},\n", hex(x).c_str(), hex(reference_double(x)).c_str(),
                hex(static_cast<double>(reference_float(static_cast<float>(x)))).c_str());
  }
  for (std::size_t i = 0; i < hard.size() && i < 60; ++i) {
    const double x = hard[i].x;
    std::printf("    {%s, %s, %sf, %.3g},\n", hex(x).c_str(), hex(reference_double(x)).c_str(),
                hex(static_cast<double>(reference_float(static_cast<float>(x)))).c_str(),
                hard[i].distance);
  }
  std::printf("};\n");
  return 0;
}

// The float nearest F(x) from dawson_cf, when v·(1 ± 2^-40) round alike; else Arb's.
float float_reference_fast(float x, std::atomic<unsigned long long>& escalated) {
  const long double v = to_long_double(dawson_cf(static_cast<Extended>(x)));
  const long double margin = std::fabs(v) * 0x1p-40L;
  const float a = static_cast<float>(v - margin);
  const float b = static_cast<float>(v + margin);
  if (same(a, b)) return a;
  ++escalated;
  return reference_float(x);
}

int floats(unsigned threads) {
  std::atomic<unsigned long long> wrong{0}, escalated{0}, undecided{0};
  std::mutex out;
  constexpr unsigned long long all = 1ull << 31;  // magnitudes; the sign is checked by symmetry
  parallel(all, threads, [&](unsigned long long first, unsigned long long end) {
    for (unsigned long long i = first; i < end; ++i) {
      const float x = std::bit_cast<float>(static_cast<std::uint32_t>(i));
      const float got = dawson(x);
      const float neg = dawson(-x);
      bool bad;
      if (x != x) {
        const float quiet = std::bit_cast<float>(static_cast<std::uint32_t>(i) | 0x00400000u);
        bad = !same(got, quiet) || !same(neg, -quiet);
      } else {
        const float expected = float_reference_fast(x, escalated);
        bad = !same(got, expected) || !same(neg, -expected);
        if (std::fabs(x) >= 0x1p-28f && std::fabs(x) < 0x1p54f &&
            !detail::dawson_fast_path_decides(static_cast<double>(x))) {
          ++undecided;
        }
      }
      if (bad) {
        std::lock_guard<std::mutex> lock(out);
        std::printf("mismatch: x = %a: %a\n", static_cast<double>(x), static_cast<double>(got));
        ++wrong;
      }
    }
  });
  std::printf(
      "all 2^32 floats: %llu wrong; Arb asked for %llu; double fast path undecided on %llu\n",
      wrong.load(), escalated.load(), undecided.load());
  return wrong == 0 ? 0 : 1;
}

// Every double within `ulps` ulps below and above each power of two from 2^10 to 2^53 (where
// 1/(2x) lies near a midpoint between doubles) against the accurate path alone, and one in 1024
// of them against Arb.
int powers(unsigned long long ulps) {
  constexpr int first = 10, last = 53;
  const unsigned long long count = (last - first + 1) * 2 * ulps;
  std::atomic<unsigned long long> wrong{0}, accurate{0};
  std::mutex out;
  parallel(count, thread_count(), [&](unsigned long long begin, unsigned long long end) {
    for (unsigned long long i = begin; i < end; ++i) {
      const int e = first + static_cast<int>(i / (2 * ulps));
      const auto j = static_cast<double>(i % ulps + 1);
      const bool below = (i / ulps) % 2 == 0;
      const double p = std::ldexp(1.0, e);
      const double x = below ? p - j * std::ldexp(1.0, e - 53) : p + j * std::ldexp(1.0, e - 52);
      const double got = dawson(x);
      bool bad = !same(got, detail::dawson_accurate(x));
      if (i % 1024 == 0) bad = bad || !same(got, reference_double(x));
      if (detail::dawson_takes_accurate_path(x)) ++accurate;
      if (bad) {
        std::lock_guard<std::mutex> lock(out);
        std::printf("mismatch: x = %a: %a\n", x, got);
        ++wrong;
      }
    }
  });
  std::printf(
      "%llu doubles within %llu ulps of 2^%d .. 2^%d: %llu wrong; %llu took the accurate path\n",
      count, ulps, first, last, wrong.load(), accurate.load());
  return wrong == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  const auto arg = [&](int i, unsigned long long dflt) {
    return argc > i ? std::strtoull(argv[i], nullptr, 10) : dflt;
  };
  if (mode == "sweep") return sweep(arg(2, 1000000), arg(3, 1));
  if (mode == "cases") return cases(arg(2, 10000000), arg(3, 1));
  if (mode == "floats") return floats(static_cast<unsigned>(arg(2, thread_count())));
  if (mode == "powers") return powers(arg(2, 1ull << 20));
  std::fprintf(stderr,
               "usage: cr_check sweep [count [seed]] | cases [count [seed]] | floats [threads] |"
               " powers [ulps]\n");
  return 2;
}
