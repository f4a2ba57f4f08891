// SPDX-License-Identifier: MIT
// The correctly rounded Dawson integral over arrays: every element as the scalar function gives
// it, bit for bit and with the same treatment of the caller's floating-point environment, since
// each element is the scalar function's call.
#include <dawson/dawson.h>
#include <dawson/dawson_c.h>

#include <cstddef>

namespace dawson_integral {

void dawson(const double* x, double* y, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) y[i] = dawson(x[i]);
}

void dawson(const float* x, float* y, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) y[i] = dawson(x[i]);
}

}  // namespace dawson_integral

extern "C" {
void cr_dawson_n(const double* x, double* y, size_t n) { dawson_integral::dawson(x, y, n); }
void cr_dawsonf_n(const float* x, float* y, size_t n) { dawson_integral::dawson(x, y, n); }
}
