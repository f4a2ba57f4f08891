// SPDX-License-Identifier: MIT
// The complex accurate path's cost per call at each working precision alone (128 to 4096 bits),
// on arguments drawn afresh for every call from four sets: the square |Re|, |Im| < 6; log-uniform
// |z| from 1e-8 to 1e3; near the real axis (y log-uniform down to 2^-1074, x < 8); and the most
// costly one, where Taylor's series runs at the largest |z| a precision gives it
// (|z|^2 just below 0.7p + 40). Prints a table in microseconds a call; no figure is asserted.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>

#include "complex_accurate.h"

namespace {

using dawson_integral::detail::cdawson_accurate_up_to;
using dawson_integral::detail::kDoubleFormat;

double microseconds_a_call(int set, int bits, int calls, std::mt19937_64& gen) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  double total = 0;
  for (int i = 0; i < calls; ++i) {
    double x, y;
    switch (set) {
      case 0:
        x = 6 * unit(gen);
        y = 6 * unit(gen);
        break;
      case 1: {
        const double r = std::pow(10.0, -8 + 11 * unit(gen)), a = 1.5707963267948966 * unit(gen);
        x = r * std::cos(a);
        y = r * std::sin(a);
        break;
      }
      case 2:
        x = 8 * unit(gen);
        y = std::exp2(-1074 * unit(gen));
        break;
      default: {
        const double r = std::sqrt(0.7 * bits + 39), a = 0.3 + 0.9 * unit(gen);
        x = r * std::cos(a);
        y = r * std::sin(a);
        break;
      }
    }
    const auto start = std::chrono::steady_clock::now();
    int used = 0;
    const auto parts = cdawson_accurate_up_to(x, y, kDoubleFormat, bits, bits, &used);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (parts.re != parts.re) std::puts("");  // keeps the call
  }
  return 1e6 * total / calls;
}

}  // namespace

int main() {
  std::mt19937_64 gen(1);
  std::printf(
      "| bits | square |z|<6 | log-uniform |z| | near the real axis | largest Taylor |z| |\n");
  std::printf("|---:|---:|---:|---:|---:|\n");
  for (int bits = 128; bits <= dawson_integral::detail::kComplexAccurateLimit; bits *= 2) {
    const int calls = bits <= 512 ? 200 : bits <= 1024 ? 40 : 6;
    std::printf("| %d", bits);
    for (int set = 0; set < 4; ++set)
      std::printf(" | %.0f", microseconds_a_call(set, bits, calls, gen));
    std::printf(" |\n");
    std::fflush(stdout);
  }
}
