// SPDX-License-Identifier: MIT
// Inside view of the complex accurate path, for its tests: the same evaluation with a precision
// limit of the caller's choice.
#pragma once

#include "complex_core.h"

namespace dawson_integral::detail {

// The most bits of working precision cdawson_accurate escalates to.
inline constexpr int kComplexAccurateLimit = 4096;

// cdawson_accurate with precisions 128, 256, ... up to `limit_bits` (below 128: that precision
// alone, with fewer guard bits, for the tests of the undecided case); `bits_used`, if given, gets
// the precision that decided both parts (0 when none did: then errno is EDOM and an undecided
// part is its best estimate rounded).
ComplexParts cdawson_accurate_up_to(double x, double y, Format format, int limit_bits,
                                    int* bits_used);

}  // namespace dawson_integral::detail
