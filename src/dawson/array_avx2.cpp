// SPDX-License-Identifier: MIT
// The array forms' fast paths on four doubles at a time, for hosts with AVX2 and FMA (chosen at
// run time): this unit alone is compiled for them. The exact products by fused multiply-subtract
// give the same doubles as Dekker's (see array_lanes.h).
#include "array_forms.h"

#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__) && !defined(_WIN32)
#include <dawson/dawson.h>
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "array_forms.h"
#include "correctly_rounded.h"
#include "correctly_rounded_tables.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,fma"))), apply_to = function)
#else
#pragma GCC target("avx2,fma")
#endif

#define DAWSON_LANES 4
#define DAWSON_LANES_FMS(a, b, c) _mm256_fmsub_pd(a, b, c)
#define DAWSON_LANES_GATHER(base, at) \
  _mm256_i64gather_pd(reinterpret_cast<const double*>(base), same_bits<__m256i>(at), 1)
#include "array_lanes.h"

namespace dawson_integral::detail {
void dawson_avx2(const double* x, double* y, std::size_t n) { double_array(x, y, n); }
void dawson_avx2(const float* x, float* y, std::size_t n) { float_array(x, y, n); }
}  // namespace dawson_integral::detail

#if defined(__clang__)
#pragma clang attribute pop
#endif
#endif
