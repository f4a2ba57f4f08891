// SPDX-License-Identifier: MIT
// Inside view of the array forms, for the tests and the benchmark: the vector paths by name.
#pragma once

#include <cstddef>

#include "correctly_rounded.h"

namespace dawson_integral::detail {

// The ways the array forms compute: the scalar function on each element, or the fast paths on
// vectors of 2 (SSE2), 4 (AVX2 with FMA) or 8 doubles (AVX-512), the undecided lanes by the
// scalar function.
enum class ArrayPath { scalar, sse2, avx2, avx512 };

// The widest path this host has (the one the array forms take), scalar off x86-64.
ArrayPath array_path_of_host();

// The array forms by the given path (the host's widest where it has not that one); with the guard
// of the caller's environment as the array forms have it (tested once; other than standard, the
// scalar path).
void dawson_by(ArrayPath path, const double* x, double* y, std::size_t n);
void dawson_by(ArrayPath path, const float* x, float* y, std::size_t n);

// The vector paths without the guard (array_sse2.cpp, array_avx2.cpp, array_avx512.cpp).
void dawson_sse2(const double* x, double* y, std::size_t n);
void dawson_sse2(const float* x, float* y, std::size_t n);
void dawson_avx2(const double* x, double* y, std::size_t n);
void dawson_avx2(const float* x, float* y, std::size_t n);
void dawson_avx512(const double* x, double* y, std::size_t n);
void dawson_avx512(const float* x, float* y, std::size_t n);

// The float function's bounds as the vector paths use them (array_lanes.h): the scalar path's.
inline constexpr FloatBounds kArrayFloatBounds{0x1p-48, 0x1p-37, 0x1p-38};

}  // namespace dawson_integral::detail
