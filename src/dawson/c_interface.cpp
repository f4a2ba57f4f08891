// SPDX-License-Identifier: MIT
// The C interface: the evaluators under C names, and the console's report into a caller's buffer.
// No exception leaves a function here.
#include <dawson/dawson.h>
#include <dawson/dawson_c.h>

#include <cstring>
#include <sstream>
#include <string>

#include "../console/console.h"
#include "fp_environment.h"

using namespace dawson_integral;

extern "C" {

long double dawson_integral_cf(long double x) {
#if DAWSON_EXTENDED_IS_SOFT
  return to_long_double(dawson_cf(static_cast<double>(x)));
#else
  return dawson_cf(x);
#endif
}

double dawson_integral_f1(double x) { return dawson_f1(x); }
double dawson_integral_f2(double x) { return dawson_f2(x); }
double dawson_integral_f3(double x) { return dawson_f3(x); }
double dawson_integral_f4(double x) { return dawson_f4(x); }
double dawson_integral_f5(double x) { return dawson_f5(x); }

double cr_dawson(double x) { return dawson(x); }
float cr_dawsonf(float x) { return dawson(x); }

size_t dawson_integral_report(double x, char* buffer, size_t size) {
  std::string text;
  try {
    // The digits are written under the standard environment too: a conversion may round.
    text = in_standard_environment(
        [](double v) {
          std::ostringstream out;
          write_report(out, static_cast<Extended>(v));  // exact widening
          return out.str();
        },
        x);
  } catch (...) {  // out of memory: nothing to report
    text.clear();
  }
  if (size > 0) {
    const std::size_t kept = text.size() < size ? text.size() : size - 1;
    std::memcpy(buffer, text.data(), kept);
    buffer[kept] = '\0';
  }
  return text.size();
}

}  // extern "C"
