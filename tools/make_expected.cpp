// SPDX-License-Identifier: MIT
// Writes the expected results of the six evaluators, bit for bit, as the MPFR emulation computes
// them, for a fixed set of arguments: named points, the overflow limits, subnormals, and seeded
// random arguments over all magnitudes, in the band 5.5 to 6.5 and in 10 to 100, and arguments
// whose loop ends late without reaching its bound.
// Usage: make_expected > tests/data/expected.csv   (no options: the output depends on nothing else)
// Before writing, it checks that the emulation reproduces the documented convergent counts.
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "arguments.h"
#include "emulation.h"

namespace {

constexpr std::uint64_t seed = 20261222;

// Index of the last convergent for named arguments, as documented for the continued fraction.
struct StepCount {
  double x;
  int last_index;
};
const std::vector<StepCount> documented_steps{
    {0, 3},  {1e-10, 3}, {0.1, 12}, {0.5, 17}, {1, 22},  {2, 35},  {3, 51},   {5, 64},
    {6, 70}, {6.5, 51},  {7, 33},   {10, 20},  {100, 8}, {1e5, 3}, {1e10, 4}, {1e300, 3},
};

// Named points: the documented extremes, range ends and landmarks of both evaluators.
const std::vector<double> named{
    0.0,
    1e-10,
    1.5e-10,
    1.6e-10,
    1.7e-10,
    1e-8,
    1.1e-8,
    1.2e-8,
    1e-3,
    0.01,
    0.1,
    0.25,
    0.5,
    0.58,
    1.0,
    1.07,
    1.33,
    1.44,
    1.5,
    1.53,
    1.78,
    2.0,
    2.24,
    2.75,
    3.0,
    3.4,
    4.0,
    4.4,
    5.0,
    5.5,
    6.0,
    6.5,
    6.61,
    7.0,
    7.5,
    10.0,
    12.0,
    20.0,
    100.0,
    1e5,
    1e8,
    1e10,
    1e20,
    1e100,
    1e200,
    1e300,
    std::numeric_limits<double>::max(),
    std::numeric_limits<double>::infinity(),
    // The loop reaches its bound without two equal convergents: found by the emulation among
    // 6·10^6 seeded random arguments in 5.5 to 6.5 (about 2.5 in a million).
    0x1.83e90f0e1e4d3p+2,
    0x1.7c6d802b86ebap+2,
    0x1.77c9b88c76f5ap+2,
    0x1.732b6fe4765fp+2,
    0x1.94cae533381eap+2,
    0x1.70593a20d996cp+2,
};

// The loop ends on two equal convergents after 88 to 97 passes (last convergent 90 to 99), two
// arguments for each count: the first found among 3·10^6 arguments uniform in 5.5 to 6.5
// (SplitMix64 seed 20261223). The emulation checks each count before the file is written.
struct LongLoop {
  double x;
  int last_index;
};
const std::vector<LongLoop> long_loops{
    {0x1.6f7bfdbd44eacp+2, 90}, {0x1.897824d69546bp+2, 90}, {0x1.7cfcdddc9316dp+2, 91},
    {0x1.6df32740ad978p+2, 91}, {0x1.842b1072ccb0fp+2, 92}, {0x1.6fc6504f0042fp+2, 92},
    {0x1.96b10bdc8ba61p+2, 93}, {0x1.9311fbc881ebp+2, 93},  {0x1.89bb7a389c2e7p+2, 94},
    {0x1.82381843f911fp+2, 94}, {0x1.7c00357e7e4bfp+2, 95}, {0x1.72a0c849673efp+2, 95},
    {0x1.8c80ed32df002p+2, 96}, {0x1.9032c1c8c586dp+2, 96}, {0x1.6e69b2ac2acf8p+2, 97},
    {0x1.7869284700503p+2, 97}, {0x1.727a7918ef7d6p+2, 98}, {0x1.7b8358ebe60ep+2, 98},
    {0x1.7c678b385775ap+2, 99}, {0x1.760646f84b372p+2, 99},
};

// Where the loop runs to its last convergent and only that one's denominator overflows (the
// result is then 1/(2x), from B at that step alone).
const std::vector<double> last_step_overflows{0x1.000004p+82, 0x1.000003fffp+82};

// Overflow limits: the continued fraction's k-th convergent, and the approximations' y, P and Q.
const std::vector<double> limits{
    3.23e24, 1.42e123, 2.25e205, 2.84e246, 1.27e308, 1.49e-154, 1.34e154, 1.18e77,
    2.06e77, 3.11e51,  4.85e51,  5.33e38,  7.64e38,  1.19e31,   1.59e31,  9.44e25,
};

void check_documented_steps() {
  int wrong = 0;
  std::vector<StepCount> counts = documented_steps;
  for (const auto& [x, last_index] : long_loops) counts.push_back({x, last_index});
  for (const auto& [x, last_index] : counts) {
    for (const double s : {x, -x}) {
      const int found = emulate(s).last_index;
      if (found != last_index) {
        std::fprintf(stderr, "make_expected: %a ends at convergent %d, documented %d\n", s, found,
                     last_index);
        ++wrong;
      }
    }
  }
  if (wrong) std::exit(1);
}

}  // namespace

