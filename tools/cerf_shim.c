/* SPDX-License-Identifier: MIT */
/* libcerf's cdawson (Debian libcerf-dev) for C++ callers: its header declares C99 complex
   types, which C++ does not have, so the parts go in and out as doubles. */
#include <cerf.h>
#include <complex.h>

void cerf_cdawson_parts(double x, double y, double* re, double* im);

void cerf_cdawson_parts(double x, double y, double* re, double* im) {
  const double _Complex f = cdawson(CMPLX(x, y));
  *re = creal(f);
  *im = cimag(f);
}
