// SPDX-License-Identifier: MIT
// The array forms' fast paths on eight doubles at a time, for hosts with AVX-512 (F and DQ) (chosen
// at run time): this unit alone is compiled for them. The exact products by fused multiply-subtract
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
#pragma clang attribute push(__attribute__((target("avx512f,avx512dq,avx2,fma"))), \
                             apply_to = function)
#else
#pragma GCC target("avx512f,avx512dq,avx2,fma")
#endif

#define DAWSON_LANES 8
#define DAWSON_LANES_FMS(a, b, c) _mm512_fmsub_pd(a, b, c)
// Unoptimised, GCC's header makes this a macro whose mask converts with a warning.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-conversion"
static inline __m512d gather_lanes(const char* base, __m512i at) {
  return _mm512_mask_i64gather_pd(_mm512_setzero_pd(), 0xff, at, base, 1);
}
#pragma GCC diagnostic pop
#define DAWSON_LANES_GATHER(base, at) gather_lanes(base, same_bits<__m512i>(at))
#include "array_lanes.h"

namespace dawson_integral::detail {
void dawson_avx512(const double* x, double* y, std::size_t n) { double_array(x, y, n); }
void dawson_avx512(const float* x, float* y, std::size_t n) { float_array(x, y, n); }
}  // namespace dawson_integral::detail

#if defined(__clang__)
#pragma clang attribute pop
#endif
#endif