int main() {
  emulation_init();
  check_documented_steps();

  // Named points, limits and subnormals with both signs; random arguments as drawn.
  std::vector<double> both_signs = named;
  both_signs.insert(both_signs.end(), last_step_overflows.begin(), last_step_overflows.end());
  for (const double x : limits) {
    for (const double near : {x, std::nextafter(x, 0.0), x * 0.999, x * 1.001})
      both_signs.push_back(near);
  }
  for (const double x : {0x1p-1074, 0x1p-1073, 0x3p-1074, 0x1p-1040, 0x1.fffffffffffffp-1023,
                         0x1p-1022, 0x1.0000000000001p-1022})
    both_signs.push_back(x);

  std::vector<double> xs;
  for (const double x : both_signs) {
    xs.push_back(x);
    xs.push_back(-x);
  }
  SplitMix64 g{seed};
  for (int i = 0; i < 1500; ++i) xs.push_back(g.any_magnitude());
  for (int i = 0; i < 1000; ++i) xs.push_back(g.sign() * g.uniform(0, 10));
  for (int i = 0; i < 1000; ++i) xs.push_back(g.sign() * g.uniform(5.5, 6.5));
  for (int i = 0; i < 500; ++i) xs.push_back(g.sign() * g.uniform(10, 20));
  for (int i = 0; i < 200; ++i) xs.push_back(g.sign() * std::ldexp(g.unit(), -1022));
  for (int i = 0; i < 500; ++i) xs.push_back(g.sign() * g.uniform(20, 100));
  for (const auto& [x, last_index] : long_loops) {
    xs.push_back(x);
    xs.push_back(-x);
  }

  std::printf("# Expected results of dawson_cf and dawson_f1 to dawson_f5, bit for bit.\n");
  std::printf("# Made by tools/make_expected (an MPFR emulation of the operation sequences:\n");
  std::printf("# Extended = 64-bit significand, exponents 2^-16445 to 2^16384, subnormalized;\n");
  std::printf(
      "# double = 53 bits, binary64 range, subnormalized; round to nearest, ties to even).\n");
  std::printf("# Arguments: named points, overflow limits and neighbours, subnormals, and\n");
  std::printf("# SplitMix64 seed %llu: 1500 of any magnitude, 1000 in +-[0,10], 1000 in\n",
              static_cast<unsigned long long>(seed));
  std::printf("# +-[5.5,6.5], 500 in +-[10,20], 200 subnormal, 500 in +-[20,100]; then the\n");
  std::printf("# arguments ending at convergent 90 to 99; both signs of every fixed point.\n");
  std::printf("# Columns: x, index of the last convergent, dawson_cf, dawson_f1 ... dawson_f5\n");
  // The tool's version on a line of its own, which the comparison with a regenerated file skips.
  std::printf("# Tools: MPFR %s\n", mpfr_get_version());
  for (const double x : xs) {
    const Emulated e = emulate(x);
    std::printf("%a %d %s %s %s %s %s %s\n", x, e.last_index, e.cf.c_str(), e.f[1].c_str(),
                e.f[2].c_str(), e.f[3].c_str(), e.f[4].c_str(), e.f[5].c_str());
  }
  return 0;
}
