// SPDX-License-Identifier: MIT
// Floating-point values as their bits, for the tests that compare results bit for bit, and in C's
// hexadecimal form (%a), exact, for their messages.
#pragma once

#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>

inline std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }
inline std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

inline bool same_bits(double a, double b) { return bits(a) == bits(b); }

inline std::string hex(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%a", v);
  return text;
}
