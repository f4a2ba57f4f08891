// SPDX-License-Identifier: MIT
// Points z = x + iy (x >= 0, y > 0) for the complex accurate path's test and the generator of its
// committed table: hand-picked ones at every region and method switch, and a seeded sweep across
// the regions. Their expected values come from the certified reference (cdawson_reference.h).
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace complex_test_points {

struct Point {
  double x, y;
};

// Hand-picked points (x >= 0, y > 0).
inline const Point kPoints[] = {
    // small and moderate |z|
    {0.0, 0x1p-1074},
    {0x1p-1074, 0x1p-1074},
    {1e-300, 1e-300},
    {0.5, 0.5},
    {1.0, 1.0},
    {0.924138873004591767, 1e-5},
    {2.0, 3.0},
    {3.0, 2.0},
    {5.5, 5.9},
    {0.0, 1.0},
    {0.0, 6.0},
    {1e-300, 4.0},
    {4.0, 1e-300},
    {0x1p-1074, 10.0},
    {0x1p-1074, 20.0},
    // tiny y down to the least subnormal, at every size of x
    {0.5, 0x1p-1074},
    {0.924138873004591767, 0x1p-1074},
    {3.0, 0x1p-1074},
    {8.0, 0x1p-1074},
    {20.0, 0x1p-1074},
    {1e10, 0x1p-1074},
    {1e300, 0x1p-1074},
    {1.7976931348623157e308, 0x1p-1074},
    {1e5, 0.5},
    {30.0, 0.99},
    // the diagonal
    {3.0, 3.0},
    {10.0, 10.0},
    {1e3, 1e3},
    {1e10, 1e10},
    {1e100, 1e100},
    {1e300, 1e300},
    // near the imaginary axis and large |z|
    {1e-300, 30.0},
    {1e-10, 26.0},
    {0.0, 26.6},
    {1.0, 1e10},
    {0x1p-1074, 1e300},
    {1e300, 1.0},
    {1e300, 1e200},
    // beside max(x, y) = 2^100, where the asymptotic series starts to scale z
    {0x1.fffffffffffffp99, 1.0},
    {0x1p100, 1.0},
    {0x1.fffffffffffffp99, 0x1.3p98},
    {0x1p100, 0x1.3p98},
    {0x1.0000000000001p100, 0x1.fffffffffffffp99},
    {0x1.fffffffffffffp99, 1e-300},
    {0x1p100, 1e-300},
    // beside |z| = 1/32 and 1/4, where the odd series' forms end: near either axis and on the
    // diagonal
    {0x1.fffffffffffffp-6, 1e-300},
    {0x1p-1074, 0x1.0000000000001p-5},
    {0x1.6a09e667f3bccp-6, 0x1.6a09e667f3bcdp-6},
    {0x1.fffffffffffffp-3, 0x1p-1074},
    {0.25, 1e-300},
    {1e-300, 0x1.fffffffffffffp-3},
    {0x1p-1074, 0.25},
    {0x1.6a09e667f3bccp-3, 0x1.6a09e667f3bccp-3},
    {0x1.6a09e667f3bcdp-3, 0x1.6a09e667f3bcdp-3},
    // the overflow lines y^2 - x^2 ~ 709.78 (double) and ~ 88.72 (float)
    {0.0, 26.64},
    {0.0, 26.65},
    {1e-3, 26.6417},
    {3.0, 26.8096},
    {100.0, 103.51},
    {0.0, 9.41},
    {0.0, 9.42},
    {2.0, 9.63},
    // huge y^2 - x^2: only the signs of sin(2xy) and cos(2xy) matter
    {1.0, 1e3},
    {1e-200, 1e200},
    {3.0, 1e300},
    // 2xy near multiples of pi/2 with |exp(-z^2)| large
    {0x1.e2d9b4ac42c8bp-5, 26.65},  // 2xy ~ pi beyond the overflow line: Re finite, Im near it
    {0x1.e2d9b4ac42c8bp-4, 26.65},  // 2xy ~ 2 pi
    {1.0, 0x1.6ac5b262ca1ffp+848},  // 2xy the double closest to a multiple of pi/2 (2^-61 off)
    {0x1.6ac5b262ca1ffp+848, 1.0},
    {0x1.06ee24p+3, 0x1.478bbp+2},  // a truncated midpoint that ends in zero limbs
    {0.0589048622548086, 20.0},
    {0.07853981633974483, 20.0},
    {0.03926990816987241, 20.0},
};

// Seeded points across the regions: the square |z| < 6, log-uniform radius 1e-8 to 1e3 at a
// uniform angle, near either axis (the distance log-uniform down to the least subnormal), the
// diagonal, both overflow lines, log-uniform |z| up to 1e300, and each part log-uniform over the
// whole range of doubles.
inline std::vector<Point> sweep_points(std::size_t count, std::uint64_t seed) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  auto log_uniform = [&](double lo_exp, double hi_exp) {
    return std::exp2(lo_exp + (hi_exp - lo_exp) * unit(gen));
  };
  std::vector<Point> points;
  while (points.size() < count) {
    const int region = static_cast<int>(points.size() % 9);
    double x = 0, y = 0;
    switch (region) {
      case 0:  // the square
        x = 6 * unit(gen);
        y = 6 * unit(gen);
        break;
      case 1: {  // log-uniform radius
        const double r = std::pow(10.0, -8 + 11 * unit(gen)), a = 1.5707963267948966 * unit(gen);
        x = r * std::cos(a);
        y = r * std::sin(a);
        break;
      }
      case 2:  // near the real axis
        x = unit(gen) < 0.5 ? 8 * unit(gen) : log_uniform(-30, 1000);
        y = log_uniform(-1074, 0);
        break;
      case 3:  // near the imaginary axis
        x = log_uniform(-1074, 0);
        y = unit(gen) < 0.5 ? 30 * unit(gen) : log_uniform(-30, 30);
        break;
      case 4: {  // the diagonal, a few ulps apart
        x = log_uniform(-10, 1000);
        y = x;
        const int k = static_cast<int>(unit(gen) * 8) - 4;
        for (int i = 0; i < std::abs(k); ++i) y = std::nextafter(y, k < 0 ? 0.0 : HUGE_VAL);
        break;
      }
      case 5: {  // the overflow line of double, y^2 - x^2 near 709.78
        x = unit(gen) < 0.3 ? log_uniform(-1074, 0) : 40 * unit(gen);
        y = std::sqrt(x * x + 709.78 + 0.2 * (unit(gen) - 0.5));
        break;
      }
      case 6: {  // and of float, near 88.72
        x = unit(gen) < 0.3 ? log_uniform(-149, 0) : 20 * unit(gen);
        y = std::sqrt(x * x + 88.72 + 0.2 * (unit(gen) - 0.5));
        break;
      }
      case 7:  // each part anywhere
        x = log_uniform(-1074, 1024);
        y = log_uniform(-1074, 1024);
        break;
      default: {  // large |z|
        const double r = log_uniform(3, 1000), a = 1.5707963267948966 * unit(gen);
        x = r * std::cos(a);
        y = r * std::sin(a);
        break;
      }
    }
    if (x >= 0 && y > 0 && std::isfinite(x) && std::isfinite(y)) points.push_back({x, y});
  }
  return points;
}

}  // namespace complex_test_points
