// SPDX-License-Identifier: MIT
// Seeded, replayable argument sets shared by the data generator and the differential sweep.
#pragma once

#include <bit>
#include <cstdint>
#include <limits>

// SplitMix64: a small, fully specified generator, so every run and every machine sees the same
// arguments for the same seed.
struct SplitMix64 {
  std::uint64_t state;
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15u);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
  }
  // Uniform in [0, 1), 53 random bits.
  double unit() { return static_cast<double>(next() >> 11) * 0x1p-53; }
  double sign() { return (next() & 1) ? -1.0 : 1.0; }
  // A finite double of either sign with a uniformly random bit pattern: every binary exponent,
  // subnormals included, is equally likely.
  double any_magnitude() {
    for (;;) {
      const double d = std::bit_cast<double>(next());
      if (d == d && d - d == 0) return d;
    }
  }
  double uniform(double lo, double hi) { return lo + (hi - lo) * unit(); }
};

// The i-th random argument of a sweep: a mix of all magnitudes, the everyday range [-10, 10],
// and the band 5.5 to 6.5 where the continued fraction takes the most steps.
inline double sweep_argument(SplitMix64& g, std::uint64_t i) {
  switch (i % 4) {
    case 0:
    case 1:
      return g.any_magnitude();
    case 2:
      return g.sign() * g.uniform(0, 10);
    default:
      return g.sign() * g.uniform(5.5, 6.5);
  }
}
