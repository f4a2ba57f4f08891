// SPDX-License-Identifier: MIT
// The argument sets of cdawson_points.h.
#include "cdawson_points.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "arguments.h"
#include "cdawson_zeros.h"

namespace dawson_integral::reference {
namespace {

constexpr std::string_view kNames[] = {"square",   "near_real", "near_imag", "axes", "radius",
                                       "diagonal", "overflow",  "large",     "bits", "zero_re",
                                       "zero_im",  "zeros",     "midpoint"};

bool is_float(Format format) { return format.digits == 24; }

// v rounded to the format (binary32 by the conversion, which rounds to nearest). Through a
// volatile: GCC 12 at -O2 vectorizes a pair of these conversions and then drops the vector's
// store as dead (seen with Debian's GCC 12.2).
double to_format(double v, Format format) {
  if (!is_float(format)) return v;
  const volatile float f = static_cast<float>(v);
  return static_cast<double>(f);
}

// The neighbour of v >= 0 in the format, one step up (+1) or down (-1), staying >= 0.
double step(double v, int direction, Format format) {
  if (is_float(format)) {
    auto u = std::bit_cast<std::uint32_t>(static_cast<float>(v));
    if (direction < 0 && u == 0) return 0.0;
    u = direction > 0 ? u + 1 : u - 1;
    return static_cast<double>(std::bit_cast<float>(u));
  }
  auto u = std::bit_cast<std::uint64_t>(v);
  if (direction < 0 && u == 0) return 0.0;
  u = direction > 0 ? u + 1 : u - 1;
  return std::bit_cast<double>(u);
}

// The value halfway, in the order of the format's representations, between 0 <= a < b.
double between(double a, double b, Format format) {
  if (is_float(format)) {
    const auto ua = std::bit_cast<std::uint32_t>(static_cast<float>(a));
    const auto ub = std::bit_cast<std::uint32_t>(static_cast<float>(b));
    return static_cast<double>(std::bit_cast<float>(ua + (ub - ua) / 2));
  }
  const auto ua = std::bit_cast<std::uint64_t>(a);
  const auto ub = std::bit_cast<std::uint64_t>(b);
  return std::bit_cast<double>(ua + (ub - ua) / 2);
}

struct Limits {
  int least_exponent;      // least subnormal 2^least_exponent
  int max_exponent;        // values below 2^max_exponent
  double max_decade;       // log10 of the largest finite value, rounded down
  double overflow_excess;  // y² - x² where |F| ~ (√π/2)·exp(y² - x²) reaches the largest value
};

Limits limits(Format format) {
  // ln(max) - ln(√π/2): binary64 709.78 + 0.12, binary32 88.72 + 0.12.
  if (is_float(format)) return {-149, 128, 38, 88.7228391116729996 + 0.1207822376352452};
  return {-1074, 1024, 308, 709.782712893383973 + 0.1207822376352452};
}

// A generator for one block: the seed, the set, the format and the block mixed.
SplitMix64 block_generator(std::uint64_t seed, Set set, Format format, std::uint64_t block) {
  SplitMix64 g{seed * 0x9e3779b97f4a7c15u ^ (static_cast<std::uint64_t>(set) << 56) ^
               (is_float(format) ? 1ull << 55 : 0) ^ block};
  g.next();
  return g;
}

double log_uniform2(SplitMix64& g, double lo_exponent, double hi_exponent) {
  return std::exp2(g.uniform(lo_exponent, hi_exponent));
}

double random_bits(SplitMix64& g, Format format) {
  if (is_float(format)) {
    for (;;) {
      const float f = std::bit_cast<float>(static_cast<std::uint32_t>(g.next() >> 32));
      if (std::isfinite(f)) return static_cast<double>(f);
    }
  }
  return g.any_magnitude();
}

Point random_point(Set set, Format format, SplitMix64& g) {
  const Limits lim = limits(format);
  constexpr double kTwoPi = 2 * std::numbers::pi;
  switch (set) {
    case Set::square:
      return {g.uniform(-6, 6), g.uniform(-6, 6)};
    case Set::near_real:
      return {g.uniform(-6, 6), g.sign() * log_uniform2(g, lim.least_exponent, 0)};
    case Set::near_imag:
      return {g.sign() * log_uniform2(g, lim.least_exponent, 0), g.uniform(-6, 6)};
    case Set::axes: {
      const double other =
          (g.next() & 1) ? g.uniform(-8, 8)
                         : g.sign() * log_uniform2(g, lim.least_exponent, lim.max_exponent - 1);
      const double zero = g.sign() * 0.0;
      return (g.next() & 1) ? Point{other, zero} : Point{zero, other};
    }
    case Set::radius: {
      const double r = std::pow(10.0, g.uniform(-8, 3));
      const double t = g.uniform(0, kTwoPi);
      return {r * std::cos(t), r * std::sin(t)};
    }
    case Set::diagonal: {
      const double m = (g.next() & 1)
                           ? g.uniform(0, 30)
                           : std::pow(10.0, g.uniform(-lim.max_decade + 8, lim.max_decade - 8));
      return {g.sign() * m, g.sign() * m};
    }
    case Set::overflow: {
      const double x = std::pow(10.0, g.uniform(-3, is_float(format) ? 4 : 6));
      const double excess = lim.overflow_excess + g.uniform(-2, 2);
      return {g.sign() * x, g.sign() * std::sqrt(x * x + excess)};
    }
    case Set::large: {
      const double r = std::pow(10.0, g.uniform(1, lim.max_decade));
      const double t = g.uniform(0, kTwoPi);
      return {r * std::cos(t), r * std::sin(t)};
    }
    default:
      return {random_bits(g, format), random_bits(g, format)};
  }
}

// The sign of a part of F at a point of the first quadrant (the reference's rounding keeps it,
// down to a signed zero or infinity).
bool part_negative(bool imaginary, double x, double y) {
  const ComplexParts f = cdawson(x, y, kDoubleFormat);
  return std::signbit(imaginary ? f.im : f.re);
}

// Beside a zero curve of one part: along a line (x fixed, y varying, or the reverse) in a window
// about as long as two of the curves' spacing π/(2·c), 17 samples for a sign change, then a
// bisection on the format's values to two neighbours of opposite sign; the block is they and two
// more on either side, in one quadrant chosen at random.
void zero_curve_block(bool imaginary, Format format, SplitMix64& g, std::vector<Point>& out) {
  const Limits lim = limits(format);
  for (int attempt = 0; attempt < 8; ++attempt) {
    bool vertical = (g.next() & 1) != 0;
    double c = 0, lo = 0, hi = 0;
    if (imaginary && g.next() % 4 == 0) {
      // Im F's curve that leaves the real axis at the zero of F'(x), x = 0.924.
      vertical = false;
      c = log_uniform2(g, lim.least_exponent, -1);
      lo = 0.5;
      hi = 1.5;
    } else {
      c = (g.next() & 1) ? g.uniform(0, 30) : std::pow(10.0, g.uniform(-3, 3));
      // Beyond y² - x² = overflow the parts are infinite; below x² - y² = 40 exp(-z²) is too
      // small against 1/(2z) for a part to change sign (but for the curve near the real axis).
      const double top = vertical ? std::sqrt(c * c + lim.overflow_excess) : std::sqrt(c * c + 40);
      const double bottom = std::sqrt(std::max(0.0, c * c - (vertical ? 40 : lim.overflow_excess)));
      const double window = std::min(top - bottom, std::numbers::pi / std::max(c, 0.5));
      lo = g.uniform(bottom, top - window);
      hi = lo + window;
    }
    c = to_format(c, format);
    lo = to_format(lo, format);
    hi = to_format(hi, format);
    auto negative_at = [&](double t) {
      return vertical ? part_negative(imaginary, c, t) : part_negative(imaginary, t, c);
    };
    constexpr int kSamples = 16;
    double a = lo;
    bool sign_a = negative_at(a);
    bool found = false;
    double b = a;
    for (int k = 1; k <= kSamples && !found; ++k) {
      b = to_format(lo + (hi - lo) * k / kSamples, format);
      if (b <= a) continue;
      const bool sign_b = negative_at(b);
      if (sign_b != sign_a) {
        found = true;
      } else {
        a = b;
      }
    }
    if (!found) continue;
    // a and b of opposite signs: halve until they are neighbours.
    for (;;) {
      const double m = between(a, b, format);
      if (m == a || m == b) break;
      if (negative_at(m) == sign_a) {
        a = m;
      } else {
        b = m;
      }
    }
    const double sx = g.sign(), sy = g.sign();
    const double ts[] = {
        step(step(a, -1, format), -1, format), step(a, -1, format), a, b, step(b, 1, format),
        step(step(b, 1, format), 1, format)};
    for (double t : ts) out.push_back(vertical ? Point{sx * c, sy * t} : Point{sx * t, sy * c});
    return;
  }
}

// About a zero of F: the first 48 blocks the nearest values of the format and their neighbours
// (a 3 x 3 grid), later blocks 9 points at random distances 2^-50 to 2^-10 times |z0| from it.
void zero_block(Format format, SplitMix64& g, std::uint64_t block, std::vector<Point>& out) {
  constexpr std::size_t kCount = std::size(kZeros);
  const Zero z0 = kZeros[block % kCount];
  const double sx = g.sign(), sy = g.sign();
  if (block < kCount) {
    const double x0 = to_format(z0.x, format), y0 = to_format(z0.y, format);
    for (int i = -1; i <= 1; ++i) {
      for (int j = -1; j <= 1; ++j) {
        const double x = i == 0 ? x0 : step(x0, i, format);
        const double y = j == 0 ? y0 : step(y0, j, format);
        out.push_back({sx * x, sy * y});
      }
    }
    return;
  }
  const double r0 = std::hypot(z0.x, z0.y);
  for (int k = 0; k < 9; ++k) {
    const double r = r0 * log_uniform2(g, -50, -10);
    const double t = g.uniform(0, 2 * std::numbers::pi);
    out.push_back({sx * to_format(z0.x + r * std::cos(t), format),
                   sy * to_format(z0.y + r * std::sin(t), format)});
  }
}

Point candidate(Format format, SplitMix64& g) {
  constexpr Set kFrom[] = {Set::square, Set::near_real, Set::near_imag,
                           Set::radius, Set::diagonal,  Set::overflow};
  const Point p = random_point(kFrom[g.next() % std::size(kFrom)], format, g);
  return {to_format(p.x, format), to_format(p.y, format)};
}

// Of 64 candidates from the random sets, the one whose Re F and the one whose Im F lies nearest a
// midpoint of the format.
void midpoint_block(Format format, SplitMix64& g, std::vector<Point>& out) {
  Point best_re{0, 0}, best_im{0, 0};
  double least_re = 2, least_im = 2;
  for (int k = 0; k < 64; ++k) {
    const Point p = candidate(format, g);
    Detail d;
    cdawson(p.x, p.y, format, &d);
    if (!d.decided) continue;
    if (d.distance_re < least_re) {
      least_re = d.distance_re;
      best_re = p;
    }
    if (d.distance_im < least_im) {
      least_im = d.distance_im;
      best_im = p;
    }
  }
  if (least_re < 2) out.push_back(best_re);
  if (least_im < 2) out.push_back(best_im);
}

}  // namespace

std::string_view set_name(Set set) { return kNames[static_cast<int>(set)]; }

bool set_from_name(std::string_view name, Set& set) {
  for (Set s : kSets) {
    if (set_name(s) == name) {
      set = s;
      return true;
    }
  }
  return false;
}

Point midpoint_candidate(Format format, std::uint64_t seed, std::uint64_t index) {
  SplitMix64 g = block_generator(seed, Set::midpoint, format, index ^ (1ull << 54));
  return candidate(format, g);
}

void generate_block(Set set, Format format, std::uint64_t seed, std::uint64_t block,
                    std::vector<Point>& out) {
  SplitMix64 g = block_generator(seed, set, format, block);
  switch (set) {
    case Set::zero_re:
    case Set::zero_im:
      zero_curve_block(set == Set::zero_im, format, g, out);
      return;
    case Set::zeros:
      zero_block(format, g, block, out);
      return;
    case Set::midpoint:
      midpoint_block(format, g, out);
      return;
    default:
      for (int k = 0; k < 16; ++k) {
        const Point p = random_point(set, format, g);
        out.push_back({to_format(p.x, format), to_format(p.y, format)});
      }
  }
}

}  // namespace dawson_integral::reference
