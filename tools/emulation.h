// SPDX-License-Identifier: MIT
// An emulation of the evaluators' exact operation sequences in MPFR: Extended as 64-bit
// significands with the x87 exponent range and gradual underflow, double as 53 bits with
// binary64's range, every operation rounded to nearest and then subnormalized. It shares no code
// with the evaluators and uses no hardware extended arithmetic.
#pragma once

#include <mpfr.h>

#include <string>

struct Emulated {
  std::string cf;     // dawson_cf, as an MPFR hex float ("%Ra")
  int last_index;     // index of the last convergent formed
  std::string f[6];   // f[1] … f[5], as C hex floats of the doubles
  double f_value[6];  // the same doubles
  long double cf_value;
};

// Sets MPFR's exponent range for the emulation; call once before any other function here.
void emulation_init();

Emulated emulate(double x);
