// SPDX-License-Identifier: MIT
// Prints F(1) from the installed library: 0.53807950691276842 and 0.538081 expected.
#include <dawson/dawson.h>

#include <cstdio>

using namespace dawson_integral;

int main() {
  std::printf("%.17Lg %.6g\n", dawson_cf(1.0L), dawson_f5(1.0));
  return 0;
}
