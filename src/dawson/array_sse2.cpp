// SPDX-License-Identifier: MIT
// The array forms' fast paths on two doubles at a time (SSE2, every x86-64 host).
#include "array_forms.h"

#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
#define DAWSON_LANES 2
#include "array_lanes.h"

namespace dawson_integral::detail {
void dawson_sse2(const double* x, double* y, std::size_t n) { double_array(x, y, n); }
void dawson_sse2(const float* x, float* y, std::size_t n) { float_array(x, y, n); }
}  // namespace dawson_integral::detail
#endif
