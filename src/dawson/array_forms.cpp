// SPDX-License-Identifier: MIT
// The correctly rounded Dawson integral over arrays: every element as the scalar function gives
// it, bit for bit. On x86-64 the fast paths run on vectors (array_lanes.h: SSE2 everywhere, AVX2
// with FMA or AVX-512 where the host has them, chosen once at the library's start), and the lanes
// they leave undecided are the scalar function's. Their error bounds hold in the standard
// floating-point environment only: it is tested once per call, and a caller in another one gets
// the scalar function on each element, which computes in the standard one.
#include "array_forms.h"

#include <dawson/dawson.h>
#include <dawson/dawson_c.h>

#include <cstddef>

#include "fp_environment.h"

#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
#define DAWSON_ARRAY_VECTORS 1
// GCC does not keep the stack aligned for the 32- and 64-byte vectors it spills on Windows.
#if !defined(_WIN32)
#define DAWSON_ARRAY_WIDE_VECTORS 1
#endif
#endif

namespace dawson_integral {
namespace {

template <typename T>
void scalar_loop(const T* x, T* y, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) y[i] = dawson(x[i]);
}

detail::ArrayPath host_path() {
#if DAWSON_ARRAY_WIDE_VECTORS
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq"))
    return detail::ArrayPath::avx512;
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
    return detail::ArrayPath::avx2;
  return detail::ArrayPath::sse2;
#elif DAWSON_ARRAY_VECTORS
  return detail::ArrayPath::sse2;
#else
  return detail::ArrayPath::scalar;
#endif
}

// Chosen once; a call before (from another unit's static constructor) takes the scalar path.
const detail::ArrayPath kHostPath = host_path();

#if DAWSON_ARRAY_VECTORS
bool in_standard_environment_now() {
  using namespace fp_environment;
  const Controls found = read_controls<double_units>();
  return found == standard_form<double_units>(found);
}
#endif

template <typename T>
void by_path(detail::ArrayPath path, const T* x, T* y, std::size_t n) {
#if DAWSON_ARRAY_VECTORS
  if (path != detail::ArrayPath::scalar && in_standard_environment_now()) {
    switch (path) {
#if DAWSON_ARRAY_WIDE_VECTORS
      case detail::ArrayPath::avx512:
        return detail::dawson_avx512(x, y, n);
      case detail::ArrayPath::avx2:
        return detail::dawson_avx2(x, y, n);
#endif
      default:
        return detail::dawson_sse2(x, y, n);
    }
  }
#else
  (void)path;
#endif
  scalar_loop(x, y, n);
}

// A path wider than the host's is taken as the host's.
detail::ArrayPath at_most_host(detail::ArrayPath path) {
  return static_cast<int>(path) < static_cast<int>(kHostPath) ? path : kHostPath;
}

}  // namespace

detail::ArrayPath detail::array_path_of_host() { return host_path(); }

void detail::dawson_by(ArrayPath path, const double* x, double* y, std::size_t n) {
  by_path(at_most_host(path), x, y, n);
}
void detail::dawson_by(ArrayPath path, const float* x, float* y, std::size_t n) {
  by_path(at_most_host(path), x, y, n);
}

void dawson(const double* x, double* y, std::size_t n) { by_path(kHostPath, x, y, n); }
void dawson(const float* x, float* y, std::size_t n) { by_path(kHostPath, x, y, n); }

}  // namespace dawson_integral

extern "C" {
void cr_dawson_n(const double* x, double* y, size_t n) { dawson_integral::dawson(x, y, n); }
void cr_dawsonf_n(const float* x, float* y, size_t n) { dawson_integral::dawson(x, y, n); }
}
