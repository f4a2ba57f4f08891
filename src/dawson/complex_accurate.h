// SPDX-License-Identifier: MIT
// Inside view of the complex accurate path, for its tests: the same evaluation with a precision
// limit of the caller's choice.
#pragma once

#include "complex_core.h"

namespace dawson_integral::detail {

// The working precisions of cdawson_accurate: 128 bits, doubled up to the limit (at 4096 bits
// one evaluation costs at most about 0.15 s, which bounds a call's time; no point of the tests
// needs more than 128; docs/complex-accurate.md says why the limit is far enough).
inline constexpr int kComplexAccurateFirst = 128;
inline constexpr int kComplexAccurateLimit = 4096;

// cdawson_accurate with precisions first_bits, twice that, ... up to `limit_bits` (below 64
// bits, with fewer guard bits: for the tests of the undecided case); `bits_used`, if given, gets
// the precision that decided both parts (0 when none did: then errno is EDOM and an undecided
// part is its best estimate rounded).
ComplexParts cdawson_accurate_up_to(double x, double y, Format format, int first_bits,
                                    int limit_bits, int* bits_used);

}  // namespace dawson_integral::detail
