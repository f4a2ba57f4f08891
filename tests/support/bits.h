// SPDX-License-Identifier: MIT
// Floating-point values as their bits and back, for the tests that compare results bit for bit,
// and in C's hexadecimal form (%a), exact, for their messages. By memcpy: std::bit_cast is missing
// from some standard libraries the tests run with, such as Emscripten's.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

// The value of type To with the bits of v (the two of one size).
template <typename To, typename From>
To bit_copy(From v) {
  static_assert(sizeof(To) == sizeof(From));
  To r;
  std::memcpy(&r, &v, sizeof r);
  return r;
}

inline std::uint64_t bits(double v) { return bit_copy<std::uint64_t>(v); }
inline std::uint32_t bits(float v) { return bit_copy<std::uint32_t>(v); }

inline bool same_bits(double a, double b) { return bits(a) == bits(b); }

inline std::string hex(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%a", v);
  return text;
}
