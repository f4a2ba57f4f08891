// SPDX-License-Identifier: MIT
// Seeded, replayable sets of arguments z = x + iy for Dawson's integral of a complex argument,
// shared by the test-data generator and the checker. A set is made of blocks; block k of a set
// depends on the seed, the set, the format and k alone, so that any thread can make any block and
// every run sees the same points.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "cdawson_reference.h"

namespace dawson_integral::reference {

enum class Set {
  square,     // |Re|, |Im| < 6, uniform
  near_real,  // Re uniform in (-6, 6), |Im| log-uniform from the least subnormal to 1
  near_imag,  // the same with the parts exchanged
  axes,       // one part ±0, the other uniform in (-8, 8) or log-uniform over the whole format
  radius,     // |z| log-uniform from 1e-8 to 1e3, uniform angle
  diagonal,   // |Re| = |Im|, uniform to 30 or log-uniform to 1e300 (binary32: 1e38)
  overflow,   // y² - x² within 2 of the overflow threshold ln(max)+0.12 (709.9; binary32 88.8)
  large,      // |z| log-uniform from 10 to the largest finite value, uniform angle
  bits,       // random bit patterns, every finite value of the format alike
  zero_re,    // beside the zero curves of Re F: root-finding along lines, then the neighbours
  zero_im,    // beside the zero curves of Im F
  zeros,      // about the zeros of F
  midpoint,   // of 64 candidates a block, the two whose Re F or Im F lies nearest a midpoint
};

inline constexpr Set kSets[] = {Set::square,  Set::near_real, Set::near_imag, Set::axes,
                                Set::radius,  Set::diagonal,  Set::overflow,  Set::large,
                                Set::bits,    Set::zero_re,   Set::zero_im,   Set::zeros,
                                Set::midpoint};

std::string_view set_name(Set set);
// The set of that name; false if there is none.
bool set_from_name(std::string_view name, Set& set);

struct Point {
  double x, y;
};

// Appends the points of block `block` of `set` made for `format` (binary32 points are floats,
// held in doubles). A random set's block has 16 points; a root-finding block up to 6 (none where
// eight tries found no sign change); a block about a zero 9; a midpoint block 2.
void generate_block(Set set, Format format, std::uint64_t seed, std::uint64_t block,
                    std::vector<Point>& out);

// The index-th candidate of a search for the arguments nearest a midpoint: a point of one of the
// random sets square, near_real, near_imag, radius, diagonal and overflow, drawn at random.
Point midpoint_candidate(Format format, std::uint64_t seed, std::uint64_t index);

}  // namespace dawson_integral::reference
