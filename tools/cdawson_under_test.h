// SPDX-License-Identifier: MIT
// The function the complex checker tests, chosen when it is built: libcerf's cdawson by default
// (a peer, not correctly rounded), or with DAWSON_CHECK_CORE the library's own first-quadrant
// paths (src/dawson/complex_core.h), the fast path and the accurate one where it gives up.
#pragma once

#include "cdawson_reference.h"

namespace dawson_integral::reference {

struct UnderTest {
  const char* name;
  // Whether it defines F at this point (the core: off the real axis).
  bool (*covers)(double x, double y);
  // Re F and Im F rounded to `format` (for binary32: its values, held in doubles).
  ComplexParts (*evaluate)(double x, double y, Format format);
};

extern const UnderTest kUnderTest;

}  // namespace dawson_integral::reference
